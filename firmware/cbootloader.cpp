/*
 * Drives a firmware update of a first-generation bootloader over USB HID, one timer tick at a
 * time. OpenFile loads and checks a hex image, then prepares its information block and checksum.
 * StartUpdate only arms the exchange; each TimeOut tick then finds or polls the device and reads
 * at most one reply. HandleReply moves a request–reply chain forward: bootloader info, application
 * info, state, then per-page erase and write driven by sync replies through ProgrammingStep, a
 * checksum check, application info again, and a final state reply that ends in Succeed. Fail
 * records the first failure, and ReportFailure reports it at the end of the tick and returns the
 * object to Idle.
 */
#include "firmware/cbootloader.h"

#include "firmware/fwinfo.h"
#include "protocol/devicecommand.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

#include <hidapi.h>

#include <cstring>
#include <string>

// The HID library is initialised once per process by the USB links; hidapi's
// enumerate and open calls initialise it themselves when no link has yet.

namespace {

// A null wide string from hidapi becomes an empty QString.
QString wideText(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Writes the value as little-endian bytes; for example, 0x08004000 becomes 00 40 00 08.
void store32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t load32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr int HeaderSize = 4; // marker, code, numbering, payload length

} // namespace

cBootloader::cBootloader(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &cBootloader::TimeOut);
}

cBootloader::~cBootloader()
{
    // The timer is stopped before the device is closed, so no later tick can use the closed
    // handle.
    m_timer->stop();
    if (m_device)
        hid_close(m_device);
    m_device = nullptr;
}

void cBootloader::setPollUsbEnabled(bool enabled)
{
    m_pollUsbEnabled = enabled;
    if (enabled)
        m_timer->start(ConnectedInterval);
    else
        m_timer->stop();
}

// A tick must not restart the timer that PollUsbEnabled false has stopped.
void cBootloader::RestartTimer(int interval)
{
    if (m_pollUsbEnabled)
        m_timer->start(interval);
    else
        m_timer->setInterval(interval);
}

int cBootloader::GetFlashSector(uint32_t address)
{
    // Returns the address's sector number times 8, or -1 above 0x080FFFFF. The low 20 bits select
    // the sector using the 16/64/128 KB layout. For example, 0x08004000 gives offset 0x4000,
    // sector 1, result 8; 0x08020000 gives sector 5, result 40.
    if (address > 0x080FFFFF)
        return -1;
    const uint32_t offset = address & 0xFFFFF;
    int sector = 0;
    if (offset < 0x10000)
        sector = int(offset / 0x4000);        // 0-3: 16 KB each
    else if (offset < 0x20000)
        sector = 4;                           // 64 KB
    else
        sector = 5 + int((offset - 0x20000) / 0x20000); // 5-11: 128 KB each
    return sector * 8;
}

