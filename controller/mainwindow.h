#pragma once

#include "controller/devicelink.h"
#include "controller/editgate.h"
#include "controller/inifile.h"
#include "controller/options.h"
#include "controller/recordrules.h"
#include "controller/savingtick.h"
#include "controller/unitrecords.h"
#include "widgets/sampledata.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <QVector>

#include <cstdint>
#include <functional>

class Ui_MainWindow;
class cApplication;
class cBootloader;
class cBootloaderMKII;
class cFwUpdater;
class cMessageLink;
class cTcpClient;
class cTcpLineEdit;
class UdpBroadcast;
class UIControls;
class QAbstractSpinBox;
class QCloseEvent;
class QSpinBox;
class QTimer;
class QLabel;
class TimeSlotSpinBox;
class TimeSlotTimeEdit;
class clsEqSlider;
class clsEqLabel;
class QPrinter;
class QPrintPreviewDialog;

// The configurator's one window and its controller. The implementation is
// split by concern over several files: construction (mainwindow.cpp),
// connection handling, window state, INI file and language, reply
// dispatcher, live values, records and editing.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where the INI file is read and written; by default beside the program.
    // Tests point it into a temporary directory before building a window.
    static void setIniPathOverride(const QString &path);
    QString iniPath() const { return m_ini.path(); }

    // The record copies and received marks (read-only view for tests and
    // the settings file).
    const UnitRecordStore &records() const { return m_records; }
    // The user has changed the control and not yet left it: it shows what
    // the user entered, not the record (read-only view for tests).
    bool controlBeingEdited(const QObject *control) const { return m_edits.isEditing(control); }
    const KnownUnit *knownUnit(int index) const;
    int knownUnitCount() const { return m_knownUnits.size(); }
    // What waits in the link the routing picks: frames (TCP) or reports
    // (USB); 0 without a link.
    int linkQueueLength() const;

