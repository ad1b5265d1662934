/*
 * Prepares a firmware image from a hex file and stages it, page by page, into one SPI slot of the
 * unit over a packet link. OpenFile checks that the file is one run of bytes that starts at the
 * application start and fits below the reported bootloader address, moves the information block
 * there if needed, then prepares, logs and saves the image. StartSpiUpdate then sends each 4 kB
 * page as nine packets. SpiPacketReply, PacketWritten and the single-shot reply timer move the
 * shared stage, page and packet counters forward. After the last page, the slot's information and
 * the checksum are requested. setBootloaderAddress must be called before OpenFile, and OpenFile
 * must succeed before StartSpiUpdate.
 */
#include "firmware/cfwupdater.h"

#include "firmware/fwinfo.h"
#include "protocol/devicecommand.h"

#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

// Packet codes must run without gaps, so that Cmd minus cmdFwDataPacket0 gives the packet's place
// in the page.
static_assert(cmdFwDataPacket0 + cFwUpdater::PacketsPerPage - 1 == cmdFwDataPacket8,
              "one packet code for each packet of a page");
static_assert(cFwUpdater::Packet0Size == FwDataPacket0Size && cFwUpdater::PacketNSize == FwDataPacketSize,
              "the packets' sizes of the command set");
// A page is split into packet 0's share, which follows the header, and eight equal shares.
static_assert(cFwUpdater::Packet0PageBytes + 8 * cFwUpdater::PacketNSize == cFwUpdater::PageSize,
              "nine packets carry one page");

// Hex without padding, for log lines.
QString HexText(uint64_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

// An address as the user reads it: eight digits.
QString AddressText(uint64_t value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

void LogRow(char c)
{
    qDebug().noquote() << QString(93, QLatin1Char(c));
}

void LogLine(const QString &text)
{
    qDebug().noquote() << text;
}

} // namespace

cFwUpdater::cFwUpdater(QObject *parent)
    : QObject(parent)
{
    // Bytes that the header and data copies never touch stay zero in every packet sent.
    std::memset(&m_pagePacket, 0, sizeof m_pagePacket);
    std::memset(m_partBuffer, 0, sizeof m_partBuffer);
    // One timer serves every wait; each call to start replaces the previous deadline.
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &cFwUpdater::ReplyTimeout);
    qDebug("endian platform (0=big, 1=little): %d", Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 1 : 0);
}

cFwUpdater::~cFwUpdater() = default;

void cFwUpdater::setBootloaderAddress(quint32 address)
{
    // The flash base bits are always set, so a reported offset such as 0x000E0000 becomes
    // 0x080E0000.
    m_bootloaderAddress = address | 0x08000000u;
    // The image's vector table and start-up stub point at the address it was prepared for, so it
    // would not start on a unit that reports another one.
    if (m_stage != Stage::Idle && m_bootloaderAddress != m_preparedFor) {
        // The image's vector table and start-up stub point at the address
        // it was prepared for: it would not start on this unit.
        qDebug("SpiUpdate-> image prepared for bootloader address 0x%x, the unit reports 0x%x", m_preparedFor,
               m_bootloaderAddress);
        Fail("the image must be prepared again");
    }
}

void cFwUpdater::setImageNo(int imageNo)
{
    // Any value other than 0 or 1 is dropped silently.
    if (imageNo != 0 && imageNo != 1)
        return;
    if (m_isUpdateRunning) {
        qDebug("cFwUpdater-> image number not changed while an update runs");
        return;
    }
    m_imageNo = uint32_t(imageNo);
}

void cFwUpdater::setFileOpened(bool opened)
{
    if (!opened) {
        m_prepared = false;
        // Closing always works, but opening is accepted only for an image that OpenFile prepared
        // and no update has used yet.
        m_image.setFileOpened(false);
    } else if (m_prepared) {
        m_image.setFileOpened(true);
    } else {
        qDebug("cFwUpdater-> no prepared image, FileOpened stays false");
    }
}

QString cFwUpdater::PreparedImagePath(uint16_t version)
{
    // Major is the high byte and minor the low byte, padded to two digits, so version 0x0207
    // yields the suffix "_2_07.bin".
    return QDir::current().absolutePath() + QStringLiteral("/ORVIK_FW_") + QString::number(version >> 8)
           + QLatin1Char('_') + QStringLiteral("%1").arg(version & 0xFF, 2, 10, QLatin1Char('0'))
           + QStringLiteral(".bin");
}