bool cBootloader::OpenFile(const QString &fileName)
{
    m_errorString.clear();
    if (m_phase != Phase::Idle || m_updateRunning) {
        // The update reads the image while it runs.
        qDebug("OpenFile-> update running, file not read");
        m_errorString = tr("An update is running");
        return false;
    }
    // The state is cleared before loading, so a refused file never leaves an earlier image marked
    // ready.
    m_checksum = 0;
    m_imageReady = false;
    m_currentSector = -1;
    m_remaining = 0;
    m_bytesDone = 0;
    m_pageAddress = 0;
    m_pageData = nullptr;

    // Nothing larger than the application area is built.
    if (!m_image.OpenHexFile(fileName, PageSize, ApplicationSize)) {
        m_errorString = m_image.ErrorString();
        return false;
    }

    qDebug("OpenFile->filename: %s", qUtf8Printable(fileName));
    qDebug(" Total segments        : %u", unsigned(m_image.SegmentCount()));
    qDebug(" Segment size          : %u", unsigned(m_image.SegmentLength()));
    qDebug(" Total pages in segment: %u", unsigned(m_image.SegmentPages()));

    // Only an image of exactly the application area can be prepared and
    // verified; anything else would erase the unit's application for an image
    // that cannot start, or write into the bootloader's own sector.
    const uint32_t start = m_image.SegmentStart();
    if (m_image.SegmentCount() != 1 || start != ApplicationStart || m_image.SegmentLength() != ApplicationSize) {
        qDebug("OpenFile-> image refused: not one run of 0x%x bytes from 0x%08x", unsigned(ApplicationSize),
               unsigned(ApplicationStart));
        const QString wanted = tr("the image must be one run of %1 bytes from 0x%2")
                                   .arg(ApplicationSize)
                                   .arg(ApplicationStart, 8, 16, QLatin1Char('0'));
        if (m_image.SegmentCount() != 1)
            m_errorString = tr("The file holds %1 separate address ranges; %2").arg(m_image.SegmentCount()).arg(wanted);
        else
            m_errorString = tr("The file holds %1 bytes from 0x%2; %3")
                                .arg(m_image.SegmentLength())
                                .arg(start, 8, 16, QLatin1Char('0'))
                                .arg(wanted);
        return false;
    }

    uint32_t applicationAddress = 0;
    // This value is only written to the log.
    m_image.ReadU32(start + 4, applicationAddress);
    // PrepareImage writes the information block into the image and sets m_checksum, which the
    // unit's checksum reply is later compared against.
    if (!FwInfo::PrepareImage(m_image, FwInfo::FirstGenLayout(start), m_checksum)) {
        qDebug("OpenFile-> image refused: information block could not be written");
        m_errorString = tr("The firmware information block could not be written");
        m_checksum = 0;
        return false;
    }
    qDebug(" Application address   : 0x%08x", unsigned(applicationAddress));
    qDebug(" Checksum value        : 0x%08x", unsigned(m_checksum));

    m_imageReady = true;
    return true;
}

void cBootloader::StartUpdate()
{
    if (m_phase != Phase::Idle || m_updateRunning) {
        qDebug("StartUpdate-> update already running");
        return;
    }
    if (!m_imageReady) {
        qDebug("StartUpdate-> no prepared image, update not started");
        return;
    }
    m_imageReady = false; // an image is programmed once; OpenFile prepares it again
    m_updateRunning = true;
    m_verified = false;
    m_sendInfo = true;
    m_errorCount = 0;
    m_awaited = 0;
    m_waitTicks = 0;
    m_failure = Failure::None;
    // While Armed, the first tick that has an open device sends the bootloader info request.
    m_phase = Phase::Armed;
    emit UpdateStarted();
}

void cBootloader::TimeOut()
{
    // QMessageBox::exec in ReportFailure and Succeed runs a nested event loop in which this timer
    // keeps firing. This guard stops a second TimeOut from running inside the first.
    if (m_inTick)
        return;
    m_inTick = true;

    if (!m_device) {
        UsbRescan();
        // Search ticks are counted only while Armed. Once the exchange has begun, a lost device is
        // reported by UsbDisableOnError instead.
        if (!m_device && m_phase == Phase::Armed && ++m_waitTicks >= SearchTimeoutTicks)
            Fail(Failure::NoReply);
    } else {
        if (m_sendInfo && m_phase == Phase::Armed) {
            m_sendInfo = false;
            m_phase = Phase::Information;
            Request(cmdINFO_BOOT);
        }
        // Checked again because the info request closes the device if its write fails.
        if (m_device) {
            if (m_awaited != 0)
                ++m_waitTicks; // reset when the reply arrives
            UsbRead();
            // Compared with m_failure so an earlier failure is not overwritten by a timeout.
            if (m_awaited != 0 && m_waitTicks >= ReplyTimeoutTicks && m_failure == Failure::None)
                Fail(Failure::NoReply);
        }
    }

    if (m_failure != Failure::None)
        ReportFailure();
    m_inTick = false;
}

