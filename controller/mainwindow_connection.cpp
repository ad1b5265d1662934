// Main window: command routing, connection handling, LAN search results and
// the known-unit list.

#include "controller/mainwindow.h"

#include "firmware/cbootloader.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "links/udpbroadcast.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"

#include <QDate>
#include <QDebug>
#include <QTimer>

DeviceLink MainWindow::deviceLink() const
{
    DeviceLink l;
    l.UsbApp = m_usbApp && m_usbApp->Connected();
    l.UsbAppMkII = m_usbAppMkII && m_usbAppMkII->Connected();
    l.UsbBoot = m_bootloader && m_bootloader->Connected();
    l.UsbBootMkII = m_usbBootMkII && m_usbBootMkII->Connected();
    l.Tcp = m_tcp && m_tcp->Connected();
    l.TcpAppMkII = m_tcp && m_tcp->ApplicationConnected();
    l.TcpBootMkII = m_tcp && m_tcp->BootloaderConnected();
    return l;
}

cMessageLink *MainWindow::linkFor(RouteTarget target) const
{
    switch (target) {
    case RouteTarget::Tcp: return m_tcp;
    case RouteTarget::UsbAppMkII: return m_usbAppMkII;
    case RouteTarget::UsbApp: return m_usbApp;
    case RouteTarget::UsbBootMkII: return m_usbBootMkII;
    case RouteTarget::DropSilent:
    case RouteTarget::DropLogged: break;
    }
    return nullptr;
}

cMessageLink *MainWindow::routedLink() const
{
    return linkFor(routeFor(deviceLink()));
}

cMessageLink *MainWindow::shownLink(ConnectionBranch branch) const
{
    switch (branch) {
    case ConnectionBranch::TcpApp:
    case ConnectionBranch::TcpBoot:
    case ConnectionBranch::TcpUnidentified: return m_tcp;
    case ConnectionBranch::UsbBootMkII: return m_usbBootMkII;
    case ConnectionBranch::UsbApp: return m_usbApp;
    case ConnectionBranch::UsbAppMkII: return m_usbAppMkII;
    case ConnectionBranch::UsbBoot:
    case ConnectionBranch::None: break;
    }
    return nullptr;
}

bool MainWindow::StoreMsgInTxBuff(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply)
{
    const RouteTarget target = routeFor(deviceLink());
    if (cMessageLink *link = linkFor(target))
        return link->StoreMsg(Cmd, pData, size, WaitForReply);
    if (target == RouteTarget::DropLogged)
        qDebug("StoreMsgInTxBuff-> no device connected");
    return false;
}

void MainWindow::send(uint8_t cmd, bool wait)
{
    StoreMsgInTxBuff(cmd, nullptr, 0, wait);
}

int MainWindow::linkQueueLength() const
{
    const cMessageLink *link = routedLink();
    return link ? link->QueueLength() : 0;
}

void MainWindow::sendPolled(uint8_t cmd, bool wait)
{
    // The link skips the request while one of its kind is still on its way,
    // so a unit that answers slowly is asked as often as it answers.
    if (cMessageLink *link = routedLink())
        link->StorePolledMsg(cmd, nullptr, 0, wait);
    else
        send(cmd, wait);
}