public slots:
    // Connection handling
    void ConnectionChange();
    // False when the message was dropped: no link, or the link did not take it.
    bool StoreMsgInTxBuff(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);
    void DeviceSearchTimeOut();
    void TcpHandleStateChange(QAbstractSocket::SocketState socketState);
    void on_comboBoxIpList_currentIndexChanged(int index);

    // Window state and navigation
    void ControlsSetDisabled(bool IsDisabled);
    void ShowPageMenu(int index);
    void ShowPageMenuControl(int index);
    void ShowDebugInformation(QString msg);
    void HideDebugInformation();
    void on_pushButtonVelmoraWebsite_clicked();
    void on_pushButtonSearchDevice_clicked();

    // Language
    void LanguageChanged(int index);

    // Dispatcher and live values
    void ProcessMsg(uint Cmd, uint8_t *pData, uint size);
    void PollingTimerUsb();
    void PollingTimerTcp();

    // Saving tick and editing
    void SavingTimerUsb();
    void SavingTimerTcp();
    // A link has written a message: a record's read-back is timed from the
    // write of its set or get.
    void RecordMessageWritten(uint Cmd);
    void on_comboFilter_1_currentIndexChanged(int index);
    void on_comboFilter_2_currentIndexChanged(int index);
    void on_comboFilter_3_currentIndexChanged(int index);
    void on_comboBoxResponse_1_currentIndexChanged(int index);
    void on_comboBoxResponse_2_currentIndexChanged(int index);
    void on_comboBoxResponse_3_currentIndexChanged(int index);
    void on_spinBoxLeq_1_MouseUpEvent(int value);
    void on_horizontalSliderLeq_1_MouseUpEvent(int value);
    void on_spinBoxLeq_2_MouseUpEvent(int value);
    void on_horizontalSliderLeq_2_MouseUpEvent(int value);
    void on_spinBoxLeq_3_MouseUpEvent(int value);
    void on_horizontalSliderLeq_3_MouseUpEvent(int value);
    void on_horizontalSliderGrYe_1_MouseEventUp(int NewValue);
    void on_spinBoxGrYe_1_MouseUpEvent(int NewValue);
    void on_horizontalSliderGrYe_2_MouseEventUp(int NewValue);
    void on_spinBoxGrYe_2_MouseUpEvent(int NewValue);
    void on_horizontalSliderGrYe_3_MouseEventUp(int NewValue);
    void on_spinBoxGrYe_3_MouseUpEvent(int NewValue);
    void on_horizontalSliderYeRd_1_MouseEventUp(int NewValue);
    void on_spinBoxYeRd_1_MouseUpEvent(int NewValue);
    void on_horizontalSliderYeRd_2_MouseEventUp(int NewValue);
    void on_spinBoxYeRd_2_MouseUpEvent(int NewValue);
    void on_horizontalSliderYeRd_3_MouseEventUp(int NewValue);
    void on_spinBoxYeRd_3_MouseUpEvent(int NewValue);
    void on_horizontalSliderGrYe_4_MouseEventUp(int NewValue);
    void on_spinBoxGrYe_4_MouseUpEvent(int NewValue);
    void on_horizontalSliderYeRd_4_MouseEventUp(int NewValue);
    void on_spinBoxYeRd_4_MouseUpEvent(int NewValue);
    void on_checkBoxVuMeterLinked_stateChanged(int state);
    void on_spinBoxDisplayIllumination_MouseUpEvent(int value);
    void on_horizontalSliderDisplayIllumination_MouseUpEvent(int value);
    void on_checkBoxAutoAmbientLight_stateChanged(int state);
    void on_spinBoxMicrophoneCorrection_MouseUpEvent(int value);
    void on_horizontalSliderMicrophoneCorrection_MouseUpEvent(int value);
    void on_comboBoxTheaterMode_currentIndexChanged(int index);
    void on_comboBoxDST_currentIndexChanged(int index);
    void on_spinBoxSanctionDelay_MouseUpEvent(int value);
    void on_horizontalSliderSanctionDelay_MouseUpEvent(int value);
    void on_spinBoxSanctionTime_MouseUpEvent(int value);
    void on_horizontalSliderSanctionTime_MouseUpEvent(int value);
    void on_comboBoxSanction_currentIndexChanged(int index);
    void TimeSlotCorrectionChanged(int8_t correction, uint8_t day, uint8_t displaynr);
    void TimeSlotTimeStampChanged(uint32_t timestamp, uint8_t day);

    // Time slots
    void on_comboBoxSelectTimeSlot_currentIndexChanged(int index);
    void on_pushButtonDefaultTimeSlots_clicked();
    uint32_t CorrectTimeStamp(uint32_t aTime, int32_t Correction);

    // Network address fields (connected by the constructor; the network
    // settings fill them in).
    void SetIpAddress(QString address);
    void SetGateway(QString address);
    void SetDNS(QString address);
    void SetSubnet(QString address);

    // Firmware update front end.
    void UpdateStarted();
    void UpdateFinished();

    // History front end.
    void on_dateEditSampleDate_userDateChanged(const QDate &date);

public:
    // Band `index` released at NewValue dB (connected band by band; not a
    // slot, so that connecting by name leaves it alone).
    void on_EqSlider_NewLevel(int NewValue, int index);

    // ---- Settings file, network settings, clock setting, service and test functions ----
public slots:
    // Settings file
    void on_pushButtonSaveSettings_clicked();
    void on_pushButtonLoadSettings_clicked();

    // Network settings
    void on_checkBoxDHCP_stateChanged(int state);

    // Clock setting
    void on_pushButtonRtc_clicked();
    void on_pushButtonDay1_clicked();
    void on_pushButtonDay2_clicked();

    // Service and test functions
    void on_pushButtonLedTest_clicked();
    void on_pushButtonMicSensitivity_clicked();
    void on_pushButtonPreAmp_clicked();
    void on_pushButtonDeleteSamples_clicked();
    void on_lineEditSetSerialNumber_editingFinished();
    void on_pushButtonSaveSerialNumber_clicked();
    void on_lineEditSetSerialNumberMic_editingFinished();
    void on_pushButtonSaveSerialNumberMic_clicked();
    void on_lineEditService_editingFinished();
    void on_pushButtonServicePassword_clicked();
    void on_pushButtonDefaultParameters_clicked();
    void on_pushButtonReboot_clicked();
    void on_pushButtonDeleteSamples_2_clicked();
    void on_pushButtonCmdDebug_clicked();
    void on_pushButton_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();

