#pragma once

#include "firmware/cintelhex.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>

// First 16 bytes of cmdFwDataPacket0: where the page goes in the unit's SPI
// flash. Little-endian on the wire.
struct typeSpiPageHeader
{
    uint32_t SpiAddress;  // slot base + PageIndex * 0x1000
    uint32_t TotalPages;  // 4 KB pages of the image
    uint32_t PageIndex;   // 0-based page carried by this packet group
    uint32_t ImageNo;     // slot 0 or 1
};
static_assert(sizeof(typeSpiPageHeader) == 16, "typeSpiPageHeader must be 16 bytes");
static_assert(offsetof(typeSpiPageHeader, SpiAddress) == 0, "typeSpiPageHeader layout");
static_assert(offsetof(typeSpiPageHeader, TotalPages) == 4, "typeSpiPageHeader layout");
static_assert(offsetof(typeSpiPageHeader, PageIndex) == 8, "typeSpiPageHeader layout");
static_assert(offsetof(typeSpiPageHeader, ImageNo) == 12, "typeSpiPageHeader layout");

// mkII firmware updater: prepares an application image from an Intel-HEX
// file, keeps a copy of it as ORVIK_FW_<major>_<minor>.bin in the working
// directory and stages it page by page in one of the unit's two SPI image
// slots. It never touches a link: packets leave through SendFwPacket (to be
// connected directly, the receiver copies the payload before returning) and
// the replies come back through SpiPacketReply.
//
// UpdateFinished(errors) ends every update: 0 only when the dispatcher calls
// StopUpdate after a successful program command; every failure (packet
// fault, wrong or missing reply, checksum or program fault) carries at
// least 1.
class cFwUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 BootloaderAddress READ BootloaderAddress WRITE setBootloaderAddress)
    Q_PROPERTY(int ImageNo READ ImageNo WRITE setImageNo)
    Q_PROPERTY(bool IsUpdateRunning READ IsUpdateRunning)
    Q_PROPERTY(bool FileOpened READ FileOpened WRITE setFileOpened)

public:
    static constexpr uint32_t PageSize = 0x1000;
    static constexpr uint32_t Packet0Size = 512;
    static constexpr uint32_t PacketNSize = 450;
    static constexpr uint32_t Packet0PageBytes = Packet0Size - sizeof(typeSpiPageHeader);
    static constexpr int PacketsPerPage = 9;
    static constexpr uint32_t Slot0Base = 0x120000;
    static constexpr uint32_t Slot1Base = 0x190000;
    static constexpr uint32_t SlotSize = Slot1Base - Slot0Base;
    // Where every mkII application image starts.
    static constexpr uint32_t ApplicationStart = 0x08000000;
    // How long a staging packet may stay unanswered, from the moment its
    // link wrote it, before the update is given up (the TCP link drops a
    // silent peer after the same time).
    static constexpr int ReplyTimeoutMs = 5000;
    // How long the packet awaited may wait in its link's queue: a link that
    // never writes it ends the update too.
    static constexpr int WriteTimeoutMs = 30000;

    explicit cFwUpdater(QObject *parent = nullptr);
    ~cFwUpdater() override;

    quint32 BootloaderAddress() const { return m_bootloaderAddress; }
    // Stored ORed with 0x08000000. A new address while an image prepared for
    // another one is being staged ends that update with an error.
    void setBootloaderAddress(quint32 address);
    int ImageNo() const { return int(m_imageNo); }
    // Only 0 and 1, and not while an update runs.
    void setImageNo(int imageNo);
    bool IsUpdateRunning() const { return m_isUpdateRunning; }
    // A prepared image waits for StartSpiUpdate. Setting it only clears it,
    // or sets it again while the prepared image has not been staged yet.
    bool FileOpened() const { return m_image.FileOpened() && m_prepared; }
    void setFileOpened(bool opened);

    // Reads and prepares the image and writes the prepared-image file. False
    // (and FileOpened cleared) when the file is refused by the reader, the
    // image does not start at ApplicationStart, does not fit below the
    // bootloader or in an image slot, cannot be prepared, or the
    // prepared-image file cannot be written; ErrorString() then says why.
    bool OpenFile(const QString &fileName);
    // Why the last OpenFile failed, for the user (empty after a success).
    QString ErrorString() const { return m_errorString; }

    // Starts staging the prepared image with page 0.
    void StartSpiUpdate();
    // Every reply with a code 0xBE..0xC6, as received (any size). Checks
    // size, status and order; the reply to cmdFwDataPacket8 ends the page.
    void SpiPacketReply(uint8_t Cmd, const uint8_t *pData, uint size);
    // The link has written a message with this code (its MsgSent): the
    // reply time of a packet counts from here.
    void PacketWritten(uint8_t Cmd);
    // Ends the current page: the next page, or the end of the staging.
    void SpiUpdateNextPage();
    void CountError();
    void StopUpdate();

    // The mkII version text of a firmware information block; length is the
    // payload size as received.
    QString ParseFirmwareInfo(const uint8_t *pData, uint length) const;

    // Path of the prepared-image file for a version word.
    static QString PreparedImagePath(uint16_t version);

signals:
    void setProgressBar(int newValue);
    void BootloaderInfo(QString Info);
    void ApplicationInfo(QString Info);
    void UpdateStarted();
    void UpdateFinished(quint32 errors);
    void BootloaderLogging(QString Logging);
    void SendFwPacket(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);

private:
    struct PagePacket
    {
        typeSpiPageHeader header;
        uint8_t data[Packet0PageBytes];
    };
    static_assert(sizeof(PagePacket) == Packet0Size, "page packet must be 512 bytes");

    enum class Stage { Idle, Staging, Verifying };

    bool Refuse(const QString &reason);
    QString RangesText() const;
    void ShowError(const QString &text);
    bool WritePreparedImage();
    bool SendPage(uint32_t index);
    void FinishStaging();
    void Fail(const char *reason);
    void ReplyTimeout();
    // Times the packet awaited: its reply once written, else its write.
    void AwaitExpectedPacket();
    uint32_t SlotBase() const { return m_imageNo == 0 ? Slot0Base : Slot1Base; }

    cIntelHex m_image;
    uint16_t m_version = 0;
    uint16_t m_buildDate = 0;
    quint32 m_bootloaderAddress = 0;
    PagePacket m_pagePacket;
    uint8_t m_partBuffer[PacketNSize];
    uint32_t m_checksum = 0;
    bool m_isUpdateRunning = false;
    quint32 m_errorCount = 0;

    // Page header fields between packets (sent little-endian).
    uint32_t m_spiAddress = 0;
    uint32_t m_totalPages = 0;
    uint32_t m_pageIndex = 0;
    uint32_t m_imageNo = 1;

    // Bootloader address the image was prepared for; the unit must still
    // report it when the staging starts.
    quint32 m_preparedFor = 0;
    bool m_prepared = false;
    QString m_errorString;
    Stage m_stage = Stage::Idle;
    int m_expectedPacket = 0;   // next packet of the page whose reply is due
    int m_writtenPackets = 0;   // packets of the page the link has written
    QTimer m_replyTimer;
};