void MainWindow::ConnectionChange()
{
    if (!ui)
        return;
    const DeviceLink link = deviceLink();
    for (const QString &line : link.logLines())
        qDebug().noquote() << line;

    m_records.clearMarks();
    // What the user was entering was meant for the unit of the old link.
    m_edits.endAllEdits();
    ui->lineEditSetSerialNumber->setModified(false);
    ui->lineEditSetSerialNumberMic->setModified(false);
    m_infoSetsUnanswered = 0;
    for (SetTrace &t : m_setTrace)
        t = {};
    RefreshGuard guard(m_refreshing);

    // A restart command that a link lost with its unit never reached it.
    restartCommandsLost();
    // The unit sent to its bootloader over USB has left as its application;
    // whatever application appears on USB from now on has restarted.
    if (m_fwUnitOnUsb && !link.UsbAppMkII)
        m_fwUnitLeft = true;
    // A unit on USB told to restart has gone once its link has.
    if (m_usbRestartLink && !m_usbRestartLink->Connected())
        m_usbRestartLink = nullptr;
    if (link.Tcp)
        m_attemptUnderWay = false;

    const ConnectionBranch branch = connectionBranch(link);
    const QString hostName = m_tcp->Hostname();
    auto showStatus = [&](bool lamp) {
        showPresentStatus();
        ui->labelConnectState->setEnabled(lamp);
    };
    auto sendRequests = [&] {
        for (const LinkRequest &r : connectionRequests(branch)) {
            if (StoreMsgInTxBuff(r.cmd, nullptr, 0, r.wait))
                noteGetQueued(r.cmd, true);
        }
    };
    auto hideIpList = [&] {
        ui->comboBoxIpList->hide();
        ui->labelIpList->hide();
    };

    switch (branch) {
    case ConnectionBranch::TcpApp:
    case ConnectionBranch::TcpBoot:
    case ConnectionBranch::TcpUnidentified:
        m_discovery->hide();
        ui->groupBoxNetwork->setEnabled(true);
        if (m_knownUnits.isEmpty()) {
            if (ui->comboBoxIpList->isVisible()) {
                hideIpList();
                startSearch();
                ui->pushButtonSearchDevice->show();
            }
        } else {
            if (!ui->comboBoxIpList->isVisible()) {
                ui->comboBoxIpList->show();
                ui->labelIpList->show();
                ui->pushButtonSearchDevice->hide();
            }
            m_discovery->setPollEnabled(false);
        }
        if (branch != ConnectionBranch::TcpUnidentified && waitingForUnit() && hostName == m_waitAddress)
            endWait("it answers again");
        showStatus(true);
        // Back from the restart command as the application: the unit did
        // not start its bootloader.
        if (branch == ConnectionBranch::TcpApp && hostName == m_fwUnitAddress && m_fwUpdater->FileOpened()
            && !m_fwUpdater->IsUpdateRunning()) {
            if (m_fwUnitLeft)
                failWaitedUpdate("answers as its application");
            else if (m_fwCommandClock.isValid() && m_fwCommandClock.elapsed() >= AppAnswerLimitMs)
                failWaitedUpdate("keeps answering as its application");
        }
        if (branch == ConnectionBranch::TcpApp) {
            sendRequests();
            ControlsSetDisabled(false);
        } else if (branch == ConnectionBranch::TcpBoot) {
            ControlsSetDisabled(true);
            ui->groupBoxFirmware->setEnabled(true);
            ui->lineEditSerialNumber->setText(tr("Bootloader"));
            sendRequests();
            resumeUpdateAt(m_tcp);
        } else {
            sendRequests();
            qDebug() << "serie nummer opgevraagd";
        }
        break;

    case ConnectionBranch::UsbBoot:
        showStatus(true);
        ui->lineEditSerialNumber->setText(tr("Bootloader"));
        ui->groupBoxNetwork->setEnabled(false);
        hideIpList();
        ControlsSetDisabled(true);
        if (!m_bootloader->UpdateRunning())
            ui->groupBoxFirmware->setEnabled(true);
        break;

    case ConnectionBranch::UsbBootMkII:
        showStatus(true);
        ui->groupBoxNetwork->setEnabled(true);
        hideIpList();
        ui->pushButtonSearchDevice->show();
        ControlsSetDisabled(true);
        ui->groupBoxFirmware->setEnabled(true);
        ui->lineEditSerialNumber->setText(tr("Bootloader"));
        sendRequests();
        resumeUpdateAt(m_usbBootMkII);
        break;

    case ConnectionBranch::UsbApp: {
        showStatus(true);
        ui->groupBoxNetwork->setEnabled(false);
        hideIpList();
        ui->pushButtonSearchDevice->show();
        sendRequests();
        const bool blocked = ui->dateEditSampleDate->blockSignals(true);
        ui->dateEditSampleDate->setDate(QDate::currentDate());
        ui->dateEditSampleDate->blockSignals(blocked);
        ControlsSetDisabled(false);
        break;
    }

    case ConnectionBranch::UsbAppMkII:
        showStatus(true);
        ui->groupBoxNetwork->setEnabled(true);
        hideIpList();
        ui->pushButtonSearchDevice->show();
        // Back from the restart command as the application.
        if (m_fwUnitOnUsb && m_fwUnitLeft && m_fwUpdater->FileOpened())
            failWaitedUpdate("answers as its application");
        sendRequests();
        ControlsSetDisabled(false);
        break;

    case ConnectionBranch::None:
        showStatus(false);
        if (m_knownUnits.isEmpty()) {
            hideIpList();
            ui->groupBoxNetwork->setEnabled(false);
            startSearch();
            ui->checkBoxDHCP->setEnabled(true);
            for (cTcpLineEdit *w : addressFields())
                w->setEnabled(true);
            ui->pushButtonSearchDevice->show();
        } else {
            if (!ui->comboBoxIpList->isVisible()) {
                ui->comboBoxIpList->show();
                ui->labelIpList->show();
                ui->groupBoxNetwork->setEnabled(true);
                ui->checkBoxDHCP->setEnabled(false);
                for (cTcpLineEdit *w : addressFields())
                    w->setEnabled(false);
                ui->pushButtonSearchDevice->hide();
            }
            if (m_discovery->PollEnabled())
                m_discovery->setPollEnabled(false);
        }
        ui->lineEditDnsName->clear();
        ui->lineEditMacAddress->setText(QStringLiteral("00-00-00-00-00-00"));
        for (cTcpLineEdit *w : addressFields())
            showAddress(w, QStringLiteral("0.0.0.0"));
        ui->lineEditPort->setText(QStringLiteral("0"));
        ui->checkBoxDHCP->setChecked(false);
        ui->lineEditFlashValue->clear();
        ControlsSetDisabled(true);
        break;
    }

    // An mkII update runs against its bootloader only: a peer that is gone
    // or now answers as something else ends the attempt, which could
    // otherwise wait for ever. Once the unit has confirmed the programming
    // the update is over but for its box.
    if (m_fwUpdater->IsUpdateRunning() && !m_fwProgrammed && !fwLinkConnected())
        failMkIIUpdate("ConnectionChange-> the mkII bootloader is no longer connected, update failed");
}