public:
    // The window's dialogs: file choosers, confirmations, message boxes and
    // the print preview. Tests replace them so that no dialog waits for a
    // user; a function left empty is the toolkit's own dialog. The set
    // holds for every window until it is replaced.
    struct Dialogs
    {
        // A file to save to (save true) or to open; empty when cancelled.
        std::function<QString(QWidget *parent, bool save, const QString &caption, const QString &name,
                              const QString &filter)>
            fileName;
        // A question answered with Ok or Cancel; true for Ok.
        std::function<bool(QWidget *parent, const QString &title, const QString &text)> confirm;
        // A message box with an OK button.
        std::function<void(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)>
            message;
        // Runs the print preview modally.
        std::function<void(QPrintPreviewDialog *dialog)> runPreview;
    };
    static void setDialogs(Dialogs dialogs);

    // Service mode: set by the right service access code.
    bool serviceMode() const { return m_serviceMode; }
    const uint8_t *serialNumberBuffer() const { return m_serialNumber; }
    const uint8_t *micSerialNumberBuffer() const { return m_micSerialNumber; }

private:
    QString askFileName(bool save, const QString &caption, const QString &name, const QString &filter);
    bool askConfirmation(const QString &title, const QString &text);
    void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text);
    void runPrintPreview(QPrintPreviewDialog *dialog);
    QString askSettingsFileName(bool save, const QString &title);
    void sendClock(const QDate &date, const QTime &time);
    QString serviceAccessCode() const;
    QString m_serviceText; // last text entered for the service access
    // ---- end of settings file, network, clock and service ----

protected:
    void changeEvent(QEvent *event) override;
    // Sends what the user entered and the unit does not hold yet before the
    // window goes.
    void closeEvent(QCloseEvent *event) override;

private slots:
    // The TCP link went down: start a new search unless the window itself
    // closed the link to open another one.
    void TcpLinkDisconnected();
    // An entry of the known-unit list was chosen, also the one shown.
    void IpListActivated(int index);
    // A unit was chosen (in the discovery dialog, the known-unit list or by
    // a search that found one): a link to it is kept; another link is closed
    // deliberately, so that no search pass starts.
    void connectToChosenUnit(QString address, ushort port);

