#pragma once

#include "firmware/cintelhex.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QTimer;
struct hid_device_;
struct hid_device_info;

// First-generation USB bootloader: the link to its own HID device (16D0:0E9A)
// and the whole update procedure. Each step waits for the bootloader's reply
// to the previous one; the image is erased and written in 16 KB pages, the
// unit verifies the image checksum and only then is the application started.
class cBootloader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool PollUsbEnabled READ PollUsbEnabled WRITE setPollUsbEnabled)
    Q_PROPERTY(bool Connected READ Connected)
    Q_PROPERTY(bool UpdateRunning READ UpdateRunning)
    Q_PROPERTY(ushort PID READ PID WRITE setPID)

public:
    static constexpr unsigned short VendorId = 0x16D0;
    static constexpr unsigned short ProductId = 0x0E9A;
    static constexpr uint32_t PageSize = 0x4000;
    static constexpr uint32_t ApplicationStart = 0x08000000;
    static constexpr uint32_t ApplicationSize = 0xE0000; // sectors 0 to 10
    static constexpr int ReportSize = 64;                // data bytes of one report
    static constexpr int ConnectedInterval = 100;
    static constexpr int SearchInterval = 1000;
    // Service ticks without the awaited reply before the update is given up
    // (15 s while connected; a 128 KB sector erase takes up to 4 s), and
    // search ticks an armed update waits for the bootloader to appear.
    static constexpr int ReplyTimeoutTicks = 150;
    static constexpr int SearchTimeoutTicks = 30;

    explicit cBootloader(QObject *parent = nullptr);
    ~cBootloader() override;

    bool PollUsbEnabled() const { return m_pollUsbEnabled; }
    void setPollUsbEnabled(bool enabled);
    bool Connected() const { return m_connected; }
    bool UpdateRunning() const { return m_updateRunning; }
    ushort PID() const { return m_pid; }
    void setPID(ushort pid) { m_pid = pid; }

    // Reads and prepares the image. False when the file cannot be read, when
    // the image is not exactly the application area (one run of 0xE0000
    // bytes from 0x08000000), or while an update runs (the image is then
    // left as it was).
    bool OpenFile(const QString &fileName);
    // Why the last OpenFile failed, for the user (empty after a success).
    QString ErrorString() const { return m_errorString; }
    // Named at the head of the update's boxes (empty: not named), for a
    // unit that is not the one the window shows.
    void setUnitName(const QString &name) { m_unitName = name; }
    // Arms an update of the image prepared by the last successful OpenFile;
    // the exchange starts on the first service tick with the device open.
    // Ignored while an update runs or when no prepared image is waiting.
    void StartUpdate();

    // Sector code (sector number x 8) of a flash address, -1 above 0x080FFFFF.
    static int GetFlashSector(uint32_t address);

signals:
    void setProgressBar(int newValue);
    void IsConnected();
    void IsDisConnected();
    void BootloaderInfo(QString Info);
    void ApplicationInfo(QString Info);
    void UpdateStarted();
    void UpdateFinished();

public slots:
    void TimeOut();

private:
    enum class Phase { Idle, Armed, Information, Programming, Verifying, Confirming };
    enum class Failure { None, EraseWrite, Checksum, NoReply, LinkLost, OutsideArea };

    void UsbRescan();
    void UsbRead();
    int UsbWriteCmd(uint8_t command, uint32_t argument1, uint32_t argument2, const uint8_t *data, int length);
    void UsbDisableOnError();
    QString ParseFirmwareInfo(const uint8_t *data, uint8_t length) const;

    void HandleReply(const uint8_t *report, int size);
    void ProgrammingStep();
    // Writes a command whose reply the exchange waits for.
    void Request(uint8_t command, uint32_t argument1 = 0, uint32_t argument2 = 0);
    void EmitProgress();
    void RestartTimer(int interval);
    void Fail(Failure failure);
    void ReportFailure();
    void Succeed();

    cIntelHex m_image;
    QTimer *m_timer = nullptr;
    ushort m_pid = 0x0E9A;
    bool m_pollUsbEnabled = false;
    bool m_connected = false;
    hid_device_info *m_enumeration = nullptr;
    hid_device_ *m_device = nullptr;
    uint32_t m_pageAddress = 0;
    const uint8_t *m_pageData = nullptr;
    int m_currentSector = -1;
    uint32_t m_remaining = 0;
    uint32_t m_bytesDone = 0;
    uint32_t m_checksum = 0;
    bool m_verified = false;
    bool m_sendInfo = false;
    bool m_updateRunning = false;
    uint32_t m_errorCount = 0;

    QString m_unitName;
    QString m_errorString;
    bool m_imageReady = false;  // prepared by OpenFile, not yet used by an update
    Phase m_phase = Phase::Idle;
    uint8_t m_awaited = 0;      // command whose reply is due, 0 for none
    int m_waitTicks = 0;        // ticks spent waiting for it (or for the device)
    Failure m_failure = Failure::None; // shown at the end of the tick
    uint32_t m_reportedChecksum = 0;
    bool m_inTick = false;
};