void cFwUpdater::ShowError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

bool cFwUpdater::Refuse(const QString &reason)
{
    m_errorString = reason;
    LogLine(QStringLiteral("OpenFile-> image refused: ") + reason);
    // Clears the prepared state so that a refused file cannot leave an earlier image ready to
    // start.
    m_prepared = false;
    m_image.setFileOpened(false);
    LogRow('-');
    return false;
}

QString cFwUpdater::RangesText() const
{
    constexpr int Shown = 4;
    QStringList ranges;
    int more = 0;
    for (const HexSegment &segment : m_image.Segments()) {
        // A fileLength of zero falls back to the stored data size.
        const uint32_t length = segment.fileLength ? segment.fileLength : uint32_t(segment.data.size());
        // An empty run has no last address.
        if (length == 0)
            continue;
        // Only the first four non-empty runs are listed. With six runs, the text ends with " and 2
        // more".
        if (ranges.size() == Shown) {
            ++more;
            continue;
        }
        ranges << AddressText(segment.start) + QLatin1Char('-') + AddressText(uint64_t(segment.start) + length - 1);
    }
    QString text = ranges.join(QStringLiteral(", "));
    if (more > 0)
        text += QLatin1Char(' ') + tr("and %1 more").arg(more);
    return text;
}

bool cFwUpdater::OpenFile(const QString &fileName)
{
    m_errorString.clear();
    if (m_isUpdateRunning) {
        qDebug("OpenFile-> an update runs, the image is not replaced");
        m_errorString = tr("An update is running");
        return false;
    }
    // Resets everything first, so that any failure below leaves no image ready to stage.
    m_checksum = 0;
    m_prepared = false;
    m_stage = Stage::Idle;
    // The staged image must fit one SPI slot: nothing larger is built.
    if (!m_image.OpenHexFile(fileName, PageSize, SlotSize)) {
        m_errorString = m_image.ErrorString();
        m_image.setFileOpened(false);
        return false;
    }

    // The bootloader address is read once, so the checks and m_preparedFor use the same value.
    const uint32_t b = m_bootloaderAddress;
    const uint32_t s = m_image.SegmentStart();
    auto logRange = [this, s] {
        LogLine(QStringLiteral(" Application stx addr   : ") + HexText(s));
        LogLine(QStringLiteral(" Application etx addr   : ")
                + HexText(uint32_t(s + m_image.SegmentLength() - 1)));
    };
    LogRow('=');
    LogLine(QStringLiteral("OpenFile->filename      : ") + fileName);
    LogRow('=');
    logRange();
    LogLine(QStringLiteral(" Bootloader  stx addr   : ") + HexText(b));
    LogRow('-');

    // Only a single run of bytes can be staged: more segments would be lost.
    if (m_image.SegmentLength() == 0)
        return Refuse(tr("The file holds no data"));
    if (m_image.SegmentCount() != 1)
        return Refuse(tr("The file holds %1 separate address ranges: %2").arg(m_image.SegmentCount()).arg(RangesText()));
    // The vector patch (B - S + 1) and the unit's copy from the SPI slot to
    // the application start hold only for an image that starts there.
    if (s != ApplicationStart) {
        qDebug("Error: image starts at 0x%x, not at the application start 0x%x", s, ApplicationStart);
        const QString text = tr("The image starts at %1, not at the application start %2")
                                 .arg(AddressText(s), AddressText(ApplicationStart));
        ShowError(tr("ERROR!") + QStringLiteral(" - ") + text);
        return Refuse(text);
    }

    const uint64_t e = uint64_t(s) + m_image.SegmentLength() - 1;
    // The staged image runs from S up to B and must fit one SPI slot.
    if (uint64_t(b) <= e || b - s > SlotSize) {
        qDebug("Error: insufficient application flash memory in cpu!");
        ShowError(tr("ERROR! - Insufficient application flash memory for loaded image"));
        // The generic box has been shown already; the returned text gives the exact cause.
        if (b == 0)
            return Refuse(tr("The unit has not reported its bootloader address"));
        if (uint64_t(b) <= e)
            return Refuse(tr("The image of %1 bytes from %2 does not fit below the bootloader at %3")
                              .arg(m_image.SegmentFileLength())
                              .arg(AddressText(s), AddressText(b)));
        return Refuse(tr("The space below the bootloader at %1 is larger than an image slot of %2 bytes")
                          .arg(AddressText(b))
                          .arg(SlotSize));
    }
    // With 4 kB pages, b - s = 0x20000 gives 32 whole pages, while 0x20800 is refused.
    if ((b - s) % PageSize != 0)
        return Refuse(tr("The space below the bootloader is not made of whole 4 kB pages"));

    // The block is the end of the file's data, whether or not the file ends
    // on a page boundary.
    if (uint64_t(s) + m_image.SegmentFileLength() != b) {
        if (!m_image.RelocateInfoBlock(b))
            return Refuse(tr("The firmware information block cannot be moved below the bootloader"));
        qDebug(" relocate application firmware information");
        logRange();
        LogRow('-');
    }

    // The prepared image's checksum is returned in m_checksum, for logging and for the later
    // check.
    if (!FwInfo::PrepareImage(m_image, FwInfo::MkIILayout(s, b), m_checksum))
        return Refuse(tr("The image cannot be prepared"));

    const uint32_t end = s + m_image.SegmentLength();
    m_version = 0;
    m_buildDate = 0;
    // The version and the build date are read 16 and 18 bytes before the end of the prepared run,
    // inside the information block.
    if (!m_image.ReadU16(end - 16, m_version) || !m_image.ReadU16(end - 18, m_buildDate))
        return Refuse(tr("The firmware information block cannot be read"));

    const unsigned major = m_version >> 8;
    const unsigned minor = m_version & 0xFF;
    LogLine(QStringLiteral(" Total segments         : ") + QString::number(m_image.SegmentCount()));
    LogLine(QStringLiteral(" Bytes to write         : ") + QString::number(m_image.SegmentLength()));
    LogLine(QStringLiteral(" Total sectors (4kB)    : ") + QString::number(m_image.SegmentPages()));
    LogLine(QStringLiteral(" Checksum value         : ") + HexText(m_checksum));
    // Low five bits, next four bits and the bits from bit 9 up are printed as three fields, the
    // last offset by 2000.
    LogLine(QStringLiteral(" Build date             : %1/%2/%3")
                .arg(m_buildDate & 0x1F, 2, 10, QLatin1Char('0'))
                .arg((m_buildDate >> 5) & 0x0F, 2, 10, QLatin1Char('0'))
                .arg(2000 + (m_buildDate >> 9)));
    LogLine(QStringLiteral(" Major version          : ") + QString::number(major));
    LogLine(QStringLiteral(" Minor version          : %1").arg(minor, 2, 10, QLatin1Char('0')));

    if (!WritePreparedImage())
        return Refuse(tr("The prepared firmware image could not be written"));

    LogRow('-');
    // Page count and m_preparedFor are kept so that the staging and the address checks use this
    // preparation.
    m_totalPages = m_image.SegmentPages();
    m_pageIndex = 0;
    m_preparedFor = b;
    m_prepared = true;
    m_image.setFileOpened(true);
    return true;
}

