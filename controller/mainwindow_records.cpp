// Main window: record replies and widget refresh, the editing slots, the
// saving tick, time slots and the circuit breaker.

#include "controller/mainwindow.h"

#include "controller/recordrules.h"
#include "controller/timeslots.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"
#include "widgets/uicontrols.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTimer>

#include <cstring>

namespace {

// Widgets of one display on the configuration page.
struct DisplayEditors
{
    // The fields are filled by position from the braced lists in showParameters, so their order
    // has to match those lists: combo, response, spin box, slider, minimum label, maximum label,
    // yellow/red slider, green/yellow slider.
    QComboBox *weighting;
    QComboBox *response;
    QSpinBox *leqSpin;
    QSlider *leqSlider;
    QLabel *leqMin, *leqMax;
    ThresholdSlider *yeRd;
    ThresholdSlider *grYe;
};

// Returns the first item whose data, read as an int, equals value, or -1 when no item matches;
// setCurrentIndex(-1) then clears the selection. For example, with item data {0, 2, 5}, a value of
// 5 gives 2 and a value of 3 gives -1.
int comboIndexOfData(const QComboBox *box, int value)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toInt() == value)
            return i;
    }
    return -1;
}

QString octets(const uint8_t (&a)[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

// How long a closing window waits for the unit to take the last changes.
constexpr int CloseBoundMs = 4000;

} // namespace

// ---------------------------------------------------------------------------
// Record replies

void MainWindow::handleParameters(const uint8_t *pData, uint size)
{
    qDebug("ProcessMsg-> CmdGetParameters: received size of Orvikparam: %u", size);
    QVector<GaveWay> gaveWay;
    bool stale = false;
    // receive reports, through gaveWay, each edit that had to yield to the unit, and sets stale
    // for a record older than a set still on its way. When receive returns false, the controls are
    // left as they are.
    if (!m_records.param.receive(pData, size, &gaveWay, &stale))
        return;
    if (stale) {
        qDebug("ProcessMsg-> CmdGetParameters: a record from before the set on its way, not taken");
        return;
    }
    // The report comes before the refresh. tellGaveWay only queues a later refresh, so
    // showParameters below still runs at once.
    tellGaveWay("ProcessMsg-> CmdGetParameters", gaveWay);
    showParameters();
}

QString MainWindow::ruleFieldName(const RuleField &field) const
{
    static const char *const Days[7] = {QT_TR_NOOP("Monday"), QT_TR_NOOP("Tuesday"), QT_TR_NOOP("Wednesday"),
                                        QT_TR_NOOP("Thursday"), QT_TR_NOOP("Friday"), QT_TR_NOOP("Saturday"),
                                        QT_TR_NOOP("Sunday")};
    // Indices from DisplayCount up name the VU meter. Lower indices are shown counting from one,
    // so index 0 reads "display 1".
    const bool vu = field.index >= DisplayCount;
    switch (field.kind) {
    case RuleField::GreenYellow:
        return vu ? tr("VU green/yellow threshold") : tr("display %1 green/yellow threshold").arg(field.index + 1);
    case RuleField::YellowRed:
        return vu ? tr("VU yellow/red threshold") : tr("display %1 yellow/red threshold").arg(field.index + 1);
    case RuleField::SlotStart:
        // For a slot start, index is the day (clamped to 0..6) and slot counts from zero: index 2
        // and slot 0 give "Wednesday time slot 1 start". The day names are only marked with
        // QT_TR_NOOP, so tr translates them here at run time.
        return tr("%1 time slot %2 start").arg(tr(Days[qBound(0, field.index, 6)])).arg(field.slot + 1);
    }
    // Reached only for a kind outside the three cases, which gets an empty name.
    return QString();
}

void MainWindow::tellGaveWay(const char *function, const QVector<GaveWay> &gaveWay)
{
    // Every entry is logged, but only the first is shown to the user below.
    for (const GaveWay &g : gaveWay)
        qWarning("%s-> %s", function, g.logLine().toUtf8().constData());
    if (gaveWay.isEmpty())
        return;
    // A slot start is held in seconds and shown as hours and minutes: 27000 gives 27000/3600 = 7
    // and (27000/60)%60 = 30, so "07:30". Every other field is printed as a plain number.
    auto value = [](const RuleField &f, int v) {
        return f.kind == RuleField::SlotStart ? QString::asprintf("%02d:%02d", v / 3600, (v / 60) % 60)
                                              : QString::number(v);
    };
    const GaveWay &g = gaveWay.constFirst();
    ShowDebugInformation(tr("%1 %2 not taken: it would cross %3 %4. The unit keeps %5.")
                             .arg(ruleFieldName(g.field), value(g.field, g.edited), ruleFieldName(g.other),
                                  value(g.other, g.otherValue), value(g.field, g.unitValue)));
    // The control of an edit that gave way shows the unit's value.
    showRecordsSoon();
}

void MainWindow::showParameters()
{
    // Controls the user is changing keep what the user entered (and the
    // controls paired with them): the edit is reported when the user leaves.
    RefreshGuard guard(m_refreshing);
    auto shown = [this](const QObject *control) { return !userIsEditing(control); };
    // This is a copy, not a reference. The controls are set from it, and the assertion at the end
    // checks that no slot reached from a setter changed the working record during the refresh.
    const typeParamData p = m_records.param.working;
    const DisplayEditors displays[3] = {
        {ui->comboFilter_1, ui->comboBoxResponse_1, ui->spinBoxLeq_1, ui->horizontalSliderLeq_1, ui->labelMinLeq_1,
         ui->labelMaxLeq_1, ui->horizontalSliderYeRd_1, ui->horizontalSliderGrYe_1},
        {ui->comboFilter_2, ui->comboBoxResponse_2, ui->spinBoxLeq_2, ui->horizontalSliderLeq_2, ui->labelMinLeq_2,
         ui->labelMaxLeq_2, ui->horizontalSliderYeRd_2, ui->horizontalSliderGrYe_2},
        {ui->comboFilter_3, ui->comboBoxResponse_3, ui->spinBoxLeq_3, ui->horizontalSliderLeq_3, ui->labelMinLeq_3,
         ui->labelMaxLeq_3, ui->horizontalSliderYeRd_3, ui->horizontalSliderGrYe_3},
    };

    // The weighting is stored as the combo position. A stored value at or above the item count
    // clears the box (index -1) instead of choosing some other item.
    for (int d = 0; d < 3; ++d)
        displays[d].weighting->setCurrentIndex(p.displays[d].weighting < displays[d].weighting->count()
                                                   ? p.displays[d].weighting
                                                   : -1);
    // The response is matched by item data, so the order of the combo items does not matter.
    for (int d = 0; d < 3; ++d)
        displays[d].response->setCurrentIndex(comboIndexOfData(displays[d].response, p.displays[d].response));
    m_paramShown = true;
    // Enabled first: a control disabled now ends its edit and shows the record.
    for (int d = 0; d < 3; ++d) {
        const typeDisplaySettings &s = p.displays[d];
        const QString unit = leqUnit(d);
        // Both Leq controls are usable only for a Leq response; otherwise the spin box and slider
        // are disabled.
        displays[d].leqSpin->setEnabled(IsLeqResponse(s.response));
        displays[d].leqSlider->setEnabled(IsLeqResponse(s.response));
        setSuffixKeepingTyping(displays[d].leqSpin, unit);
        // The value is skipped while the user is editing the spin box. The suffix above and the
        // range labels below are set anyway, so they follow the unit even mid-edit.
        if (shown(displays[d].leqSpin))
            displays[d].leqSpin->setValue(s.leqTime);
        m_uiControls->setRangeLabels(displays[d].leqMax, displays[d].leqMin, 60, 1, QString(), unit);
    }
    // The slider keeps an earlier limit, and a position left by an edit that
    // ended unreported, when the value equals the one it last accepted: the
    // limit and the position are set as well, so that the pair shows the
    // record and keeps the record's partner value.
    auto showThreshold = [&](ThresholdSlider *slider, uint8_t value, uint8_t limit) {
        if (shown(slider)) {
            // The limit is set again and the value is checked afterwards, because the slider may
            // keep an earlier position (see the comment above). The value is set once more only
            // when the slider still shows something else.
            slider->setValueAndLimit(value, limit);
            slider->setLimit(limit);
            if (slider->value() != value)
                slider->setValue(value);
        } else {
            // The user's position is kept during an edit, but the limit still follows the record,
            // so the edit cannot be finished across the partner the unit now holds.
            slider->setLimit(limit);
        }
    };
    for (int d = 0; d < 3; ++d) {
        const typeDisplaySettings &s = p.displays[d];
        // Each slider of a pair is limited one step past its partner: with green/yellow at 80 and
        // yellow/red at 90, the yellow/red slider gets limit 81 and the green/yellow slider gets
        // limit 89.
        showThreshold(displays[d].yeRd, s.thresholdYeRd, uint8_t(s.thresholdGrYe + 1));
        showThreshold(displays[d].grYe, s.thresholdGrYe, uint8_t(s.thresholdYeRd - 1));
    }
    ui->checkBoxVuMeterLinked->setChecked(p.vuMeterLinked != 0);
    // The four VU threshold controls are editable only while the VU meter is not linked.
    for (QWidget *w : {static_cast<QWidget *>(ui->horizontalSliderGrYe_4), static_cast<QWidget *>(ui->spinBoxGrYe_4),
                       static_cast<QWidget *>(ui->horizontalSliderYeRd_4), static_cast<QWidget *>(ui->spinBoxYeRd_4)})
        w->setEnabled(p.vuMeterLinked == 0);
    showThreshold(ui->horizontalSliderYeRd_4, p.vuThresholdYeRd, uint8_t(p.vuThresholdGrYe + 1));
    showThreshold(ui->horizontalSliderGrYe_4, p.vuThresholdGrYe, uint8_t(p.vuThresholdYeRd - 1));

    const int slot = ui->comboBoxSelectTimeSlot->currentIndex();
    const uint8_t s = uint8_t(slot);
    // The current slot is shown again through the combo handler. An index of -1 or past 2 becomes
    // 2 (-1 casts to 255). Because m_refreshing is set, the handler keeps any slot edit in
    // progress.
    on_comboBoxSelectTimeSlot_currentIndexChanged(s > 2 ? 2 : s);

    ui->comboBoxSanction->setCurrentIndex(p.sanctionSource < ui->comboBoxSanction->count() ? p.sanctionSource : -1);
    // The level text depends on the display settings just shown, so it is rebuilt even when the
    // source combo did not change.
    rebuildSanctionText();
    // The stored times are converted back to seconds here. The editing slots store seconds shifted
    // left by four, so 30 s is stored as 480.
    if (shown(ui->spinBoxSanctionTime))
        ui->spinBoxSanctionTime->setValue(SanctionSecondsFromStored(p.sanctionTime));
    if (shown(ui->spinBoxSanctionDelay))
        ui->spinBoxSanctionDelay->setValue(SanctionSecondsFromStored(p.sanctionDelay));

    const int correction = MicCorrectionDb(p.micCorrection);
    // The slider follows the spin box's editing state. Both keep their values while the spin box
    // is being edited.
    if (shown(ui->spinBoxMicrophoneCorrection)) {
        ui->spinBoxMicrophoneCorrection->setValue(correction);
        ui->horizontalSliderMicrophoneCorrection->setValue(correction);
    }

    // An illumination above 100 counts as automatic, and the automatic setting writes 255.
    ui->checkBoxAutoAmbientLight->setChecked(p.illumination > 100);
    // The handler is called directly because setChecked emits nothing when the state is unchanged.
    // The slider's enabled state must still follow the record.
    on_checkBoxAutoAmbientLight_stateChanged(ui->checkBoxAutoAmbientLight->checkState());
    if (shown(ui->horizontalSliderDisplayIllumination))
        ui->horizontalSliderDisplayIllumination->setValue(p.illumination);

    ui->comboBoxTheaterMode->setCurrentIndex(
        p.theaterMode < ui->comboBoxTheaterMode->count() ? p.theaterMode : -1);
    // Daylight saving is matched by item data, unlike the theater mode above, which is matched by
    // position.
    ui->comboBoxDST->setCurrentIndex(comboIndexOfData(ui->comboBoxDST, p.dstMode));

    for (int k = 0; k < EqBands; ++k) {
        if (shown(m_eqSlider[k]))
            m_eqSlider[k]->setValue(EqLevelDbFromStored(p.eqLevel[k]));
    }

    // The parameter controls are settled only after every value above is shown.
    m_edits.settle(ParamControls);
    // This checks that nothing during the refresh wrote the working record: all user-edit gates
    // must have held while the guard was set.
    Q_ASSERT(std::memcmp(&p, &m_records.param.working, sizeof p) == 0);
}

void MainWindow::handleInformation(const uint8_t *pData, uint size)
{
    qDebug("ProcessMsg-> CmdGetInformation: received size of Orvikinfo: %u", size);
    bool stale = false;
    // The information record has no controls refreshed here. Only a stale reply is logged.
    if (m_records.info.receive(pData, size, nullptr, &stale) && stale)
        qDebug("ProcessMsg-> CmdGetInformation: a record from before the set on its way, not taken");
}

void MainWindow::handleNetwork(const uint8_t *pData, uint size)
{
    // Units that are not MkII have their reply copied as it comes into m_ethParam. MkII units go
    // through m_records.net, where a stale reply is dropped.
    if (!unitIsMkII()) {
        std::memcpy(&m_ethParam, pData, sizeof m_ethParam);
    } else {
        bool stale = false;
        if (!m_records.net.receive(pData, size, nullptr, &stale))
            return;
        if (stale) {
            qDebug("ProcessMsg-> CmdGetEthParameters: a record from before the set on its way, not taken");
            return;
        }
    }
    m_netShown = true;
    // Passing true makes showNetwork log every field it shows.
    showNetwork(true);
}

void MainWindow::showNetwork(bool log)
{
    RefreshGuard guard(m_refreshing);
    // Units that are not MkII only show the four addresses from m_ethParam; DHCP, MAC, name and
    // port are left untouched.
    if (!unitIsMkII()) {
        showAddress(ui->lineEditIpAddress, octets(m_ethParam.ipAddress));
        showAddress(ui->lineEditGatewayAddress, octets(m_ethParam.gateway));
        showAddress(ui->lineEditSubnet, octets(m_ethParam.subnetMask));
        showAddress(ui->lineEditDNS, octets(m_ethParam.dnsServer));
        return;
    }

    const typeNetconfData n = m_records.net.working;
    ui->pushButtonSearchDevice->setEnabled(m_knownUnits.isEmpty());
    // While connected over TCP with a known-unit list, the DHCP box and the address fields are
    // locked, and searching is possible only when the list is empty.
    const bool fixedByList = m_tcp->Connected() && !m_knownUnits.isEmpty();
    ui->checkBoxDHCP->setEnabled(!fixedByList);
    // Address fields are editable only for a static configuration (dhcp 0) that the list does not
    // fix.
    for (cTcpLineEdit *w : addressFields())
        w->setEnabled(!fixedByList && n.dhcp == 0);
    if (log)
        qDebug() << "ProcessMsg-> CmdGetEthParameters DHCP: " << n.dhcp;
    ui->checkBoxDHCP->setChecked(n.dhcp != 0);

    // With DHCP the IP field shows the host the TCP client is using, and the other three fields
    // show fixed placeholder strings.
    if (n.dhcp != 0) {
        showAddress(ui->lineEditIpAddress, m_tcp->Hostname());
        if (log)
            qDebug() << "ProcessMsg-> CmdGetEthParameters IP: " << m_tcp->Hostname();
        showAddress(ui->lineEditGatewayAddress, QStringLiteral("0.0.0.0"));
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters GW: 0.0.0.0");
        showAddress(ui->lineEditSubnet, QStringLiteral("255.255.255.255"));
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters MASK: 255.255.255.255");
        showAddress(ui->lineEditDNS, QStringLiteral("0.0.0.0"));
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters DNS: 0.0.0.0");
    } else {
        const QString ip = ReadTextFieldString(n.ipAddress);
        const QString gateway = ReadTextFieldString(n.gateway);
        const QString mask = ReadTextFieldString(n.subnetMask);
        showAddress(ui->lineEditIpAddress, ip);
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters IP: %s", ip.toUtf8().constData());
        showAddress(ui->lineEditGatewayAddress, gateway);
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters GW: %s", gateway.toUtf8().constData());
        // In a static configuration the DNS field repeats the gateway and is disabled after the
        // loop above enabled it.
        showAddress(ui->lineEditDNS, gateway);
        ui->lineEditDNS->setEnabled(false);
        showAddress(ui->lineEditSubnet, mask);
        if (log)
            qDebug("ProcessMsg-> CmdGetEthParameters MASK: %s", mask.toUtf8().constData());
    }
    const QString mac = ReadTextFieldString(n.macAddress);
    const QString name = ReadTextFieldString(n.dnsName);
    ui->lineEditMacAddress->setText(mac);
    if (log)
        qDebug("ProcessMsg-> CmdGetEthParameters MAC: %s", mac.toUtf8().constData());
    ui->lineEditDnsName->setText(name);
    if (log)
        qDebug("ProcessMsg-> CmdGetEthParameters NAME: %s", name.toUtf8().constData());
    ui->lineEditPort->setText(QString::number(n.port));
    if (log)
        qDebug("ProcessMsg-> CmdGetEthParameters PORT: %d", int(n.port));
}

void MainWindow::handleFactoryReply(uint Cmd, uint8_t status)
{
    // Any command other than the first two is logged under the network name.
    const char *name = Cmd == CmdFactoryParameters    ? "CmdFactoryParameters"
                       : Cmd == CmdFactoryInformation ? "CmdFactoryInformation"
                                                      : "CmdFactoryEthParameters";
    const bool done = status == StatusOk;
    if (done)
        qDebug("ProcessMsg-> %s: succesfull restored", name);
    else
        qDebug("ProcessMsg-> %s: error %u", name, uint(status));
    // The record held since the reset was confirmed is read again, done or
    // refused: that read ends the hold, and edits made since the
    // confirmation are kept over it.
    if (Cmd == CmdFactoryParameters) {
        m_records.param.resetAnswered(done);
        ShowDebugInformation(tr("Default settings") + QStringLiteral(" ") + (done ? tr("restored") : tr("not restored")));
        readAgain(CmdGetParameters);
        return;
    }
    // The network reset is tracked only for MkII units, which are the only ones held in
    // m_records.net.
    if (Cmd == CmdFactoryInformation)
        m_records.info.resetAnswered(done);
    else if (unitIsMkII())
        m_records.net.resetAnswered(done);
    ShowDebugInformation(tr("Default network conifguration") + QStringLiteral(" ")
                         + (done ? tr("restored") : tr("not restored")));
    // The network record is read again after either reset, information or network.
    readAgain(CmdGetEthParameters);
    if (Cmd == CmdFactoryInformation) {
        // The unit's information record was reset as well: read it again so
        // that the stale copy is never written back over it.
        readAgain(CmdGetInformation);
    }
}

// ---------------------------------------------------------------------------
// Saving tick

QVector<bool> MainWindow::sendAll(const QVector<OutgoingMessage> &messages)
{
    // The result runs parallel to messages: one flag per message, in the same order, telling
    // whether the link took it.
    QVector<bool> stored;
    for (const OutgoingMessage &m : messages) {
        // A polled message with no payload goes through sendPolled and always counts as taken.
        if (m.polled && m.payload.isEmpty()) {
            sendPolled(m.cmd, m.wait);
            stored.append(true);
            continue;
        }
        // A local copy, because StoreMsgInTxBuff needs a writable pointer. Calling data() on the
        // copy detaches it, so m.payload is never written.
        QByteArray payload = m.payload;
        stored.append(StoreMsgInTxBuff(m.cmd, payload.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(payload.data()),
                                       payload.size(), m.wait));
    }
    return stored;
}

namespace {

// Index of a set command's record in MainWindow::m_setTrace, or -1.
int setTraceIndex(uint cmd)
{
    // The indices 0, 1 and 2 follow the same parameter, information and network order as the Gets
    // and Resets name tables in savingTick.
    switch (cmd) {
    case CmdSetParameters:
        return 0;
    case CmdSetInforMation:
        return 1;
    case CmdSetEthParameters:
        return 2;
    default:
        return -1;
    }
}

} // namespace

void MainWindow::savingTick(bool tcp, bool closing)
{
    SavingTickState state;
    state.tcp = tcp;
    state.updateRunning = m_fwUpdater->IsUpdateRunning();
    state.usbMkIIOpen = deviceLink().UsbAppMkII;
    state.nowMs = m_clock.elapsed();
    // A closing window does not ask for the clock with its sets.
    state.askClock = !closing;
    SavingTickNotes notes;
    const QVector<OutgoingMessage> out = ::savingTick(m_records, state, &notes);
    tellGaveWay("SavingTimer", notes.gaveWay);
    // The record numbers in notes index these names: 0 is parameters, 1 is information and 2 is
    // network.
    static const char *const Gets[] = {"CmdGetParameters", "CmdGetInformation", "CmdGetEthParameters"};
    for (int record : notes.askedAgain)
        qDebug("SavingTimer-> %s: no answer from the unit within %lld ms of the last write, asked again",
               Gets[record], static_cast<long long>(RecordCopies<typeParamData>::ReadBackTimeoutMs));
    for (int record : notes.resetsUnanswered) {
        static const char *const Resets[] = {"CmdFactoryParameters", "CmdFactoryInformation",
                                             "CmdFactoryEthParameters"};
        qWarning("SavingTimer-> %s: no answer from the unit, the record is read again", Resets[record]);
        // The same "Default settings" text is shown whichever record's reset went unanswered.
        ShowDebugInformation(tr("Default settings") + QStringLiteral(" ") + tr("not confirmed by the unit"));
    }
    const QVector<bool> stored = sendAll(out);
    for (int i = 0; i < out.size(); ++i) {
        const uint8_t cmd = out.at(i).cmd;
        // Every stored, non-polled message is passed on, but noteGetQueued only acts on the three
        // get commands; set commands pass through it unchanged.
        if (stored.at(i) && !out.at(i).polled)
            noteGetQueued(cmd);
        if (!stored.at(i)) {
            // The link did not take the set: the edits go with a later tick.
            if (cmd == CmdSetParameters)
                m_records.param.setNotStored();
            else if (cmd == CmdSetInforMation)
                m_records.info.setNotStored();
            else if (cmd == CmdSetEthParameters)
                m_records.net.setNotStored();
            continue;
        }
        // Each information set the link took is counted. sendUnsentEdits waits while this count is
        // above zero.
        m_infoSetsUnanswered += cmd == CmdSetInforMation;
        const int trace = setTraceIndex(cmd);
        // The set is marked queued and not yet written. MessageWritten sets written once the link
        // reports it.
        if (trace >= 0)
            m_setTrace[trace] = {true, false};
    }
}

void MainWindow::noteGetQueued(uint Cmd, bool firstRead)
{
    // The first read of a record and later reads are recorded by different calls on the record.
    auto note = [firstRead](auto &record) {
        if (firstRead)
            record.firstReadQueued();
        else
            record.getQueued();
    };
    if (Cmd == CmdGetParameters)
        note(m_records.param);
    else if (Cmd == CmdGetInformation)
        note(m_records.info);
    else if (Cmd == CmdGetEthParameters && unitIsMkII())
        note(m_records.net);
}

void MainWindow::readAgain(uint8_t cmd)
{
    // A get is noted only when the buffer took it. A get the link refused leaves the record's
    // state unchanged.
    if (StoreMsgInTxBuff(cmd, nullptr, 0, true))
        noteGetQueued(cmd);
}

void MainWindow::MessageWritten(uint Cmd)
{
    const int trace = setTraceIndex(Cmd);
    // Only a set that savingTick queued is traced. A set sent by any other path leaves the trace
    // as it is.
    if (trace >= 0 && m_setTrace[trace].queued)
        m_setTrace[trace].written = true;
}

void MainWindow::RecordMessageWritten(uint Cmd)
{
    // Every written set, get or reset is stamped with the same clock that savingTick passes as
    // nowMs.
    const qint64 now = m_clock.elapsed();
    switch (Cmd) {
    case CmdSetParameters:
        m_records.param.setWritten(now);
        break;
    case CmdGetParameters:
        m_records.param.getWritten(now);
        break;
    case CmdFactoryParameters:
        m_records.param.factoryWritten(now);
        break;
    case CmdSetInforMation:
        m_records.info.setWritten(now);
        break;
    case CmdGetInformation:
        m_records.info.getWritten(now);
        break;
    case CmdFactoryInformation:
        m_records.info.factoryWritten(now);
        break;
    case CmdSetEthParameters:
        m_records.net.setWritten(now);
        break;
    case CmdGetEthParameters:
        m_records.net.getWritten(now);
        break;
    case CmdFactoryEthParameters:
        m_records.net.factoryWritten(now);
        break;
    default:
        break;
    }
}

// Both timers leave closing at its default, unlike the ticks sent while closing.
void MainWindow::SavingTimerUsb() { savingTick(false); }
void MainWindow::SavingTimerTcp() { savingTick(true); }

void MainWindow::closeEvent(QCloseEvent *event)
{
    // m_closing is set while sendUnsentEdits runs its own event loop, so a second close request
    // arriving then is ignored rather than nested.
    if (m_closing) {
        // Asked again while the last changes are on their way.
        event->ignore();
        return;
    }
    beginClosing();
    {
        // The guard holds m_closing only around the wait; the base class then closes the window.
        RefreshGuard closing(m_closing);
        sendUnsentEdits(CloseBoundMs);
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::sendUnsentEdits(int boundMs)
{
    // The control being edited reports as if the user left it, unless what
    // it holds is no whole value (a half-typed address, an emptied box).
    if (QWidget *focused = focusWidget()) {
        // The search walks up from the focused widget to the nearest control tracked by m_edits,
        // stopping at the window itself.
        QWidget *control = focused;
        while (control && control != this && !m_edits.isTracked(control))
            control = control->parentWidget();
        // A tracked control holding no whole value has its edit ended without sending, with a
        // warning if there was an edit to end. In every other case the focused widget gets a
        // synthetic focus-out, so it reports its edit the usual way.
        if (control && control != this && !holdsWholeValue(control)) {
            if (m_edits.endEdit(control))
                qWarning("closeEvent-> %s: unfinished entry not sent to the unit",
                         control->objectName().toUtf8().constData());
        } else {
            QFocusEvent left(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(focused, &left);
        }
    }

    auto linked = [this] {
        return routedLink() != nullptr;
    };
    // Sent, or to be sent as soon as the read-back of the last send is in.
    auto unconfirmed = [this] {
        // An information set counts as unconfirmed until every counted set is answered, while the
        // other two records rely on their read-back state.
        return m_records.param.awaitingReadBack() || m_records.net.awaitingReadBack() || m_infoSetsUnanswered > 0;
    };
    auto sendable = [this] {
        // Only a received record that differs from the unit has anything to send.
        return (m_records.param.received() && m_records.param.differs())
               || (m_records.info.received() && m_records.info.differs())
               || (m_records.net.received() && m_records.net.differs());
    };
    // Without a link, or with nothing to send or confirm, closing does not wait at all.
    if (linked() && (sendable() || unconfirmed())) {
        QElapsedTimer waited;
        waited.start();
        QEventLoop loop;
        QTimer poll;
        // Every 20 ms the loop checks the link, the bound and the work left, and sends another
        // tick while edits remain. With the 4000 ms close bound, that is at most about 200 polls.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!linked() || waited.elapsed() >= boundMs
                || !(sendable() || unconfirmed())) {
                loop.quit();
                return;
            }
            if (sendable())
                savingTick(deviceLink().Tcp, true);
        });
        poll.start(20);
        // The first tick goes out at once instead of after the first 20 ms.
        if (sendable())
            savingTick(deviceLink().Tcp, true);
        // User input is held back while waiting, but timers and link traffic keep running.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // A set still queued in the link did not reach the unit.
    struct
    {
        // Each row records what one record still holds after the wait: unsent differences, a
        // pending confirmation and its set trace.
        const char *name;
        bool differs;
        bool waiting;
        SetTrace set;
    } const records[] = {
        {"parameter", m_records.param.differs(), m_records.param.awaitingReadBack(), m_setTrace[0]},
        {"information", m_records.info.differs(), m_infoSetsUnanswered > 0, m_setTrace[1]},
        {"network", m_records.net.received() && m_records.net.differs(), m_records.net.awaitingReadBack(),
         m_setTrace[2]},
    };
    for (const auto &r : records) {
        // A record that still differs, or whose set stayed queued without being written, was not
        // sent. A set that was written but not answered is reported separately.
        if (r.differs || (r.waiting && r.set.queued && !r.set.written))
            qWarning("closeEvent-> %s record: changes not sent to the unit", r.name);
        else if (r.waiting && r.set.written)
            qWarning("closeEvent-> %s record: sent, not confirmed by the unit", r.name);
    }
}

// ---------------------------------------------------------------------------
// Editing slots

void MainWindow::writeWeighting(int display, int index)
{
    // A cleared combo (-1) writes nothing. The weighting is stored as the position, matching how
    // showParameters selects it.
    if (userChange() && index >= 0)
        m_records.param.working.displays[display].weighting = uint8_t(index);
    // The sanction text is rebuilt even when nothing was written, because its level reads the
    // display settings.
    rebuildSanctionText();
}

void MainWindow::writeResponse(int display, int index)
{
    QComboBox *const boxes[3] = {ui->comboBoxResponse_1, ui->comboBoxResponse_2, ui->comboBoxResponse_3};
    // The response is stored as the item's data, not its position, which is the same value
    // showParameters looks up.
    if (userChange() && index >= 0 && index < boxes[display]->count())
        m_records.param.working.displays[display].response = uint8_t(boxes[display]->itemData(index).toInt());
    rebuildSanctionText();
}

void MainWindow::writeLeqTime(int display, int value)
{
    if (!userEdit(value))
        return;
    m_records.param.working.displays[display].leqTime = uint8_t(value);
}

void MainWindow::writeThreshold(int display, bool grYe, int value)
{
    ThresholdSlider *const grYeSliders[4] = {ui->horizontalSliderGrYe_1, ui->horizontalSliderGrYe_2,
                                             ui->horizontalSliderGrYe_3, ui->horizontalSliderGrYe_4};
    ThresholdSlider *const yeRdSliders[4] = {ui->horizontalSliderYeRd_1, ui->horizontalSliderYeRd_2,
                                             ui->horizontalSliderYeRd_3, ui->horizontalSliderYeRd_4};
    if (!userEdit(value))
        return;
    typeParamData &p = m_records.param.working;
    // Display 3 selects the VU meter fields, and displays 0 to 2 select their own display's
    // fields.
    uint8_t &field = grYe ? (display < 3 ? p.displays[display].thresholdGrYe : p.vuThresholdGrYe)
                          : (display < 3 ? p.displays[display].thresholdYeRd : p.vuThresholdYeRd);
    field = uint8_t(value);
    // A value the spin box took against an earlier limit may cross the
    // partner the unit has set since.
    keepRecordRules("writeThreshold");
    // The partner's limit is taken from the field after keepRecordRules has run. For example,
    // green/yellow set to 70 limits the yellow/red slider to 71.
    if (grYe) {
        yeRdSliders[display]->setLimit(uint8_t(field + 1));
    } else {
        grYeSliders[display]->setLimit(uint8_t(field - 1));
        // Only a display's yellow/red value changes the sanction text, and only for displays 0 to
        // 2.
        if (display < 3)
            rebuildSanctionText();
    }
}

void MainWindow::keepRecordRules(const char *function)
{
    // The edited record is checked against the last record sent, and the edits that must give way
    // are reported through tellGaveWay.
    tellGaveWay(function, GiveWayToUnit(m_records.param.working, m_records.param.lastSent));
}

void MainWindow::rebuildSanctionText()
{
    // The handler is passed the stored source, so when a user change is active it writes back at
    // most the same value.
    on_comboBoxSanction_currentIndexChanged(m_records.param.working.sanctionSource);
}

// Each display's controls forward to one shared writer with the display index 0 to 2.
void MainWindow::on_comboFilter_1_currentIndexChanged(int index) { writeWeighting(0, index); }
void MainWindow::on_comboFilter_2_currentIndexChanged(int index) { writeWeighting(1, index); }
void MainWindow::on_comboFilter_3_currentIndexChanged(int index) { writeWeighting(2, index); }
void MainWindow::on_comboBoxResponse_1_currentIndexChanged(int index) { writeResponse(0, index); }
void MainWindow::on_comboBoxResponse_2_currentIndexChanged(int index) { writeResponse(1, index); }
void MainWindow::on_comboBoxResponse_3_currentIndexChanged(int index) { writeResponse(2, index); }
void MainWindow::on_spinBoxLeq_1_MouseUpEvent(int value) { writeLeqTime(0, value); }
void MainWindow::on_horizontalSliderLeq_1_MouseUpEvent(int value) { writeLeqTime(0, value); }
void MainWindow::on_spinBoxLeq_2_MouseUpEvent(int value) { writeLeqTime(1, value); }
void MainWindow::on_horizontalSliderLeq_2_MouseUpEvent(int value) { writeLeqTime(1, value); }
void MainWindow::on_spinBoxLeq_3_MouseUpEvent(int value) { writeLeqTime(2, value); }
void MainWindow::on_horizontalSliderLeq_3_MouseUpEvent(int value) { writeLeqTime(2, value); }
// The slider and the spin box of a threshold write the same field, and the VU pair passes display
// 3.
void MainWindow::on_horizontalSliderGrYe_1_MouseEventUp(int NewValue) { writeThreshold(0, true, NewValue); }
void MainWindow::on_spinBoxGrYe_1_MouseUpEvent(int NewValue) { writeThreshold(0, true, NewValue); }
void MainWindow::on_horizontalSliderGrYe_2_MouseEventUp(int NewValue) { writeThreshold(1, true, NewValue); }
void MainWindow::on_spinBoxGrYe_2_MouseUpEvent(int NewValue) { writeThreshold(1, true, NewValue); }
void MainWindow::on_horizontalSliderGrYe_3_MouseEventUp(int NewValue) { writeThreshold(2, true, NewValue); }
void MainWindow::on_spinBoxGrYe_3_MouseUpEvent(int NewValue) { writeThreshold(2, true, NewValue); }
void MainWindow::on_horizontalSliderYeRd_1_MouseEventUp(int NewValue) { writeThreshold(0, false, NewValue); }
void MainWindow::on_spinBoxYeRd_1_MouseUpEvent(int NewValue) { writeThreshold(0, false, NewValue); }
void MainWindow::on_horizontalSliderYeRd_2_MouseEventUp(int NewValue) { writeThreshold(1, false, NewValue); }
void MainWindow::on_spinBoxYeRd_2_MouseUpEvent(int NewValue) { writeThreshold(1, false, NewValue); }
void MainWindow::on_horizontalSliderYeRd_3_MouseEventUp(int NewValue) { writeThreshold(2, false, NewValue); }
void MainWindow::on_spinBoxYeRd_3_MouseUpEvent(int NewValue) { writeThreshold(2, false, NewValue); }
void MainWindow::on_horizontalSliderGrYe_4_MouseEventUp(int NewValue) { writeThreshold(3, true, NewValue); }
void MainWindow::on_spinBoxGrYe_4_MouseUpEvent(int NewValue) { writeThreshold(3, true, NewValue); }
void MainWindow::on_horizontalSliderYeRd_4_MouseEventUp(int NewValue) { writeThreshold(3, false, NewValue); }
void MainWindow::on_spinBoxYeRd_4_MouseUpEvent(int NewValue) { writeThreshold(3, false, NewValue); }

void MainWindow::on_checkBoxVuMeterLinked_stateChanged(int state)
{
    // A partially checked box stores 0, the same as unchecked.
    if (userChange())
        m_records.param.working.vuMeterLinked = state == Qt::Checked ? 1 : 0;
}

void MainWindow::on_spinBoxDisplayIllumination_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.illumination = uint16_t(value);
}

void MainWindow::on_horizontalSliderDisplayIllumination_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.illumination = uint16_t(value);
}