void cBootloader::UsbRescan()
{
    m_enumeration = hid_enumerate(VendorId, ProductId);
    const hid_device_info *last = nullptr;
    for (const hid_device_info *e = m_enumeration; e; e = e->next) {
        qDebug("Device Found - type: %04hx %04hx", e->vendor_id, e->product_id);
        qDebug(" Path          : %s,", e->path ? e->path : "");
        qDebug(" Serial number : %s", qUtf8Printable(wideText(e->serial_number)));
        qDebug(" Manufacturer  : %s", qUtf8Printable(wideText(e->manufacturer_string)));
        qDebug(" Product       : %s", qUtf8Printable(wideText(e->product_string)));
        last = e;
    }
    // The last device listed is the one opened. If that device has no serial number, it counts as
    // no device at all.
    const bool listed = last && last->serial_number;
    // The serial is copied before the list is freed, because the list owns the string.
    const std::wstring serial = listed ? std::wstring(last->serial_number) : std::wstring();
    hid_free_enumeration(m_enumeration);
    m_enumeration = nullptr;

    if (!listed) {
        RestartTimer(SearchInterval);
        if (m_connected) {
            m_connected = false;
            emit IsDisConnected();
        }
        return;
    }

    // If the open fails, the timer keeps its current interval and the next tick scans again.
    m_device = hid_open(VendorId, ProductId, serial.c_str());
    if (!m_device) {
        if (m_connected) {
            m_connected = false;
            emit IsDisConnected();
        }
        return;
    }
    // Non-blocking mode makes hid_read return 0 when no report is waiting, so a tick never blocks
    // the GUI.
    hid_set_nonblocking(m_device, 1);
    qDebug("UsbRescan-> bootloader device connected!");
    if (!m_connected) {
        m_connected = true;
        emit IsConnected();
    }
    RestartTimer(ConnectedInterval);
}

int cBootloader::UsbWriteCmd(uint8_t command, uint32_t argument1, uint32_t argument2, const uint8_t *data,
                             int length)
{
    if (!m_device)
        return -1;
    // Byte 0 is the report number, left at 0 as hidapi expects for unnumbered reports; the
    // ReportSize bytes after it carry the report itself.
    uint8_t report[ReportSize + 1];
    std::memset(report, 0, sizeof report);
    if (command != 0) {
        report[1] = 0x02;
        report[2] = command;
        report[3] = 0x11; // report 1 of 1
        report[4] = 0x08; // two arguments
        // The two arguments fill bytes 5 to 12, least significant byte first.
        store32(report + 5, argument1);
        store32(report + 9, argument2);
    } else {
        // Image bytes; a short last chunk is filled with the erased value.
        const int n = data ? qBound(0, length, ReportSize) : 0;
        std::memset(report + 1, 0xFF, ReportSize);
        if (n > 0)
            std::memcpy(report + 1, data, size_t(n));
    }
    // A failed write closes the device; during an update this turns into a LinkLost failure.
    if (hid_write(m_device, report, sizeof report) < 0) {
        UsbDisableOnError();
        return -1;
    }
    return 0;
}

void cBootloader::UsbDisableOnError()
{
    if (m_device)
        hid_close(m_device);
    m_device = nullptr;
    m_connected = false;
    m_updateRunning = false;
    m_awaited = 0;
    // LinkLost is set only during an update that has not already failed, so the first cause is the
    // one reported.
    if (m_phase != Phase::Idle && m_failure == Failure::None)
        m_failure = Failure::LinkLost;
    qDebug("UsbDisableOnError-> bootloader device disconnected!");
    emit IsDisConnected();
}

QString cBootloader::ParseFirmwareInfo(const uint8_t *data, uint8_t length) const
{
    return FwInfo::ParseFirmwareInfo(data, length, true);
}

void cBootloader::UsbRead()
{
    uint8_t report[ReportSize];
    std::memset(report, 0, sizeof report);
    const int n = hid_read(m_device, report, sizeof report);
    if (n < 0) {
        UsbDisableOnError();
        return;
    }
    if (n == 0)
        return;
    HandleReply(report, n);
}

void cBootloader::Request(uint8_t command, uint32_t argument1, uint32_t argument2)
{
    // The awaited code is set before writing; it is cleared if the write fails, because no reply
    // can come.
    m_awaited = command;
    m_waitTicks = 0;
    if (UsbWriteCmd(command, argument1, argument2, nullptr, 0) != 0)
        m_awaited = 0;
}