void MainWindow::DeviceSearchTimeOut()
{
    const QList<FoundDevice> found = m_discovery->FoundDevices();
    int n = 1;
    for (const FoundDevice &d : found) {
        qDebug() << "MainWindow::DeviceSearchTimeOut -> device:" << n << ", IP:  " << d.IP;
        qDebug() << "MainWindow::DeviceSearchTimeOut -> device:" << n << ", MAC: " << d.MAC;
        ++n;
    }
    // A closing window connects to nothing and shows nothing.
    if (m_windowClosing)
        return;
    if (found.size() == 1) {
        // Taken by value: closing a link can start a new pass and clear the
        // list.
        connectToChosenUnit(found.first().IP, cTcpClient::DefaultPort);
    } else if (found.isEmpty()) {
        m_discovery->SearchDevice();
    } else {
        m_discovery->show();
    }
}

void MainWindow::disconnectTcpDeliberately()
{
    m_deliberateTcpDisconnect = true;
    m_tcp->disconnectFromHost(0);
    m_deliberateTcpDisconnect = false;
}

void MainWindow::connectToChosenUnit(QString address, ushort port)
{
    if (m_windowClosing)
        return;
    // A restart command still queued for the unit left never reaches it.
    if (m_tcp->Connected() && m_tcp->Hostname() != address)
        restartCommandsLost(m_tcp, true);
    // The user's choice of another unit wins over waiting for a restarting
    // one; choosing the unit waited for only tries it at once.
    if (waitingForUnit() && address != m_waitAddress)
        abandonWaitedUpdate("a unit was chosen");
    if (m_tcp->Connected()) {
        // Already there: the link is kept rather than torn down and rebuilt,
        // and the dialog closes as it does when a link comes up. A link that
        // is about to be closed after a restart command is opened again;
        // one whose restart command is still queued is kept, so that the
        // command reaches the unit.
        if (m_tcp->Hostname() == address && (!m_tcp->DisconnectPending() || restartQueuedOn(m_tcp))) {
            m_discovery->hide();
            return;
        }
        disconnectTcpDeliberately();
    }
    m_tcp->connectToHost(address, port);
}