void MainWindow::on_checkBoxAutoAmbientLight_stateChanged(int state)
{
    const bool automatic = state == Qt::Checked;
    // Automatic mode stores 255, which showParameters reads back as automatic because it is above
    // 100. Manual mode stores the slider's current value.
    if (userChange())
        m_records.param.working.illumination =
            automatic ? uint16_t(255) : uint16_t(ui->horizontalSliderDisplayIllumination->value());
    // The slider's enabled state follows the box even during a refresh, when nothing is written.
    ui->horizontalSliderDisplayIllumination->setEnabled(!automatic);
}

void MainWindow::on_spinBoxMicrophoneCorrection_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.micCorrection = float(value);
}

void MainWindow::on_horizontalSliderMicrophoneCorrection_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.micCorrection = float(value);
}

void MainWindow::on_comboBoxTheaterMode_currentIndexChanged(int index)
{
    if (userChange() && index >= 0 && index < ui->comboBoxTheaterMode->count())
        m_records.param.working.theaterMode = uint8_t(ui->comboBoxTheaterMode->itemData(index).toInt());
}

void MainWindow::on_comboBoxDST_currentIndexChanged(int index)
{
    if (userChange() && index >= 0 && index < ui->comboBoxDST->count())
        m_records.param.working.dstMode = uint8_t(ui->comboBoxDST->itemData(index).toInt());
}