bool cFwUpdater::WritePreparedImage()
{
    const QString path = PreparedImagePath(m_version);
    // QSaveFile writes to a temporary file, and only commit replaces the target, so a failed write
    // leaves no partial image at the path.
    QSaveFile file(path);
    const char *bytes = reinterpret_cast<const char *>(m_image.SegmentData());
    const qint64 length = m_image.SegmentLength();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes, length) == length && file.commit())
        return true;
    // The error text is read before cancelWriting, which discards the temporary file.
    const QString error = file.errorString();
    file.cancelWriting();
    LogLine(QStringLiteral("OpenFile-> can't write ") + path + QStringLiteral(": ") + error);
    ShowError(tr("ERROR! - The prepared firmware image could not be written to %1: %2").arg(path, error));
    return false;
}

void cFwUpdater::StartSpiUpdate()
{
    if (m_isUpdateRunning) {
        qDebug("StartSpiUpdate-> an update runs already");
        return;
    }
    if (!FileOpened()) {
        qDebug("StartSpiUpdate-> no prepared image");
        return;
    }
    m_isUpdateRunning = true;
    m_errorCount = 0;
    // Consumes the prepared image: another update needs a new OpenFile.
    setFileOpened(false);
    m_stage = Stage::Staging;
    m_pageIndex = 0;
    if (m_bootloaderAddress != m_preparedFor) {
        // UpdateStarted is emitted before Fail, so listeners see a start before the finish that
        // Fail emits.
        emit UpdateStarted();
        qDebug("StartSpiUpdate-> image prepared for bootloader address 0x%x, the unit reports 0x%x",
               m_preparedFor, m_bootloaderAddress);
        Fail("the image must be prepared again");
        return;
    }
    const bool sent = SendPage(m_pageIndex);
    emit UpdateStarted();
    if (!sent)
        Fail("page 0 cannot be sent");
}