void cBootloader::HandleReply(const uint8_t *report, int size)
{
    if (size < HeaderSize)
        return; // no code and length to act on
    const uint8_t code = report[1];
    // Codes outside the command range are ignored without touching the timeout.
    if (code < cmdSYNC || code > cmdERASE)
        return;
    if (code != m_awaited || m_failure != Failure::None) {
        // Only the reply to the command just written moves the exchange on.
        qDebug("UsbRead-> reply 0x%02x not awaited, ignored", unsigned(code));
        return;
    }
    m_awaited = 0;
    const uint8_t length = report[3];
    const uint8_t *payload = report + HeaderSize;
    // Payload bytes that were actually received.
    const int available = qMin<int>(length, size - HeaderSize);

    switch (code) {
    case cmdINFO_BOOT:
        // A truncated payload is passed with length 0 rather than parsed partly.
        emit BootloaderInfo(ParseFirmwareInfo(payload, available == length ? length : 0));
        Request(cmdINFO_APP);
        break;
    case cmdINFO_APP:
        emit ApplicationInfo(ParseFirmwareInfo(payload, available == length ? length : 0));
        Request(cmdSTATE);
        break;
    case cmdSTATE:
        // m_verified tells the first state reply (before programming) apart from the second one,
        // which follows the checksum.
        if (!m_verified) {
            m_phase = Phase::Programming;
            Request(cmdSYNC);
        } else {
            Succeed();
        }
        break;
    case cmdSYNC:
        ProgrammingStep();
        break;
    case cmdERASE:
    case cmdWRITE:
        // A reply without its error byte does not confirm the step.
        m_errorCount += available >= 1 ? payload[0] : 1u;
        if (m_errorCount != 0) {
            // Nothing more is erased or written once the flash has failed.
            Fail(Failure::EraseWrite);
            break;
        }
        Request(cmdSYNC);
        break;
    case cmdCHECKSUM:
        m_reportedChecksum = available >= 4 ? load32(payload) : 0;
        if (available >= 4 && m_reportedChecksum == m_checksum) {
            m_phase = Phase::Confirming;
            // m_verified is set after the request is sent, but the reply only arrives on a later
            // tick, so the state reply sees it set.
            Request(cmdINFO_APP);
            m_verified = true;
            // The flash is confirmed at this point, so the update no longer counts as running.
            m_updateRunning = false;
        } else {
            Fail(Failure::Checksum);
        }
        break;
    default:
        break; // 0xF4
    }
}

void cBootloader::ProgrammingStep()
{
    // A new page is fetched only after the previous one is fully handled. After an erase reply the
    // same page is still pending.
    if (m_remaining == 0)
        m_remaining = m_image.GetNextPage(m_pageAddress, m_pageData, true);
    // When no pages are left, any recorded error fails the update; otherwise the checksum request
    // starts verification.
    if (m_remaining == 0) {
        if (m_errorCount != 0) {
            Fail(Failure::EraseWrite);
            return;
        }
        m_phase = Phase::Verifying;
        Request(cmdCHECKSUM);
        return;
    }

    // Sector 11 holds the bootloader: a page must lie wholly in sectors 0-10.
    const int sector = GetFlashSector(m_pageAddress);
    // The sum is computed in 64 bits so a page near the top of the address range cannot wrap
    // around and pass the bound.
    if (m_pageAddress < ApplicationStart
        || uint64_t(m_pageAddress) + m_remaining > uint64_t(ApplicationStart) + ApplicationSize || sector < 0
        || sector > GetFlashSector(ApplicationStart + ApplicationSize - 1)) {
        Fail(Failure::OutsideArea);
        return;
    }
    // Each sector is erased once, just before its first page, and that page is handled when the
    // erase reply comes back.
    if (sector != m_currentSector) {
        m_currentSector = sector;
        Request(cmdERASE, 0, uint32_t(sector));
        return; // its reply leads back here with the same page
    }

    bool erased = true;
    for (uint32_t i = 0; i < m_remaining && erased; ++i)
        erased = m_pageData[i] == 0xFF;
    // A page of all 0xFF bytes is already the erased value, so it is only counted; a sync request
    // keeps the chain moving.
    if (erased) {
        m_bytesDone += m_remaining;
        m_remaining = 0;
        EmitProgress();
        Request(cmdSYNC);
        return;
    }

    // The write request arms the reply and then the data reports follow it straight away. The
    // reply to the write is therefore read on a later tick.
    Request(cmdWRITE, m_pageAddress & 0xFFFFF, m_remaining);
    while (m_remaining > 0 && m_device) {
        // Data goes out in ReportSize chunks; UsbWriteCmd pads a short last chunk with 0xFF.
        const uint32_t n = qMin<uint32_t>(m_remaining, ReportSize);
        if (UsbWriteCmd(0, 0, 0, m_pageData, int(n)) != 0)
            return; // link lost: reported at the end of the tick
        m_pageData += n;
        m_remaining -= n;
        m_bytesDone += n;
        EmitProgress();
    }
}