void MainWindow::on_spinBoxSanctionDelay_MouseUpEvent(int value)
{
    // Seconds are stored shifted left by four, so 30 becomes 480.
    if (userEdit(value))
        m_records.param.working.sanctionDelay = uint16_t(value << 4);
}

void MainWindow::on_horizontalSliderSanctionDelay_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.sanctionDelay = uint16_t(value << 4);
}

void MainWindow::on_spinBoxSanctionTime_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.sanctionTime = uint16_t(value << 4);
}

void MainWindow::on_horizontalSliderSanctionTime_MouseUpEvent(int value)
{
    if (userEdit(value))
        m_records.param.working.sanctionTime = uint16_t(value << 4);
}

void MainWindow::on_EqSlider_NewLevel(int NewValue, int index)
{
    // Band indices outside 0 to EqBands-1 are logged and dropped.
    if (index < 0 || index >= EqBands) {
        qDebug("on_EqSlider_NewLevel:: unknown band: %d", index);
        return;
    }
    if (userEdit(NewValue))
        m_records.param.working.eqLevel[index] = uint8_t(NewValue + 12);
}

void MainWindow::TimeSlotCorrectionChanged(int8_t correction, uint8_t day, uint8_t displaynr)
{
    if (displaynr > 2) {
        qDebug("TimeSlotCorrectionChanged:: unknown display nr: %u", uint(displaynr));
        return;
    }
    const int slot = ui->comboBoxSelectTimeSlot->currentIndex();
    // Only days 0 to 6 and a selected slot 0 to 2 are written, so no selection (-1) writes
    // nothing.
    if (day > 6 || slot < 0 || slot > 2) {
        qDebug("TimeSlotCorrectionChanged:: unknown day or time slot: %u, %d", uint(day), slot);
        return;
    }
    if (userEdit(int(correction)))
        m_records.param.working.slotCorrection[displaynr][day][slot] = correction;
}