private:
    void InitControls();
    void ReadIniFile();
    void WriteIniFile();
    DeviceLink deviceLink() const;
    // The message link of a routing target; none for the two drops.
    cMessageLink *linkFor(RouteTarget target) const;
    // The link StoreMsgInTxBuff hands a message to, or none.
    cMessageLink *routedLink() const;
    // The message link of the unit a connection branch shows, or none (the
    // first-generation bootloader has no message channel).
    cMessageLink *shownLink(ConnectionBranch branch) const;
    void connectToKnownUnit(int index);
    // Follows the value controls, so that only a user's change of a value
    // is written into a working copy.
    void trackEditControls();
    // A control's report that is a user's edit, about to be written.
    bool userEdit(const QVariant &value);
    // A change of a control that the window did not make itself (a box or
    // a list), about to be written.
    bool userChange();
    // Before an edit is written: what earlier edits changed while a reset
    // holds a record counts as edited after its confirmation.
    void noteHeldEdits();
    // A serial number entered: the information record's change date is today.
    void stampSerialChange();
    // The user is changing the control and has not left it: a record shown
    // meanwhile leaves it as it is.
    bool userIsEditing(const QObject *control) const { return m_edits.isEditing(control); }
    // `field` lost the focus only for a while (the window was deactivated,
    // a popup opened): its edit goes on.
    bool focusLostForAWhile(const QWidget *field) const;
    // The time-slot page for slot `index`; edited editors are left as they are.
    void showTimeSlot(int index);
    // The control can no longer be edited (disabled, hidden, its text
    // refused): its edit ends without a report and the records are shown
    // again, so that it shows the record like every other control.
    void endEditOf(QObject *control);
    // Shows the records in the widgets again, once the current event is done.
    void showRecordsSoon();
    void showRecordsAgain();
    // Sets the suffix of a spin box; the text of one being edited stays as
    // the user typed it (only its suffix changes).
    void setSuffixKeepingTyping(QSpinBox *box, const QString &suffix);
    // Runs `rewrite`, which may rewrite the texts of spin boxes, and puts
    // back what the user typed into those of `boxes` being edited.
    void keepTyping(const QList<QAbstractSpinBox *> &boxes, const std::function<void()> &rewrite);
    // The unit of display `display`'s Leq time, as its response calls for.
    QString leqUnit(int display) const;
    // A value the control can report as a whole (no blank address group,
    // no spin-box text that is not a value).
    static bool holdsWholeValue(const QWidget *control);
    // Sends every change the unit does not hold yet and waits, at most
    // `boundMs`, until the unit has answered; logs what it did not take.
    void sendUnsentEdits(int boundMs);
    // The network address fields, in the order IP, gateway, subnet, DNS.
    QVector<cTcpLineEdit *> addressFields() const;
    // Puts an address of the unit (or the window's reset value) into an
    // address field; the only way the window writes one.
    void showAddress(cTcpLineEdit *field, const QString &address);
    void disconnectTcpDeliberately();
    void setInstallerDetails(const InstallerDetails &details);
    void writeInstallerDetails();
    void writeRangeLabels();
    void send(uint8_t cmd, bool wait);
    // A request repeated on a timer: not queued while one of its kind is
    // queued or awaits its reply.
    void sendPolled(uint8_t cmd, bool wait);
    // Whether each message was taken by a link.
    QVector<bool> sendAll(const QVector<OutgoingMessage> &messages);
    // `closing`: the closing window's tick, which asks only what the changes need.
    void savingTick(bool tcp, bool closing = false);
    // A message reached the link's wire: notes a set command's.
    void MessageWritten(uint Cmd);
    // A record's get that a read waits for has been queued; `firstRead`: the
    // connection's first read, bounded from its write and asked again when
    // its reply is lost.
    void noteGetQueued(uint Cmd, bool firstRead = false);
    // Asks for a record (CmdGetParameters, CmdGetInformation or
    // CmdGetEthParameters) that a read waits for.
    void readAgain(uint8_t cmd);
    bool unitIsMkII() const;

    // Dispatcher handlers
    void logDefault(uint Cmd, const uint8_t *pData, uint size);
    void handleStatusReply(const char *name, uint8_t status);
    void handleFactoryReply(uint Cmd, uint8_t status);
    // An edit that breaks a rule of the parameter record that the unit's
    // record keeps gives way to the unit's value (logged after `function`,
    // told in the result line, shown soon).
    void keepRecordRules(const char *function);
    void tellGaveWay(const char *function, const QVector<GaveWay> &gaveWay);
    QString ruleFieldName(const RuleField &field) const;
    void handleTimeDate(const uint8_t *pData);
    void handleSerialNumber(const uint8_t *pData, uint size);
    void handleMicSerialNumber(const uint8_t *pData, uint size);
    void handleCalibration(uint Cmd, const uint8_t *pData);
    void handleMeasuredValue(uint Cmd, const uint8_t *pData);
    void handleSampleStorage(uint Cmd, const uint8_t *pData, uint size);
    void handleLiveValues(const uint8_t *pData);
    void handleParameters(const uint8_t *pData, uint size);
    void handleInformation(const uint8_t *pData, uint size);
    void handleNetwork(const uint8_t *pData, uint size);
    // The network record (or a first-generation unit's addresses) in the
    // address fields; `log` writes what is shown to the log.
    void showNetwork(bool log);

    // Record refresh and editing
    void showParameters();
    void writeThreshold(int display, bool grYe, int value);
    void writeLeqTime(int display, int value);
    void writeWeighting(int display, int index);
    void writeResponse(int display, int index);
    void rebuildSanctionText();

    Ui_MainWindow *ui;
    QString m_versionMajor;
    QString m_versionMinor;
    QString m_versionDate;
    Options m_options;
    bool m_serviceMode = false;

    cBootloader *m_bootloader = nullptr;
    cApplication *m_usbApp = nullptr;
    cBootloaderMKII *m_usbBootMkII = nullptr;
    cApplication *m_usbAppMkII = nullptr;
    cFwUpdater *m_fwUpdater = nullptr;
    UdpBroadcast *m_discovery = nullptr;
    cTcpClient *m_tcp = nullptr;
    UIControls *m_uiControls = nullptr;
    QTimer *m_resultTimer = nullptr;

    QTranslator m_translator;
    QLocale m_locale;
    IniFile m_ini;
    QVector<KnownUnit> m_knownUnits;
    bool m_ipListChangeHandled = false;
    bool m_deliberateTcpDisconnect = false;
    // A record is being put into the widgets (or a connection change is
    // setting them): the slots of combo and check boxes then write nothing,
    // and value controls that report (a disabled one losing the focus)
    // are not edited by the user.
    bool m_refreshing = false;
    enum EditGroup { ParamControls, SlotControls, NetControls };
    EditGate m_edits;
    bool m_closing = false; // the closing window sends what the unit does not hold yet
    // The window is closing: from then on it opens no dialog and starts no
    // search or connection.
    bool m_windowClosing = false;
    int m_infoSetsUnanswered = 0; // information records sent, status not yet in
    // The last set command of each record (parameter, information,
    // network) since the connection: queued, and whether it reached the wire.
    struct SetTrace
    {
        bool queued = false;
        bool written = false;
    };
    SetTrace m_setTrace[3];
    bool m_showRecordsPending = false;
    QObject *m_editEndWatcher = nullptr; // reports followed controls disabled or hidden
    bool m_netShown = false; // a network record (or addresses) has been shown

    TimeSlotSpinBox *m_spinBoxReduction[21] = {};
    TimeSlotTimeEdit *m_timeEditor[7] = {};
    clsEqSlider *m_eqSlider[31] = {};
    clsEqLabel *m_eqValue[31] = {};

    InstallerDetails m_installerDetails;

    UnitRecordStore m_records;
    typeEthParamData m_ethParam = {};
    QElapsedTimer m_clock;

    uint8_t m_serialNumber[8] = {};
    uint8_t m_micSerialNumber[8] = {};

    // Texts that the form's retranslation would replace, written again after
    // a language change.
    QString m_connectText;
    QString m_resultText;
    bool m_paramShown = false; // a parameter record has been put into the widgets

    // ---- History page: retrieval, print and export ----