void cBootloader::EmitProgress()
{
    // The product is computed in 64 bits to avoid 32-bit overflow; half of ApplicationSize written
    // gives 50.
    emit setProgressBar(int(uint64_t(m_bytesDone) * 100 / ApplicationSize));
}

void cBootloader::Fail(Failure failure)
{
    m_awaited = 0;
    // Only the first failure is kept; clearing m_awaited stops a timeout from also firing.
    if (m_failure == Failure::None)
        m_failure = failure;
}

void cBootloader::ReportFailure()
{
    // The failure is copied because m_failure is reset at the end, after the nested dialog loop.
    const Failure failure = m_failure;
    const QString retry =
        QStringLiteral(". ") + tr("Try again please") + QStringLiteral("..\n") + tr("Do not switch off power during update");
    QString title = tr("Update finised");
    QString text;
    switch (failure) {
    case Failure::EraseWrite:
        text = tr("Update failed") + QStringLiteral(", ") + tr("flash erase/write error(s) detected") + retry
               + QStringLiteral("!");
        break;
    case Failure::Checksum:
        title = QStringLiteral("Update finised");
        text = tr("Update failed, checksum fault detected") + retry;
        break;
    case Failure::NoReply:
        text = tr("Update failed") + QStringLiteral(", ") + tr("no reply from the bootloader") + retry
               + QStringLiteral("!");
        break;
    case Failure::LinkLost:
        text = tr("Update failed") + QStringLiteral(", ") + tr("connection to the bootloader lost") + retry
               + QStringLiteral("!");
        break;
    case Failure::OutsideArea:
        text = tr("Update failed") + QStringLiteral(", ") + tr("image lies outside the application area") + retry
               + QStringLiteral("!");
        break;
    case Failure::None:
        return;
    }

    if (!m_unitName.isEmpty())
        text = m_unitName + QStringLiteral(": ") + text;
    // The box is modal; ticks during it return at once because of the m_inTick guard.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();

    switch (failure) {
    case Failure::EraseWrite:
        qDebug("UsbRead->cmdSYNC flash erase/write errors detected: %u", unsigned(m_errorCount));
        break;
    case Failure::Checksum:
        qDebug("UsbRead->cmdCHECKSUM calculated checksum: 0x%08x, programmed checksum: 0x%08x", unsigned(m_checksum),
               unsigned(m_reportedChecksum));
        break;
    case Failure::NoReply:
        qDebug("UsbRead-> no reply from the bootloader, update stopped");
        break;
    case Failure::LinkLost:
        qDebug("UsbRead-> bootloader lost during the update");
        break;
    case Failure::OutsideArea:
        qDebug("UsbRead-> page at 0x%08x outside the application area, update stopped", unsigned(m_pageAddress));
        break;
    case Failure::None:
        break;
    }
    // Resets the progress bar and all update state, so a new OpenFile and StartUpdate can begin.
    emit setProgressBar(0);
    m_updateRunning = false;
    m_awaited = 0;
    m_phase = Phase::Idle;
    m_failure = Failure::None;
    emit UpdateFinished();
}

void cBootloader::Succeed()
{
    QString text = tr("Update succesfull, new application is started") + QStringLiteral("....");
    if (!m_unitName.isEmpty())
        text = m_unitName + QStringLiteral(": ") + text;
    QMessageBox box(QMessageBox::Warning, tr("Update finised"), text, QMessageBox::Ok);
    box.exec();
    // The object goes back to Idle before the run command; no reply to that command is awaited.
    m_phase = Phase::Idle;
    emit setProgressBar(0);
    emit UpdateFinished();
    UsbWriteCmd(cmdRUN, 0, 0, nullptr, 0); // not answered: the bootloader starts the application
}