void MainWindow::TimeSlotTimeStampChanged(uint32_t timestamp, uint8_t day)
{
    const int slot = ui->comboBoxSelectTimeSlot->currentIndex();
    if (day > 6 || slot < 0 || slot > 2) {
        qDebug("TimeSlotTimeStampChanged:: unknown day or time slot: %u, %d", uint(day), slot);
        return;
    }
    if (userEdit(uint(timestamp))) {
        m_records.param.working.slotTime[day][slot] = timestamp;
        // A new start time is checked against the record's rules at once, as thresholds are.
        keepRecordRules("TimeSlotTimeStampChanged");
    }
}

// ---------------------------------------------------------------------------
// Time slots and circuit breaker

uint32_t MainWindow::CorrectTimeStamp(uint32_t aTime, int32_t Correction)
{
    return ::CorrectTimeStamp(aTime, Correction);
}

void MainWindow::on_comboBoxSelectTimeSlot_currentIndexChanged(int index)
{
    // Another slot (or the template) replaces what the editors show: an
    // edit not yet reported ends with it. A record shown keeps edits.
    if (!m_refreshing)
        m_edits.endEdits(SlotControls);
    showTimeSlot(index);
}

void MainWindow::showTimeSlot(int index)
{
    const uint8_t s = uint8_t(index);
    qDebug("current timeslot nr: %u", uint(s));
    // An index of -1 becomes 255 and returns here, as does any index past the record's slots.
    if (s >= SlotsPerRow)
        return; // no slot of the record to show
    RefreshGuard guard(m_refreshing);
    const typeParamData &p = m_records.param.working;
    for (int d = 0; d < 7; ++d) {
        for (int display = 0; display < 3; ++display) {
            // The spin boxes are laid out day by day, three to a day: Wednesday (day 2) with
            // display index 1 is box 2*3+1 = 7.
            TimeSlotSpinBox *box = m_spinBoxReduction[d * 3 + display];
            if (!userIsEditing(box))
                box->setValue(p.slotCorrection[display][d][s]);
        }
        // A time editor in use keeps both its time and its limits.
        if (userIsEditing(m_timeEditor[d]))
            continue;
        SlotTimeLimits limits;
        if (slotTimeLimits(p, d, s, &limits)) {
            TimeSlotTimeEdit *editor = m_timeEditor[d];
            // slotTimeLimits decides which bound is set first. For example, moving from
            // 08:00–10:00 to 12:00–14:00 raises the maximum first, so the new minimum never lies
            // above the old maximum.
            if (limits.maximumFirst) {
                editor->setMaxTimeStamp(limits.maximum);
                editor->setMinTimeStamp(limits.minimum);
            } else {
                editor->setMinTimeStamp(limits.minimum);
                editor->setMaxTimeStamp(limits.maximum);
            }
        }
        // The start time is set only after its limits.
        m_timeEditor[d]->setTimeStamp(p.slotTime[d][s]);
    }
    m_edits.settle(SlotControls);
}

