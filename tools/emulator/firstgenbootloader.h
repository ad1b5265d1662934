#pragma once

// Report-level model of the first-generation bootloader (its own USB device).
// Command reports carry 0x02, the code (0xF0..0xF8), 0x11, the length 8 and
// two little-endian 32-bit arguments; a write command is followed by the
// page's 64-byte data reports. Replies carry the command's code in byte 1 and
// the payload length in byte 3, the payload from byte 4.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVector>

#include <cstdint>

namespace emu {

class FirstGenBootloader : public QObject
{
    Q_OBJECT

public:
    static constexpr uint8_t Sync = 0xF0;
    static constexpr uint8_t InfoBoot = 0xF1;
    static constexpr uint8_t InfoApp = 0xF2;
    static constexpr uint8_t State = 0xF3;
    static constexpr uint8_t Checksum = 0xF5;
    static constexpr uint8_t Write = 0xF6;
    static constexpr uint8_t Erase = 0xF7;
    static constexpr uint8_t Run = 0xF8;

    static constexpr int ReportSize = 64;         // data bytes, without the report ID
    static constexpr int FlashSize = 0x100000;    // offsets from 0x08000000
    static constexpr int ApplicationSize = 0xE0000;
    static constexpr int InfoBlockOffset = 0xDFFD8;

    explicit FirstGenBootloader(QObject *parent = nullptr);
    ~FirstGenBootloader() override;

    // One report written by the configurator, 64 data bytes or 65 with the
    // leading report ID. Returns the replies, 64 bytes each.
    QVector<QByteArray> handleReport(const QByteArray &report);

    // Reports received (data bytes, report ID stripped), in order.
    const QVector<QByteArray> &received() const;
    // Sector codes erased and (offset, length) of pages written, in order.
    const QVector<int> &erasedSectors() const;
    const QVector<QPair<uint32_t, uint32_t>> &writtenPages() const;
    bool applicationStartRequested() const;

    QByteArray flash() const;
    void setFlash(const QByteArray &bytes);       // FlashSize bytes
    QByteArray bootInfo() const;
    void setBootInfo(const QByteArray &fortyBytes);
    QByteArray appInfo() const;                   // the block at InfoBlockOffset of the flash
    uint32_t flashChecksum() const;               // XOR of the words below the block's last word

    // Failure modes.
    void setErrorByte(uint8_t cmd, uint8_t errors); // erase and write replies
    void setChecksumReply(uint32_t value);          // instead of the computed one
    void clearChecksumReply();
    void withholdReplies(uint8_t cmd, int count = -1);

    static int sectorOfCode(int code);            // -1 for an unknown code
    static QByteArray command(uint8_t cmd, uint32_t arg1 = 0, uint32_t arg2 = 0);

signals:
    void applicationStarted();

private:
    QByteArray reply(uint8_t cmd, const QByteArray &payload) const;

    QVector<QByteArray> m_received;
    QVector<int> m_erased;
    QVector<QPair<uint32_t, uint32_t>> m_written;
    QByteArray m_flash;
    QByteArray m_bootInfo;
    QHash<uint8_t, uint8_t> m_errorBytes;
    QHash<uint8_t, int> m_withheld;
    bool m_checksumOverride = false;
    uint32_t m_checksumValue = 0;
    bool m_runRequested = false;

    // Write in progress: data reports still expected.
    uint32_t m_writeOffset = 0;
    uint32_t m_writeRemaining = 0;
    uint32_t m_writeLength = 0;
    int m_writeErrors = 0;
};

} // namespace emu