public slots:
    void on_pushButtonHistory_clicked();
    void on_comboBoxLogData_currentIndexChanged(int index);
    void on_pushButtonPrintGraph_clicked();
    void on_pushButtonExportGraph_clicked();
    void renderPlot(QPrinter *printer);

private:
    bool historyFirstGenLink() const;
    bool historyMkIILink() const;
    void handleHistory(uint Cmd, const uint8_t *pData, uint size);
    void handleDayList(const uint8_t *pData, uint size);
    void handleSampleDay(const uint8_t *pData);
    void handleDayHeader(const uint8_t *pData);
    void handleHourBlock(const uint8_t *pData);
    void handleSampleFileReply(uint Cmd, const uint8_t *pData, uint size);
    void showSamplesErased();
    // ---- end of history page ----

    // Firmware update front end (mainwindow_firmware.cpp); UpdateStarted and
    // UpdateFinished are declared with the slots above.
public slots:
    void on_pushButtonLoadHexFile_clicked();
    void on_pushButtonUpdateFirmware_clicked();

private slots:
    // A packet of the mkII updater: to the link of the unit being updated.
    void SendUpdatePacket(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);
    // The mkII updater's end of an update, with its error count.
    void MkIIUpdateEnded(quint32 errors);
    // A packet of the mkII updater was queued; the checksum and program
    // replies are awaited for a limited time.
    void FwPacketSent(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);
    // A link has written a message: a queued checksum or program command
    // is now awaited.
    void FwMessageWritten(uint Cmd);
    void FwReplyTimeout();
    // The bound for a unit sent to its bootloader to go, or over USB to come
    // back, has passed.
    void RestartBoundPassed();