void MainWindow::TcpLinkDisconnected()
{
    // A unit told to restart has gone when it dropped the link itself (or
    // stopped answering), not when this side closed it.
    if (!m_tcp->ClosedOnPurpose())
        unitSeenGone(m_tcp->Hostname(), "its link dropped");
    if (!m_deliberateTcpDisconnect && !m_windowClosing)
        m_discovery->SearchDeviceOnDisconnected();
}

void MainWindow::connectToKnownUnit(int index)
{
    const QVariant data = ui->comboBoxIpList->itemData(index);
    if (index < 0 || !data.isValid())
        return;
    const QString ip = data.toString();
    qDebug() << ip;
    connectToChosenUnit(ip, cTcpClient::DefaultPort);
}

void MainWindow::on_comboBoxIpList_currentIndexChanged(int index)
{
    m_ipListChangeHandled = true;
    connectToKnownUnit(index);
}

void MainWindow::IpListActivated(int index)
{
    // A change of selection has just connected (currentIndexChanged comes
    // first); choosing the entry already shown has not.
    if (m_ipListChangeHandled) {
        m_ipListChangeHandled = false;
        return;
    }
    connectToKnownUnit(index);
}

void MainWindow::TcpHandleStateChange(QAbstractSocket::SocketState socketState)
{
    qDebug() << "SocketState: " << socketState;
}

void MainWindow::resumeUpdateAt(cMessageLink *link)
{
    if (!m_fwUpdater->FileOpened() || m_windowClosing)
        return;
    const QString address = link->UnitAddress();
    // An update that sent its unit to the bootloader goes on there only,
    // never on another unit that comes up or is chosen meanwhile.
    const bool limited = !m_fwUnitAddress.isEmpty() || m_fwUnitOnUsb;
    const bool here = address.isEmpty() ? m_fwUnitOnUsb : address == m_fwUnitAddress;
    if (limited && !here) {
        if (m_fwUnitOnUsb)
            qDebug("ConnectionChange-> the update waits for the unit on USB, not started here");
        else
            qDebug("ConnectionChange-> the update waits for the unit at %s, not started here",
                   qPrintable(m_fwUnitAddress));
        return;
    }
    startStaging(link);
}

void MainWindow::TcpLinkError(QString msg)
{
    if (m_windowClosing) {
        qDebug("TcpLinkError-> the window is closing: %s", qPrintable(msg));
        return;
    }
    // A unit that is restarting refuses or closes connections for a while.
    m_attemptUnderWay = false;
    unitSeenGone(m_tcp->Hostname(), "a connection to it failed");
    if (waitingForUnit()) {
        qDebug("TcpLinkError-> waiting for the unit at %s: %s", qPrintable(m_waitAddress), qPrintable(msg));
        return;
    }
    m_discovery->setErrorInfo(msg);
}

