// Main window: the firmware update front end (file choice, update button,
// page locking) and the replies about firmware, staging and the SPI flash.

#include "controller/mainwindow.h"

#include "firmware/cbootloader.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

#pragma pack(push, 1)
// One SPI flash chip position of the cmdINFO_SPI reply (little-endian).
struct SpiChipInfo
{
    uint8_t manufacturerId; // JEDEC
    uint8_t capacityCode;
    uint8_t reserved1[2];
    uint32_t maxAddress;
    uint16_t maxSectors;
    uint8_t reserved2[6];
    uint64_t uniqueId;
};
struct SpiMemoryInfo
{
    SpiChipInfo chip[4];
    uint32_t memoryMaxAddress;
    uint8_t reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(SpiChipInfo) == 24, "SpiChipInfo must be 24 bytes");
static_assert(offsetof(SpiChipInfo, capacityCode) == 1, "SpiChipInfo layout");
static_assert(offsetof(SpiChipInfo, maxAddress) == 4, "SpiChipInfo layout");
static_assert(offsetof(SpiChipInfo, maxSectors) == 8, "SpiChipInfo layout");
static_assert(offsetof(SpiChipInfo, uniqueId) == 16, "SpiChipInfo layout");
static_assert(sizeof(SpiMemoryInfo) == 104, "SpiMemoryInfo must be 104 bytes");
static_assert(offsetof(SpiMemoryInfo, chip) == 0, "SpiMemoryInfo layout");
static_assert(offsetof(SpiMemoryInfo, memoryMaxAddress) == 96, "SpiMemoryInfo layout");