void MainWindow::on_pushButtonDefaultTimeSlots_clicked()
{
    if (!askConfirmation(tr("Default TimeSlot settings"),
                         tr("Do you want to load default timeslot settings") + QStringLiteral("?")))
        return;
    typeParamData &p = m_records.param.working;
    for (int d = 0; d < 7; ++d) {
        for (int k = 0; k < 3; ++k) {
            for (int display = 0; display < 3; ++display)
                p.slotCorrection[display][d][k] = p.slotCorrection[display][TemplateRow][k];
            // Every day from 0 to 6 takes the template row's three corrections per display and its
            // three start times.
            p.slotTime[d][k] = p.slotTime[TemplateRow][k];
        }
    }
    // The editors show the template with limits that fit it, so a later
    // click cannot clamp a start time against the old limits.
    const uint8_t s = uint8_t(ui->comboBoxSelectTimeSlot->currentIndex());
    // The combo handler is called rather than showTimeSlot, and m_refreshing is not set here, so
    // any slot edit in progress ends.
    on_comboBoxSelectTimeSlot_currentIndexChanged(s > 2 ? 2 : s);
}

void MainWindow::on_comboBoxSanction_currentIndexChanged(int index)
{
    // The source is stored as the combo position.
    if (userChange() && index >= 0)
        m_records.param.working.sanctionSource = uint8_t(index);
    QWidget *const controls[] = {ui->horizontalSliderSanctionTime, ui->horizontalSliderSanctionDelay,
                                 ui->spinBoxSanctionTime, ui->spinBoxSanctionDelay};
    // Sources past 2 name no display: the level reads "not applicable" and the time and delay
    // controls are disabled.
    if (index > 2) {
        ui->lineEditSanctionLevel->setText(tr("not applicable"));
        for (QWidget *w : controls)
            w->setEnabled(false);
        return;
    }
    // A cleared combo (-1) leaves the level text as it was, but still enables the controls.
    if (index >= 0)
        ui->lineEditSanctionLevel->setText(sanctionLevelText(m_records.param.working.displays[index]));
    for (QWidget *w : controls)
        w->setEnabled(true);
}