private:
    bool firstGenUnitConnected() const;
    void handleFirmwareReply(uint Cmd, const uint8_t *pData, uint size);
    void handleFwCheckSum(uint8_t status);
    void handleFwProgram(uint8_t status);
    void handleSpiInfo(const uint8_t *pData);
    void logSpiInfoSize(uint size);
    void startFwReplyTimer(uint8_t cmd, int timeoutMs);
    void stopFwReplyTimer();
    void failMkIIUpdate(const char *logLine);
    void showMkIIUpdateFailed(const QString &unitName = QString());
    // The unit of the update's link, when the window does not show it.
    QString fwLinkUnitName() const;
    void dropQueuedFwMessages();
    // A restart command is on its way to the unit a command or an update
    // would go to, or that unit has not come back from it: Update and
    // Reboot are not taken (the press is logged as ignored).
    bool restartUnderWay(const cMessageLink *link) const;
    bool ignoredWhileRestarting(const cMessageLink *link, const char *slot) const;
    // An mkII unit restarts for Update or Reboot, or an update waits for
    // one to come back: a press that reaches no other unit is a second one.
    bool restartUnderWayAnywhere() const;
    // An update has sent its unit to the bootloader and waits for it there.
    bool updateWaitsForItsUnit() const;
    // An update runs, or waits, for a unit other than the one at `link`.
    bool updateBoundElsewhere(const QObject *link) const;
    // The bootloader address each link's unit reported last.
    QHash<const QObject *, quint32> m_reportedBootloaderAddress;
    // A restart command was queued on a USB link.
    void noteUsbRestart(const cMessageLink *link);
    // A restart command (0x07 or 0x05) handed to a link and not yet written;
    // over TCP the address of the unit it is for.
    struct QueuedRestart
    {
        const cMessageLink *link = nullptr;
        uint8_t cmd = 0;
        QString address;
    };
    QVector<QueuedRestart> m_queuedRestarts;
    // Queues the restart command `cmd` on `link` and follows it: the
    // restart's clocks start when the link writes it, and a command the link
    // loses unwritten is reported. Over TCP the link is closed a while after
    // the write. False when the link did not take it (reported lost).
    bool sendRestartCommand(cMessageLink *link, uint8_t cmd);
    // A link has written a message: a restart command's clocks start.
    void RestartMessageWritten(const cMessageLink *link, uint Cmd);
    bool restartQueuedOn(const cMessageLink *link) const;
    // Restart commands whose link went down (or reached another unit)
    // before writing them are lost; with `link`, every one queued there.
    void restartCommandsLost(const cMessageLink *link = nullptr, bool named = false);
    // A restart command never reached its unit: told as a lost command is,
    // the update's failure box (naming the unit when `named` or when the
    // window shows another one) or the reboot's log line; nothing waits
    // for its restart.
    void restartCommandLost(const QueuedRestart &restart, bool named);
    // The unit being updated (or waited for by an update), named for the
    // status line and the boxes when the window shows another one; empty
    // when it is the one shown.
    QString otherUpdatedUnitName() const;
    enum class UpdatedUnit { FirstGenUsb, MkIIUsb, MkIITcp };
    // The unit's name, or empty when the window shows it (or none).
    QString unitNameIfNotShown(UpdatedUnit unit, const QString &address = QString()) const;
    QString unitName(UpdatedUnit unit, const QString &address = QString()) const;
    // The unit waited for, named when the window shows another one.
    QString waitedUnitName() const;
    // A box's text, with the unit it is about when that is not the one shown.
    QString aboutUnit(const QString &name, const QString &text) const;
    // A unit that runs on as its application for this long after 0x07 has
    // not started its bootloader.
    static constexpr int AppAnswerLimitMs = 10000;
    QTimer *m_restartBoundTimer = nullptr;
    QElapsedTimer m_fwCommandClock; // since the update's 0x07 was written
    const cMessageLink *m_usbRestartLink = nullptr;
    QElapsedTimer m_usbRestartClock; // since its restart command was written
    // The TCP link is closed this long after a restart command is written.
    static constexpr int RestartDisconnectDelayMs = 500;
    // Starts the staging of the loaded image over `link`, which the update
    // keeps until the next one starts.
    void startStaging(cMessageLink *link);
    // The unit's bootloader is still at the other end of the update's link:
    // over TCP a connection to another address, or to this one's
    // application, is not the unit being updated.
    bool fwLinkConnected() const;
    cMessageLink *m_fwLink = nullptr;
    QString m_fwLinkAddress; // the unit's address when its staging started; empty over USB
    static constexpr int CheckSumReplyTimeoutMs = 15000;
    static constexpr int ProgramReplyTimeoutMs = 60000;
    bool m_fwFailureShown = false; // the running update's failure has been shown
    QTimer *m_fwReplyTimer = nullptr;
    // cmdFwCheckSum or cmdFwProgramStmFlash: queued in the link, not yet
    // written / written, its reply due. A reply counts only once awaited.
    uint8_t m_fwQueued = 0;
    uint8_t m_fwAwaited = 0;
    int m_fwReplyTimeoutMs = 0;
    bool m_fwProgrammed = false; // the unit has confirmed this update's programming

    // ---- Waiting for a listed unit that restarts (mainwindow_connection.cpp) ----