bool cFwUpdater::SendPage(uint32_t index)
{
    // Slot pages are addressed from SlotBase(), while the image pages are read in sequence from
    // its own start.
    const uint32_t address = SlotBase() + index * PageSize;
    uint32_t imageAddress = 0;
    const uint8_t *data = nullptr;
    const uint32_t length = m_image.GetNextPage(imageAddress, data, true);
    // Only full pages can be sent, because the nine packets always carry PageSize bytes.
    if (length != PageSize) {
        qDebug().noquote() << " Bytes to write this page  :" << length;
        return false;
    }
    // The sequential page read must stay in step with index; otherwise the data would land in the
    // wrong slot page.
    if (imageAddress != m_image.SegmentStart() + index * PageSize) {
        qDebug("SpiUpdate-> page %u read from 0x%x instead of 0x%x", index, imageAddress,
               m_image.SegmentStart() + index * PageSize);
        return false;
    }
    m_spiAddress = address;
    m_pageIndex = index;
    // Header fields go out little-endian whatever the host byte order.
    m_pagePacket.header.SpiAddress = qToLittleEndian(m_spiAddress);
    m_pagePacket.header.TotalPages = qToLittleEndian(m_totalPages);
    m_pagePacket.header.PageIndex = qToLittleEndian(m_pageIndex);
    m_pagePacket.header.ImageNo = qToLittleEndian(m_imageNo);
    std::memcpy(m_pagePacket.data, data, Packet0PageBytes);

    m_expectedPacket = 0;
    m_writtenPackets = 0;
    // Nothing is written yet, so this starts the write timeout for packet 0.
    AwaitExpectedPacket();
    emit SendFwPacket(cmdFwDataPacket0, reinterpret_cast<uint8_t *>(&m_pagePacket), int(Packet0Size), true);
    // Packet n carries bytes from Packet0PageBytes + PacketNSize*(n-1). Packet 8 therefore ends
    // exactly at PageSize.
    for (int n = 1; n < PacketsPerPage; ++n) {
        // A reply handled inside the signal may have ended the update.
        if (m_stage != Stage::Staging || m_pageIndex != index)
            return true;
        std::memcpy(m_partBuffer, data + Packet0PageBytes + PacketNSize * uint32_t(n - 1), PacketNSize);
        emit SendFwPacket(uint8_t(cmdFwDataPacket0 + n), m_partBuffer, int(PacketNSize), true);
    }
    // Returns true even when a reply ended the update, because that path has already reported its
    // result.
    return true;
}

void cFwUpdater::SpiPacketReply(uint8_t Cmd, const uint8_t *pData, uint size)
{
    // Replies to other commands are left to other handlers.
    if (Cmd < cmdFwDataPacket0 || Cmd > cmdFwDataPacket8)
        return;
    const int part = Cmd - cmdFwDataPacket0;
    if (m_stage != Stage::Staging) {
        qDebug("SpiPacketReply-> cmdFwDataPacket%d reply not awaited, ignored", part);
        return;
    }
    // A bad reply is counted but still moves the expected packet on, so the page ends and the
    // error stops the staging after it.
    if (part != m_expectedPacket) {
        qDebug("cmdFwDataPacket%d reply out of order (cmdFwDataPacket%d expected)", part, m_expectedPacket);
        CountError();
    } else if (size != 1 || !pData) {
        qDebug("cmdFwDataPacket%d reply of %u bytes", part, size);
        CountError();
    } else if (pData[0] != 0) {
        qDebug("cmdFwDataPacket%d fault", part);
        CountError();
    }
    m_expectedPacket = part + 1;
    // The ninth reply closes the page; any other reply starts waiting for the next packet.
    if (part == PacketsPerPage - 1)
        SpiUpdateNextPage();
    else
        AwaitExpectedPacket();
}