template <typename T>
T valueAt(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QString hexText(quint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

void logText(const QString &text)
{
    qDebug().noquote() << text;
}

void logRow()
{
    logText(QString(93, QLatin1Char('=')));
}

QString manufacturerLine(uint8_t id)
{
    const char *name = nullptr;
    switch (id) {
    case 0x01: name = "Cypress/Spansion"; break;
    case 0x1F: name = "Adesto"; break;
    case 0x20: name = "Micron"; break;
    case 0x52: name = "Alliance"; break;
    case 0x89: name = "Intel"; break;
    case 0x9D: name = "ISSI"; break;
    case 0xBF: name = "SST"; break;
    case 0xC2: name = "Macronix"; break;
    case 0xEF: name = "Winbond"; break;
    default: break;
    }
    if (name)
        return QStringLiteral("spi manufacturer: ") + QLatin1String(name);
    return QString::asprintf("spi manufacturer: 0x%02hx", ushort(id));
}

QString capacityLine(uint8_t code)
{
    switch (code) {
    case 0x14: return QStringLiteral("spi capacity    : 2MB");
    case 0x15: return QStringLiteral("spi capacity    : 4MB");
    case 0x16: return QStringLiteral("spi capacity    : 8MB");
    case 0x17: return QStringLiteral("spi capacity    : 16MB");
    default: return QString::asprintf("spi capacity    : 0x%02hx", ushort(code));
    }
}

} // namespace

bool MainWindow::firstGenUnitConnected() const
{
    const DeviceLink link = deviceLink();
    return link.UsbBoot || link.UsbApp;
}

void MainWindow::on_pushButtonLoadHexFile_clicked()
{
    const QString caption = tr("Open Hex File");
    const QString dir = QStringLiteral("*.hex");
    const QString filter = tr("Hex file (*.hex);;All Files (*)");
    const QString file = askFileName(false, caption, dir, filter);
    ui->lineEditHexFileName->setText(file);
}

void MainWindow::on_pushButtonUpdateFirmware_clicked()
{
    // The page is locked while an update runs; a second start would replace
    // the image under it.
    if (m_bootloader->UpdateRunning() || m_fwUpdater->IsUpdateRunning())
        return;

    const QString file = ui->lineEditHexFileName->text();
    // A chosen file that was refused: the warning says why.
    auto noFile = [this, &file](const QString &reason) {
        const QString why = file.isEmpty() || reason.isEmpty() ? QString() : reason + QStringLiteral("\n\n");
        showMessage(QMessageBox::Warning, tr("Caution"),
                        tr("WARNING") + QStringLiteral(" - ") + tr("No firmware file loaded") + QStringLiteral("\n\n")
                            + why + tr("Make sure to select a firmware file (*.hex) first") + QStringLiteral("."));
    };
    auto noUnit = [this] {
        showMessage(QMessageBox::Critical, tr("Caution"),
                        tr("WARNING") + QStringLiteral(" - ") + tr("No Orvik connected") + QStringLiteral("\n\n")
                            + tr("Update is cancelled make sure to connect a Orvik display first")
                            + QStringLiteral("."));
    };

    // The unit the window shows is the mkII unit updated.
    const ConnectionBranch branch = connectionBranch(deviceLink());
    const bool mkIIShown = branch == ConnectionBranch::TcpApp || branch == ConnectionBranch::TcpBoot
                           || branch == ConnectionBranch::UsbBootMkII || branch == ConnectionBranch::UsbAppMkII;
    // An image for no unit but the one restarting: the press is a second one.
    auto secondPress = [this] {
        if (!restartUnderWayAnywhere())
            return false;
        qDebug("on_pushButtonUpdateFirmware_clicked-> a restart command is on its way to the unit, ignored");
        return true;
    };

    // With a first-generation unit on USB the image decides: one that unit
    // takes goes to it, any other to the mkII unit the window shows.
    if (firstGenUnitConnected()) {
        const bool taken = m_bootloader->OpenFile(file);
        if (taken && ignoredWhileRestarting(m_usbApp, "on_pushButtonUpdateFirmware_clicked"))
            return;
        if (!taken && !mkIIShown && secondPress())
            return;
        if (taken || !mkIIShown) {
            abandonWaitedUpdate("another update was started");
            if (!taken) {
                noFile(m_bootloader->ErrorString());
                return;
            }
            if (!m_bootloader->Connected()) {
                if (!m_usbApp->Connected()) {
                    noUnit();
                    return;
                }
                m_usbApp->UsbStoreMsgInTxBuff(CmdStartBootloader, nullptr, 0, false);
            }
            m_bootloader->StartUpdate();
            return;
        }
        qDebug("on_pushButtonUpdateFirmware_clicked-> not an image for the first-generation unit: the mkII unit "
               "shown is updated");
    }

    if (!mkIIShown) {
        secondPress();
        return;
    }
    cMessageLink *const link = shownLink(branch);
    if (ignoredWhileRestarting(link, "on_pushButtonUpdateFirmware_clicked"))
        return;
    // The new image replaces one that waits for its unit, and the window no
    // longer waits for that unit.
    abandonWaitedUpdate("another update was started");
    // Prepared for the bootloader of the unit updated.
    if (m_reportedBootloaderAddress.contains(link))
        m_fwUpdater->setBootloaderAddress(m_reportedBootloaderAddress.value(link));
    if (!m_fwUpdater->OpenFile(file)) {
        noFile(m_fwUpdater->ErrorString());
        return;
    }
    switch (branch) {
    case ConnectionBranch::TcpBoot:
    case ConnectionBranch::UsbBootMkII:
        startStaging(link);
        break;
    case ConnectionBranch::TcpApp:
        // The unit's bounds count from the moment the link has written the
        // command, however long the frames before it take; the link is
        // closed a while after that.
        m_fwCommandClock.invalidate();
        m_fwUnitAddress = m_tcp->Hostname();
        if (sendRestartCommand(m_tcp, CmdStartBootloader))
            waitForRestartedUnit();
        break;
    default:
        m_fwCommandClock.invalidate();
        m_fwUnitOnUsb = true;
        noteUsbRestart(link);
        sendRestartCommand(link, CmdStartBootloader);
        break;
    }
}

bool MainWindow::restartUnderWay(const cMessageLink *link) const
{
    if (!link)
        return false;
    if (link == m_tcp) {
        const QString host = m_tcp->Hostname();
        return m_tcp->DisconnectPending() || (waitingForUnit() && host == m_waitAddress)
               || (host == m_fwUnitAddress && m_fwUpdater->FileOpened() && !m_fwUpdater->IsUpdateRunning());
    }
    // A first-generation update starts with the command to its bootloader.
    if (link == m_usbApp && m_bootloader->UpdateRunning())
        return true;
    if (link == m_usbAppMkII && m_fwUnitOnUsb && !m_fwUnitLeft && m_fwUpdater->FileOpened()
        && !m_fwUpdater->IsUpdateRunning())
        return true;
    // On USB the unit has gone once its link has; a unit that never goes
    // is taken again after the waiting's bound, counted from the write.
    return m_usbRestartLink == link
           && (!m_usbRestartClock.isValid() || m_usbRestartClock.elapsed() < ReconnectLimitMs);
}

bool MainWindow::updateBoundElsewhere(const QObject *link) const
{
    if (m_fwUpdater->IsUpdateRunning())
        return link != m_fwLink;
    if (!updateWaitsForItsUnit())
        return false;
    return m_fwUnitOnUsb ? link != m_usbBootMkII && link != m_usbAppMkII : link != m_tcp;
}

bool MainWindow::updateWaitsForItsUnit() const
{
    return (!m_fwUnitAddress.isEmpty() || m_fwUnitOnUsb) && m_fwUpdater->FileOpened()
           && !m_fwUpdater->IsUpdateRunning();
}

bool MainWindow::restartUnderWayAnywhere() const
{
    return waitingForUnit() || !m_queuedRestarts.isEmpty() || updateWaitsForItsUnit()
           || restartUnderWay(m_usbRestartLink);
}

bool MainWindow::ignoredWhileRestarting(const cMessageLink *link, const char *slot) const
{
    if (!restartUnderWay(link))
        return false;
    qDebug("%s-> a restart command is on its way to the unit, ignored", slot);
    return true;
}

void MainWindow::noteUsbRestart(const cMessageLink *link)
{
    m_usbRestartLink = link;
    m_usbRestartClock.invalidate();
}

bool MainWindow::sendRestartCommand(cMessageLink *link, uint8_t cmd)
{
    const QueuedRestart restart{link, cmd, link->UnitAddress()};
    const bool taken = link->StoreMsg(cmd, nullptr, 0, false)
                       && (link != m_tcp || m_tcp->disconnectAfterSent(cmd, RestartDisconnectDelayMs));
    if (!taken) {
        restartCommandLost(restart, false);
        return false;
    }
    m_queuedRestarts.append(restart);
    return true;
}

bool MainWindow::restartQueuedOn(const cMessageLink *link) const
{
    return std::any_of(m_queuedRestarts.cbegin(), m_queuedRestarts.cend(),
                       [link](const QueuedRestart &r) { return r.link == link; });
}

void MainWindow::RestartMessageWritten(const cMessageLink *link, uint Cmd)
{
    const auto it = std::find_if(m_queuedRestarts.begin(), m_queuedRestarts.end(),
                                 [link, Cmd](const QueuedRestart &r) { return r.link == link && r.cmd == Cmd; });
    if (it == m_queuedRestarts.end())
        return;
    const QueuedRestart restart = *it;
    m_queuedRestarts.erase(it);
    const bool usb = link != m_tcp;
    qDebug("RestartMessageWritten-> 0x%02x written to the unit%s%s: its restart is timed from here", Cmd,
           usb ? " on USB" : " at ", qPrintable(restart.address));
    if (Cmd == CmdStartBootloader && (usb ? m_fwUnitOnUsb : restart.address == m_fwUnitAddress)) {
        m_fwCommandClock.start();
        if (!m_restartBoundTimer) {
            m_restartBoundTimer = new QTimer(this);
            m_restartBoundTimer->setSingleShot(true);
            connect(m_restartBoundTimer, &QTimer::timeout, this, &MainWindow::RestartBoundPassed);
        }
        m_restartBoundTimer->start(AppAnswerLimitMs);
    }
    if (!usb && waitingForUnit() && restart.address == m_waitAddress)
        m_waitClock.start();
    if (usb && m_usbRestartLink == link)
        m_usbRestartClock.start();
}

void MainWindow::restartCommandsLost(const cMessageLink *link, bool named)
{
    for (int i = m_queuedRestarts.size() - 1; i >= 0; --i) {
        const QueuedRestart r = m_queuedRestarts.at(i);
        const bool gone = !r.link->Connected() || r.link->UnitAddress() != r.address;
        if (link ? r.link != link : !gone)
            continue;
        m_queuedRestarts.remove(i);
        restartCommandLost(r, named);
    }
}

void MainWindow::restartCommandLost(const QueuedRestart &restart, bool named)
{
    const bool usb = restart.link != m_tcp;
    if (usb && m_usbRestartLink == restart.link)
        m_usbRestartLink = nullptr;
    const bool waited = !usb && waitingForUnit() && m_waitAddress == restart.address;
    if (restart.cmd != CmdStartBootloader) {
        qDebug("RestartCommandLost-> the unit has not received its reboot command");
        if (waited)
            endWait("the unit was not told to restart");
        return;
    }
    // The unit is still in its application: nothing will come up to stage
    // the image in.
    qDebug("RestartCommandLost-> the unit has not received the command to start its bootloader, update failed");
    if (waited)
        endWait("the unit was not told to restart");
    const UpdatedUnit unit = usb ? UpdatedUnit::MkIIUsb : UpdatedUnit::MkIITcp;
    const QString name = named ? unitName(unit, restart.address) : unitNameIfNotShown(unit, restart.address);
    if (usb ? m_fwUnitOnUsb : restart.address == m_fwUnitAddress) {
        clearFwUnit();
        if (m_fwUpdater->FileOpened() && !m_fwUpdater->IsUpdateRunning())
            m_fwUpdater->setFileOpened(false);
    }
    // Shown once the link's notification is over.
    QTimer::singleShot(0, this, [this, name] { showMkIIUpdateFailed(name); });
}

void MainWindow::RestartBoundPassed()
{
    // Staged, or given up meanwhile.
    if (!m_fwUpdater->FileOpened() || m_fwUpdater->IsUpdateRunning())
        return;
    // Still shown as its application: it has not started its bootloader.
    // Over TCP an answer to come fails the update the same way.
    if (!m_fwUnitLeft
        && (m_fwUnitOnUsb ? deviceLink().UsbAppMkII
                          : !m_fwUnitAddress.isEmpty() && m_tcp->ApplicationConnected()
                                && m_tcp->Hostname() == m_fwUnitAddress)) {
        failWaitedUpdate("keeps answering as its application");
        return;
    }
    // Over TCP the reconnection gives up on a unit that stays away; over
    // USB nothing would, so the update is given up at the same bound.
    if (!m_fwUnitOnUsb)
        return;
    const qint64 left = ReconnectLimitMs - m_fwCommandClock.elapsed();
    if (left > 0) {
        m_restartBoundTimer->start(int(left));
        return;
    }
    failWaitedUpdate("has not come back within 30 s");
}

QString MainWindow::unitName(UpdatedUnit unit, const QString &address) const
{
    switch (unit) {
    case UpdatedUnit::FirstGenUsb: return QStringLiteral("Orvik [") + tr("USB") + QStringLiteral("]");
    case UpdatedUnit::MkIIUsb: return QStringLiteral("Orvik mkII [") + tr("USB") + QStringLiteral("]");
    case UpdatedUnit::MkIITcp: return QStringLiteral("Orvik mkII [") + tr("TCP IP: ") + address + QStringLiteral("]");
    }
    return QString();
}

QString MainWindow::unitNameIfNotShown(UpdatedUnit unit, const QString &address) const
{
    const ConnectionBranch branch = connectionBranch(deviceLink());
    bool shown = branch == ConnectionBranch::None;
    switch (unit) {
    case UpdatedUnit::FirstGenUsb:
        shown = shown || branch == ConnectionBranch::UsbBoot || branch == ConnectionBranch::UsbApp;
        break;
    case UpdatedUnit::MkIIUsb:
        shown = shown || branch == ConnectionBranch::UsbBootMkII || branch == ConnectionBranch::UsbAppMkII;
        break;
    case UpdatedUnit::MkIITcp:
        shown = shown
                || ((branch == ConnectionBranch::TcpApp || branch == ConnectionBranch::TcpBoot
                     || branch == ConnectionBranch::TcpUnidentified)
                    && m_tcp->Hostname() == address);
        break;
    }
    return shown ? QString() : unitName(unit, address);
}

QString MainWindow::waitedUnitName() const
{
    if (waitingForUnit())
        return unitNameIfNotShown(UpdatedUnit::MkIITcp, m_waitAddress);
    if (m_fwUnitOnUsb && updateWaitsForItsUnit())
        return unitNameIfNotShown(UpdatedUnit::MkIIUsb);
    return QString();
}

QString MainWindow::fwLinkUnitName() const
{
    if (!m_fwLink)
        return QString();
    return m_fwLinkAddress.isEmpty() ? unitNameIfNotShown(UpdatedUnit::MkIIUsb)
                                     : unitNameIfNotShown(UpdatedUnit::MkIITcp, m_fwLinkAddress);
}

QString MainWindow::otherUpdatedUnitName() const
{
    if (m_bootloader->UpdateRunning())
        return unitNameIfNotShown(UpdatedUnit::FirstGenUsb);
    if (m_fwUpdater->IsUpdateRunning())
        return fwLinkUnitName();
    return QString();
}

QString MainWindow::aboutUnit(const QString &name, const QString &text) const
{
    return name.isEmpty() ? text : name + QStringLiteral(": ") + text;
}

void MainWindow::clearFwUnit()
{
    if (m_restartBoundTimer)
        m_restartBoundTimer->stop();
    m_fwUnitAddress.clear();
    m_fwUnitOnUsb = false;
    m_fwUnitLeft = false;
    // The status line no longer names a unit waited for.
    showPresentStatus();
}

void MainWindow::startStaging(cMessageLink *link)
{
    m_fwLink = link;
    m_fwLinkAddress = link->UnitAddress();
    if (m_fwLinkAddress.isEmpty())
        qDebug("SpiUpdate-> staging over USB");
    else
        qDebug("SpiUpdate-> staging at %s", qPrintable(m_fwLinkAddress));
    m_fwUpdater->StartSpiUpdate();
}

bool MainWindow::fwLinkConnected() const
{
    return m_fwLink && m_fwLink->Connected() && m_fwLink->UnitAddress() == m_fwLinkAddress
           && (m_fwLink != m_tcp || m_tcp->BootloaderConnected());
}

void MainWindow::SendUpdatePacket(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply)
{
    if (!fwLinkConnected()) {
        qDebug("SpiUpdate-> 0x%02x not sent: the unit being updated is not connected", unsigned(Cmd));
        return;
    }
    m_fwLink->StoreMsg(Cmd, pData, size, WaitForReply);
}

void MainWindow::UpdateStarted()
{
    clearFwUnit();
    m_fwFailureShown = false;
    m_fwProgrammed = false;
    stopFwReplyTimer();
    ui->groupBoxFirmware->setEnabled(false);
    ui->groupBoxNetwork->setEnabled(false);
    ui->progressBarFirmwareUpdate->setValue(0);
    // The status line names a unit updated that the window does not show.
    showPresentStatus();
}

void MainWindow::UpdateFinished()
{
    stopFwReplyTimer();
    ui->groupBoxFirmware->setEnabled(true);
    ui->groupBoxNetwork->setEnabled(!firstGenUnitConnected());
    ui->progressBarFirmwareUpdate->setValue(0);
    showPresentStatus();
}

void MainWindow::MkIIUpdateEnded(quint32 errors)
{
    // Whatever of this update still waits in a link would be sent into the
    // next attempt and answered there.
    dropQueuedFwMessages();
    // Faults that ended the staging (or a packet never answered) have shown
    // nothing yet: the update must not look as if it had succeeded.
    if (errors == 0 || m_fwFailureShown)
        return;
    m_fwFailureShown = true;
    showMkIIUpdateFailed(fwLinkUnitName());
}

void MainWindow::showMkIIUpdateFailed(const QString &unitName)
{
    showMessage(QMessageBox::Critical, tr("Update finised"),
                    aboutUnit(unitName, tr("Update failed") + QStringLiteral(". ") + tr("Try again please")
                                            + QStringLiteral("..\n") + tr("Do not switch off power during update")));
}

void MainWindow::dropQueuedFwMessages()
{
    // The checksum, program and staging commands (0xBC..0xC6).
    int dropped = 0;
    for (cMessageLink *link : std::initializer_list<cMessageLink *>{m_tcp, m_usbAppMkII, m_usbApp, m_usbBootMkII})
        dropped += link->DropQueued(cmdFwCheckSum, cmdFwDataPacket8);
    if (dropped > 0)
        qDebug("SpiUpdate-> %d queued update messages dropped", dropped);
}

void MainWindow::failMkIIUpdate(const char *logLine)
{
    qDebug("%s", logLine);
    m_fwUpdater->CountError();
    m_fwUpdater->StopUpdate();
}

void MainWindow::FwPacketSent(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply)
{
    Q_UNUSED(pData)
    Q_UNUSED(size)
    Q_UNUSED(WaitForReply)
    if (Cmd == cmdFwCheckSum)
        startFwReplyTimer(cmdFwCheckSum, CheckSumReplyTimeoutMs);
}

void MainWindow::FwMessageWritten(uint Cmd)
{
    if (Cmd <= 0xFF)
        m_fwUpdater->PacketWritten(uint8_t(Cmd));
    if (m_fwQueued == 0 || Cmd != m_fwQueued || !m_fwUpdater->IsUpdateRunning())
        return;
    // Its reply can come only now; the unit's time counts from here.
    m_fwAwaited = m_fwQueued;
    m_fwQueued = 0;
    m_fwReplyTimer->start(m_fwReplyTimeoutMs);
}

// The timer runs from the moment the command is queued, so a command the
// link never writes ends the update too.
void MainWindow::startFwReplyTimer(uint8_t cmd, int timeoutMs)
{
    if (!m_fwReplyTimer) {
        m_fwReplyTimer = new QTimer(this);
        m_fwReplyTimer->setSingleShot(true);
        connect(m_fwReplyTimer, &QTimer::timeout, this, &MainWindow::FwReplyTimeout);
    }
    m_fwQueued = cmd;
    m_fwAwaited = 0;
    m_fwReplyTimeoutMs = timeoutMs;
    m_fwReplyTimer->start(timeoutMs);
}

void MainWindow::stopFwReplyTimer()
{
    if (m_fwReplyTimer)
        m_fwReplyTimer->stop();
    m_fwQueued = 0;
    m_fwAwaited = 0;
}

void MainWindow::FwReplyTimeout()
{
    const uint8_t awaited = m_fwAwaited ? m_fwAwaited : m_fwQueued;
    m_fwQueued = 0;
    m_fwAwaited = 0;
    if (!m_fwUpdater->IsUpdateRunning())
        return;
    qDebug("ProcessMsg-> no reply to %s, update failed",
           awaited == cmdFwCheckSum ? "cmdFwCheckSum" : "cmdFwProgramStmFlash");
    m_fwUpdater->CountError();
    m_fwUpdater->StopUpdate();
}

void MainWindow::handleFirmwareReply(uint Cmd, const uint8_t *pData, uint size)
{
    // Sizes have been checked by the reply rules. The information blocks
    // take any size; the version text sees it whole (296 is not 40).
    auto versionText = [&] { return m_fwUpdater->ParseFirmwareInfo(pData, size); };

    switch (Cmd) {
    case cmdINFO_BOOT:
        qDebug("ProcessMsg-> cmdINFO_BOOT size: %u", size);
        ui->lineEditBlValue->setText(versionText());
        break;
    case cmdINFO_APP:
        qDebug("ProcessMsg-> cmdINFO_APP size: %u", size);
        ui->lineEditAppValue->setText(versionText());
        break;
    case cmdINFO_IMG1:
        logText(QStringLiteral("ProcessMsg->cmdINFO_IMG1    : ") + versionText());
        break;
    case cmdINFO_IMG2: {
        const QString text = versionText();
        ui->lineEditFlashValue->setText(text);
        logText(QStringLiteral("ProcessMsg->cmdINFO_IMG2    : ") + text);
        break;
    }
    case cmdFwGetBLDaddr: {
        const uint32_t address = valueAt<uint32_t>(pData);
        logText(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : ") + hexText(address));
        // Kept for the unit that reported it: an update bound to another
        // unit goes on with the address its image was prepared for.
        const QObject *from = sender();
        if (from)
            m_reportedBootloaderAddress.insert(from, address | 0x08000000u);
        if (from && updateBoundElsewhere(from))
            logText(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr: from a unit not being updated, kept for it"));
        else
            m_fwUpdater->setBootloaderAddress(address | 0x08000000u);
        break;
    }
    case cmdFwDataPacket0:
    case cmdFwDataPacket1:
    case cmdFwDataPacket2:
    case cmdFwDataPacket3:
    case cmdFwDataPacket4:
    case cmdFwDataPacket5:
    case cmdFwDataPacket6:
    case cmdFwDataPacket7:
    case cmdFwDataPacket8:
        // Size, status and order are the updater's to judge: a wrong one
        // ends the staging as failed.
        m_fwUpdater->SpiPacketReply(uint8_t(Cmd), pData, size);
        break;
    case cmdFwCheckSum:
        handleFwCheckSum(pData[0]);
        break;
    case cmdFwProgramStmFlash:
        handleFwProgram(pData[0]);
        break;
    case cmdINFO_SPI:
        handleSpiInfo(pData);
        break;
    default:
        break;
    }
}

// A checksum or program reply counts only while this attempt awaits it, from
// the moment its command was written: the links take in what has arrived
// before they write, so a reply that was already waiting (a late one of an
// earlier attempt, a stray) comes while nothing is awaited.
void MainWindow::handleFwCheckSum(uint8_t status)
{
    logText(QStringLiteral("ProcessMsg->cmdFwCheckSum: ") + hexText(status));
    if (m_fwAwaited != cmdFwCheckSum || !m_fwUpdater->IsUpdateRunning()) {
        logText(QStringLiteral("ProcessMsg->cmdFwCheckSum: not awaited, ignored"));
        return;
    }
    stopFwReplyTimer();
    if (status == 0) {
        if (fwLinkConnected()) {
            uint8_t image[4];
            const uint32_t imageNo = uint32_t(m_fwUpdater->ImageNo());
            for (int i = 0; i < 4; ++i)
                image[i] = uint8_t(imageNo >> (8 * i));
            startFwReplyTimer(cmdFwProgramStmFlash, ProgramReplyTimeoutMs);
            m_fwLink->StoreMsg(cmdFwProgramStmFlash, image, sizeof image, false);
        } else {
            // The peer is no longer the bootloader: nothing can be programmed.
            failMkIIUpdate("ProcessMsg->cmdFwCheckSum: no mkII bootloader connected, update failed");
        }
        return;
    }
    logText(QStringLiteral("ProcessMsg->cmdFwCheckSum fault"));
    m_fwFailureShown = true;
    m_fwUpdater->CountError();
    m_fwUpdater->StopUpdate();
    showMessage(QMessageBox::Critical, QStringLiteral("Update finised"),
                    aboutUnit(fwLinkUnitName(), tr("Update failed, checksum fault detected") + QStringLiteral(". ")
                                                    + tr("Try again please") + QStringLiteral("..\n")
                                                    + tr("Do not switch off power during update")));
}

void MainWindow::handleFwProgram(uint8_t status)
{
    logText(QStringLiteral("ProcessMsg->cmdFwProgramStmFlash: ") + hexText(status));
    if (m_fwAwaited != cmdFwProgramStmFlash || !m_fwUpdater->IsUpdateRunning()) {
        logText(QStringLiteral("ProcessMsg->cmdFwProgramStmFlash: not awaited, ignored"));
        return;
    }
    stopFwReplyTimer();
    const QString title = tr("Update finised");
    if (status == 0) {
        m_fwProgrammed = true;
        showMessage(QMessageBox::Warning, title,
                        aboutUnit(fwLinkUnitName(),
                                  tr("Update succesfull, new application is started") + QStringLiteral("....")));
        m_fwUpdater->StopUpdate();
        if (fwLinkConnected()) {
            // The user sees the new application come up; the link is closed
            // once the unit has the command.
            if (m_fwLinkAddress.isEmpty())
                noteUsbRestart(m_fwLink);
            if (sendRestartCommand(m_fwLink, CmdReboot) && !m_fwLinkAddress.isEmpty())
                waitForRestartedUnit();
        }
        return;
    }
    logText(QStringLiteral("ProcessMsg->cmdFwProgramStmFlash fault: ") + hexText(status));
    m_fwFailureShown = true;
    m_fwUpdater->CountError();
    QString fault;
    switch (status) {
    case 1: fault = tr("Update failed, checksum fault detected"); break;
    case 2: fault = tr("Update failed, erase fault detected"); break;
    case 3: fault = tr("Update failed, programming fault detected"); break;
    default: fault = tr("Update failed, unknown fault detected"); break;
    }
    showMessage(QMessageBox::Critical, title,
                    aboutUnit(fwLinkUnitName(), fault + QStringLiteral(". ") + tr("Try again please")
                                                    + QStringLiteral("..\n") + tr("Do not switch off power during update")));
    m_fwUpdater->StopUpdate();
}

void MainWindow::logSpiInfoSize(uint size)
{
    // Follows the dispatcher's invalid-size line.
    logText(QStringLiteral("received size      : ") + QString::number(size));
    logText(QStringLiteral("SpiMemoryInfo size : ") + hexText(sizeof(SpiMemoryInfo)));
}

// The reply rules have checked the size (sizeof(SpiMemoryInfo)).
void MainWindow::handleSpiInfo(const uint8_t *pData)
{
    SpiMemoryInfo info;
    std::memcpy(&info, pData, sizeof info);
    logText(QStringLiteral("ProcessMsg->cmdINFO_SPI"));
    logRow();
    logText(QStringLiteral("memory max address : ") + hexText(info.memoryMaxAddress));
    logRow();
    for (const SpiChipInfo &c : info.chip) {
        logText(manufacturerLine(c.manufacturerId));
        logText(capacityLine(c.capacityCode));
        logText(QStringLiteral("spi max address : ") + hexText(c.maxAddress));
        logText(QStringLiteral("spi max sectors : ") + QString::number(c.maxSectors));
        logText(QStringLiteral("spi unique id   : ") + hexText(c.uniqueId));
        logRow();
    }
}