private slots:
    // Once a second while waiting: a new connection attempt, or the end of
    // the wait.
    void ReconnectTick();
    // An error of the TCP link: shown in the discovery dialog, unless the
    // window is waiting for a restarting unit.
    void TcpLinkError(QString msg);

private:
    // The unit at the TCP link's address has been told to restart: the
    // window connects there again by itself (only while the known-unit list
    // is in use, the search off).
    void waitForRestartedUnit();
    bool waitingForUnit() const { return !m_waitAddress.isEmpty(); }
    void endWait(const char *why);
    void giveUpWait();
    // The unit at `address` has been seen to go since its restart command:
    // its link dropped by it, a connection refused or unanswered.
    void unitSeenGone(const QString &address, const char *how);
    // The TCP peer being identified answers as the unit waited for did
    // before its restart command, and it has not been seen to go: it is
    // still on its way, so the link is let go (true) and tried again.
    bool letGoOfUnitNotYetGone(bool asBootloader);
    // The user went elsewhere: the waiting ends, and an update that sent
    // its unit to the bootloader no longer resumes anywhere.
    void abandonWaitedUpdate(const char *why);
    // The unit an update sent to its bootloader answers as its application
    // again: the update failed.
    void failWaitedUpdate(const char *why);
    // The status line for the links as they are now (and the waiting).
    QString presentStatusText() const;
    void showPresentStatus();
    // Sets the search going unless the window is closing.
    void startSearch();
    // From here on the window opens no dialog, searches and connects no
    // more, and waits for no restarting unit: the program ends with it.
    void beginClosing();
    // A bootloader came up on `link`: a loaded update starts its staging
    // there, unless it waits for a listed unit elsewhere.
    void resumeUpdateAt(cMessageLink *link);
    static constexpr int ReconnectIntervalMs = 1000;
    static constexpr int ReconnectLimitMs = 30000;
    QTimer *m_reconnectTimer = nullptr;
    QElapsedTimer m_waitClock; // since the restart command was written
    QString m_waitAddress; // the unit waited for; empty when not waiting
    int m_reconnectAttempts = 0;
    bool m_waitWent = false;           // the unit waited for has been seen to go
    bool m_waitFromBootloader = false; // it was in its bootloader when told to restart
    bool m_attemptUnderWay = false;    // a reconnect attempt neither connected nor failed yet
    // The unit an mkII update has sent to its bootloader: the update resumes
    // at that TCP address only, or (m_fwUnitOnUsb) only on the USB
    // bootloader. Empty and false when no such update waits.
    QString m_fwUnitAddress;
    bool m_fwUnitOnUsb = false;
    bool m_fwUnitLeft = false; // it has been seen to go since the restart command
    void clearFwUnit();
};