void MainWindow::waitForRestartedUnit()
{
    // Without the search (a known-unit list) nothing else would find it.
    if (m_knownUnits.isEmpty() || !m_tcp->Connected() || m_windowClosing)
        return;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        connect(m_reconnectTimer, &QTimer::timeout, this, &MainWindow::ReconnectTick);
    }
    m_waitAddress = m_tcp->Hostname();
    m_waitWent = false;
    m_waitFromBootloader = m_tcp->BootloaderConnected();
    m_attemptUnderWay = false;
    m_reconnectAttempts = 0;
    // Started when the link writes the restart command.
    m_waitClock.invalidate();
    // The first attempt comes after the delayed disconnection has closed the
    // link (a tick finds it still pending otherwise).
    m_reconnectTimer->start(ReconnectIntervalMs);
    qDebug("waitForRestartedUnit-> waiting for the unit at %s", qPrintable(m_waitAddress));
}

void MainWindow::ReconnectTick()
{
    if (!waitingForUnit()) {
        m_reconnectTimer->stop();
        return;
    }
    if (m_waitClock.isValid() && m_waitClock.elapsed() >= ReconnectLimitMs) {
        giveUpWait();
        return;
    }
    // The old link not closed yet, or the new one not identified yet.
    if (m_tcp->Connected() || m_tcp->DisconnectPending())
        return;
    if (m_attemptUnderWay)
        unitSeenGone(m_waitAddress, "an attempt to reach it was not answered");
    ++m_reconnectAttempts;
    qDebug("ReconnectTick-> attempt %d to reach %s", m_reconnectAttempts, qPrintable(m_waitAddress));
    // Gives up an attempt that has neither connected nor failed yet.
    m_attemptUnderWay = true;
    m_tcp->connectToHost(m_waitAddress, cTcpClient::DefaultPort);
}

void MainWindow::unitSeenGone(const QString &address, const char *how)
{
    if (waitingForUnit() && address == m_waitAddress && !m_waitWent) {
        m_waitWent = true;
        qDebug("unitSeenGone-> the unit at %s has gone: %s", qPrintable(address), how);
    }
    if (!m_fwUnitAddress.isEmpty() && address == m_fwUnitAddress)
        m_fwUnitLeft = true;
}

bool MainWindow::letGoOfUnitNotYetGone(bool asBootloader)
{
    const QString host = m_tcp->Hostname();
    if (!waitingForUnit() || host != m_waitAddress || m_waitWent || asBootloader != m_waitFromBootloader)
        return false;
    // Past the bound, an application still answering has not started its
    // bootloader: the update fails as the connection comes up.
    if (!asBootloader && host == m_fwUnitAddress && m_fwUpdater->FileOpened() && m_fwCommandClock.isValid()
        && m_fwCommandClock.elapsed() >= AppAnswerLimitMs)
        return false;
    // A rebooted unit that went and came back between two attempts is not
    // seen to go: one that still answers as before this long after the
    // command is taken as back, so the window does not leave it.
    const bool updateWaits = host == m_fwUnitAddress && m_fwUpdater->FileOpened();
    if (!asBootloader && !updateWaits && m_waitClock.isValid() && m_waitClock.elapsed() >= AppAnswerLimitMs) {
        qDebug("letGoOfUnitNotYetGone-> the unit at %s still answers as before %d s after its restart command: "
               "taken as back",
               qPrintable(host), AppAnswerLimitMs / 1000);
        return false;
    }
    qDebug("letGoOfUnitNotYetGone-> the unit at %s answers as before its restart command and has not gone yet: "
           "tried again",
           qPrintable(host));
    disconnectTcpDeliberately();
    return true;
}

void MainWindow::endWait(const char *why)
{
    if (!waitingForUnit())
        return;
    if (why)
        qDebug("endWait-> no longer waiting for the unit at %s: %s", qPrintable(m_waitAddress), why);
    m_waitAddress.clear();
    m_reconnectTimer->stop();
    // The status line no longer says "waiting".
    showPresentStatus();
}