void cFwUpdater::PacketWritten(uint8_t Cmd)
{
    // Only the next packet in send order counts as written, and at most nine per page.
    if (m_stage != Stage::Staging || Cmd != cmdFwDataPacket0 + m_writtenPackets
        || m_writtenPackets >= PacketsPerPage)
        return;
    ++m_writtenPackets;
    // Once the awaited packet is on the link, the wait switches from the write timeout to the
    // reply timeout.
    if (Cmd == cmdFwDataPacket0 + m_expectedPacket)
        AwaitExpectedPacket();
}

void cFwUpdater::AwaitExpectedPacket()
{
    // Example: expected 0 with 1 written gives ReplyTimeoutMs; expected 0 with 0 written gives
    // WriteTimeoutMs.
    m_replyTimer.start(m_writtenPackets > m_expectedPacket ? ReplyTimeoutMs : WriteTimeoutMs);
}

void cFwUpdater::SpiUpdateNextPage()
{
    if (m_stage != Stage::Staging) {
        qDebug("SpiUpdateNextPage-> no staging runs");
        return;
    }
    m_replyTimer.stop();
    if (m_errorCount != 0) {
        // The staged image is incomplete: sending the rest would only hide it.
        qDebug("spi update stopped after page %u", m_pageIndex);
        FinishStaging();
        return;
    }
    ++m_pageIndex;
    // Computed in 64 bits, and with zero pages the progress counts as 100. For example, 3 of 56
    // pages gives 5.
    uint32_t progress = m_totalPages ? uint32_t(uint64_t(m_pageIndex) * 100 / m_totalPages) : 100;
    if (progress > 100)
        progress = 100;
    qDebug().noquote() << "percentage:" << progress;
    emit setProgressBar(int(progress));
    if (m_pageIndex < m_totalPages) {
        if (!SendPage(m_pageIndex))
            Fail("the next page cannot be sent");
        return;
    }
    FinishStaging();
}

void cFwUpdater::FinishStaging()
{
    qDebug().noquote() << "spi update done, number of errors:" << m_errorCount;
    // The slot's information is requested whether or not errors occurred, so the unit's view of
    // the slot can be shown.
    emit SendFwPacket(m_imageNo == 0 ? cmdINFO_IMG1 : cmdINFO_IMG2, nullptr, 0, true);
    if (m_errorCount != 0) {
        m_stage = Stage::Idle;
        m_isUpdateRunning = false;
        emit UpdateFinished(m_errorCount);
        return;
    }
    // Only an error-free staging goes on to the checksum, whose reply is handled outside the
    // packet path.
    m_stage = Stage::Verifying;
    emit SendFwPacket(cmdFwCheckSum, nullptr, 0, false);
}

void cFwUpdater::Fail(const char *reason)
{
    m_replyTimer.stop();
    qDebug("SpiUpdate-> update failed: %s", reason);
    // A failure always counts, so UpdateFinished never reports zero errors after Fail.
    CountError();
    m_stage = Stage::Idle;
    m_isUpdateRunning = false;
    emit UpdateFinished(m_errorCount);
}

void cFwUpdater::ReplyTimeout()
{
    if (m_stage != Stage::Staging)
        return;
    // The same comparison as AwaitExpectedPacket tells which of the two deadlines ran out.
    if (m_writtenPackets <= m_expectedPacket) {
        qDebug("SpiUpdate-> cmdFwDataPacket%d of page %u not written to the link within %d ms", m_expectedPacket,
               m_pageIndex, WriteTimeoutMs);
        Fail("a packet was not sent");
        return;
    }
    qDebug("SpiUpdate-> no reply to cmdFwDataPacket%d of page %u within %d ms", m_expectedPacket, m_pageIndex,
           ReplyTimeoutMs);
    Fail("a packet was not answered");
}

void cFwUpdater::CountError()
{
    ++m_errorCount;
}

// Ends any stage without adding an error and reports the count reached so far.
void cFwUpdater::StopUpdate()
{
    m_replyTimer.stop();
    m_stage = Stage::Idle;
    m_isUpdateRunning = false;
    emit UpdateFinished(m_errorCount);
}

QString cFwUpdater::ParseFirmwareInfo(const uint8_t *pData, uint length) const
{
    return FwInfo::ParseFirmwareInfo(pData, length, false);
}