void MainWindow::abandonWaitedUpdate(const char *why)
{
    // An attempt to reach the unit still under way would connect to it, or
    // bring its failure to the discovery dialog, once the user has gone
    // elsewhere.
    if (waitingForUnit())
        disconnectTcpDeliberately();
    endWait(why);
    if (m_fwUnitAddress.isEmpty() && !m_fwUnitOnUsb)
        return;
    if (m_fwUpdater->FileOpened() && !m_fwUpdater->IsUpdateRunning()) {
        m_fwUpdater->setFileOpened(false);
        if (m_fwUnitOnUsb)
            qDebug("abandonWaitedUpdate-> the update of the unit on USB is given up: %s", why);
        else
            qDebug("abandonWaitedUpdate-> the update of the unit at %s is given up: %s", qPrintable(m_fwUnitAddress),
                   why);
    }
    clearFwUnit();
}

void MainWindow::failWaitedUpdate(const char *why)
{
    if (m_fwUnitOnUsb && m_usbRestartLink == m_usbAppMkII)
        m_usbRestartLink = nullptr;
    if (m_fwUnitOnUsb)
        qDebug("ConnectionChange-> the unit on USB %s after the restart command, update failed", why);
    else
        qDebug("ConnectionChange-> the unit at %s %s after the restart command, update failed",
               qPrintable(m_fwUnitAddress), why);
    const QString name = m_fwUnitOnUsb ? unitNameIfNotShown(UpdatedUnit::MkIIUsb)
                                       : unitNameIfNotShown(UpdatedUnit::MkIITcp, m_fwUnitAddress);
    clearFwUnit();
    m_fwUpdater->setFileOpened(false);
    // Shown once the link's notification is over, so that the link goes on
    // meanwhile.
    QTimer::singleShot(0, this, [this, name] { showMkIIUpdateFailed(name); });
}

QString MainWindow::presentStatusText() const
{
    const ConnectionBranch branch = connectionBranch(deviceLink());
    if (branch == ConnectionBranch::None && waitingForUnit())
        return waitingStatusText(m_waitAddress);
    QString text = connectionStatusText(branch, m_tcp->Hostname());
    // The units it does not show: the one it waits for, the one it updates.
    const QString waited = waitedUnitName();
    if (!waited.isEmpty())
        text += QStringLiteral(", ") + tr("waiting for") + QStringLiteral(" ") + waited;
    const QString updated = otherUpdatedUnitName();
    if (!updated.isEmpty())
        text += QStringLiteral(", ") + tr("updating") + QStringLiteral(" ") + updated;
    return text;
}

void MainWindow::showPresentStatus()
{
    // The first-generation bootloader's boxes name its unit when the window
    // shows another one.
    if (m_bootloader->UpdateRunning())
        m_bootloader->setUnitName(otherUpdatedUnitName());
    m_connectText = presentStatusText();
    ui->labelConnectText->setText(m_connectText);
}

void MainWindow::beginClosing()
{
    m_windowClosing = true;
    endWait("the window is closing");
    m_discovery->setPollEnabled(false);
    m_discovery->hide();
}

void MainWindow::startSearch()
{
    if (!m_windowClosing && !m_discovery->PollEnabled())
        m_discovery->setPollEnabled(true);
}

void MainWindow::giveUpWait()
{
    const QString address = m_waitAddress;
    qDebug("giveUpWait-> the unit at %s has not come back within %d s", qPrintable(address),
           ReconnectLimitMs / 1000);
    endWait(nullptr);
    // A connection not identified by now, or an attempt still under way.
    disconnectTcpDeliberately();
    showPresentStatus();
    if (m_fwUnitAddress != address)
        return;
    clearFwUnit();
    if (!m_fwUpdater->FileOpened())
        return;
    m_fwUpdater->setFileOpened(false);
    qDebug("giveUpWait-> the bootloader of the unit at %s has not answered, update failed", qPrintable(address));
    showMkIIUpdateFailed(unitNameIfNotShown(UpdatedUnit::MkIITcp, address));
}
