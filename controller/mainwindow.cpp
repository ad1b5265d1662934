// Main window: construction, wiring, control preparation and teardown.

#include "controller/mainwindow.h"

#include "firmware/cbootloader.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"
#include "links/udpbroadcast.h"
#include "resources/orvikresources.h"
#include "ui_mainwindow.h"
#include "widgets/comboboxmark.h"
#include "widgets/uicontrols.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTimeEdit>
#include <QDebug>
#include <QTimer>

namespace {

// A function-local static, empty until setIniPathOverride sets it; empty means no override.
QString &iniPathOverride()
{
    static QString path;
    return path;
}

QString defaultIniPath()
{
    if (!iniPathOverride().isEmpty())
        return iniPathOverride();
    // Without an override the file sits beside the executable: the application directory, a slash,
    // then IniFile::fileName().
    return QCoreApplication::applicationDirPath() + QStringLiteral("/") + IniFile::fileName();
}

// Reports a followed control that is disabled or hidden by the program (a
// page switch, a refresh); a window minimised or deactivated is not.
class EditEndWatcher : public QObject
{
public:
    EditEndWatcher(QObject *parent, std::function<void(QObject *)> ended)
        : QObject(parent), m_ended(std::move(ended))
    {
    }

    // Returns false in every case, so the watched control still receives the event; only a disable
    // or a program-caused hide reports, never an enable or a show.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A static_cast, so the filter may only be installed on widgets, as trackEditControls
        // does.
        const auto *w = static_cast<QWidget *>(watched);
        if ((event->type() == QEvent::EnabledChange && !w->isEnabled())
            || (event->type() == QEvent::Hide && !event->spontaneous()))
            m_ended(watched);
        return false;
    }

private:
    std::function<void(QObject *)> m_ended;
};

} // namespace

// Takes effect only for windows constructed afterwards, because m_ini takes its path in the
// constructor's initialiser list.
void MainWindow::setIniPathOverride(const QString &path)
{
    iniPathOverride() = path;
}

// Null for any index outside the list; otherwise a pointer into m_knownUnits that stays valid only
// until the list is changed.
const KnownUnit *MainWindow::knownUnit(int index) const
{
    if (index < 0 || index >= m_knownUnits.size())
        return nullptr;
    return &m_knownUnits.at(index);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
    , m_versionMajor(QStringLiteral("1"))
    , m_versionMinor(QStringLiteral("22"))
    , m_versionDate(QStringLiteral("08-05-2026"))
    , m_ini(defaultIniPath())
{
    // Registered before setupUi and before the language table is read, whose catalogue paths name
    // resource files.
    OrvikInitResources();
    m_clock.start();

    ui->setupUi(this);

    const QStringList arguments = QCoreApplication::arguments();
    // Each command-line argument is logged before Options::parse reads them below.
    for (const QString &argument : arguments)
        qDebug() << argument;

    for (int i = 0; i < IniFile::LanguageCount; ++i) {
        const LanguageEntry &entry = IniFile::language(i);
        // Item text is decoded as UTF-8 and item data holds the catalogue path; the item index
        // equals the table index that the INI file stores.
        ui->comboBoxLanguage->addItem(QString::fromUtf8(entry.itemText), QString::fromLatin1(entry.catalogue));
    }
    // Connected only after the list is filled, so adding the first item, which makes it current,
    // does not call LanguageChanged.
    connect(ui->comboBoxLanguage, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::LanguageChanged);

    ReadIniFile();

    // The debug-only controls listed below are visible only when the parsed options set debug.
    m_options = Options::parse(arguments);
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBoxLanguage), static_cast<QWidget *>(ui->pushButtonCmdDebug),
                       static_cast<QWidget *>(ui->groupBox_2), static_cast<QWidget *>(ui->pushButtonDeleteSamples),
                       static_cast<QWidget *>(ui->pushButtonDeleteSamples_2),
                       static_cast<QWidget *>(ui->pushButtonDay1), static_cast<QWidget *>(ui->pushButtonDay2)})
        w->setVisible(m_options.debug);

    // First-generation bootloader.
    m_bootloader = new cBootloader;
    connect(m_bootloader, &cBootloader::setProgressBar, ui->progressBarFirmwareUpdate, &QProgressBar::setValue);
    connect(m_bootloader, &cBootloader::IsConnected, this, &MainWindow::ConnectionChange);
    connect(m_bootloader, &cBootloader::IsDisConnected, this, &MainWindow::ConnectionChange);
    connect(m_bootloader, &cBootloader::BootloaderInfo, ui->lineEditBlValue, &QLineEdit::setText);
    connect(m_bootloader, &cBootloader::ApplicationInfo, ui->lineEditAppValue, &QLineEdit::setText);
    connect(m_bootloader, &cBootloader::UpdateStarted, this, &MainWindow::UpdateStarted);
    connect(m_bootloader, &cBootloader::UpdateFinished, this, &MainWindow::UpdateFinished);
    // Each link's USB polling is enabled only after all its signals are connected, so nothing it
    // reports is lost to a missing connection.
    m_bootloader->setPollUsbEnabled(true);

    // Common wiring of both cApplication links. MsgSent reaches four handlers in connection order,
    // and the lambda captures the link so RestartMessageWritten knows which link sent.
    auto wireApplication = [this](cApplication *link) {
        connect(link, &cApplication::IsConnected, this, &MainWindow::ConnectionChange);
        connect(link, &cApplication::IsDisConnected, this, &MainWindow::ConnectionChange);
        connect(link, &cApplication::SavingInterval, this, &MainWindow::SavingTimerUsb);
        connect(link, &cApplication::PollingInterval, this, &MainWindow::PollingTimerUsb);
        connect(link, &cApplication::MsgReceived, this, &MainWindow::ProcessMsg);
        connect(link, &cApplication::MsgSent, this, &MainWindow::FwMessageWritten);
        connect(link, &cApplication::MsgSent, this, &MainWindow::MessageWritten);
        connect(link, &cApplication::MsgSent, this, &MainWindow::RecordMessageWritten);
        connect(link, &cApplication::MsgSent, this, [this, link](uint cmd) { RestartMessageWritten(link, cmd); });
    };

    // First-generation application link.
    m_usbApp = new cApplication;
    // The two cApplication links differ only by PID: 2 here and 3 for the mkII link below.
    m_usbApp->setPID(2);
    wireApplication(m_usbApp);
    m_usbApp->setPollUsbEnabled(true);

    // mkII bootloader link; its saving tick is not used.
    m_usbBootMkII = new cBootloaderMKII;
    m_usbBootMkII->setPID(0x0E9B);
    // Unlike the application links, this link's MsgSent goes only to the firmware and restart
    // handlers.
    connect(m_usbBootMkII, &cBootloaderMKII::IsConnected, this, &MainWindow::ConnectionChange);
    connect(m_usbBootMkII, &cBootloaderMKII::IsDisConnected, this, &MainWindow::ConnectionChange);
    connect(m_usbBootMkII, &cBootloaderMKII::PollingInterval, this, &MainWindow::PollingTimerUsb);
    connect(m_usbBootMkII, &cBootloaderMKII::MsgReceived, this, &MainWindow::ProcessMsg);
    connect(m_usbBootMkII, &cBootloaderMKII::MsgSent, this, &MainWindow::FwMessageWritten);
    connect(m_usbBootMkII, &cBootloaderMKII::MsgSent, this,
            [this](uint cmd) { RestartMessageWritten(m_usbBootMkII, cmd); });
    m_usbBootMkII->setPollUsbEnabled(true);

    // mkII application link.
    m_usbAppMkII = new cApplication;
    m_usbAppMkII->setPID(3);
    wireApplication(m_usbAppMkII);
    m_usbAppMkII->setPollUsbEnabled(true);

    // mkII updater.
    m_fwUpdater = new cFwUpdater;
    connect(m_fwUpdater, &cFwUpdater::setProgressBar, ui->progressBarFirmwareUpdate, &QProgressBar::setValue);
    connect(m_fwUpdater, &cFwUpdater::BootloaderInfo, ui->lineEditBlValue, &QLineEdit::setText);
    connect(m_fwUpdater, &cFwUpdater::ApplicationInfo, ui->lineEditAppValue, &QLineEdit::setText);
    connect(m_fwUpdater, &cFwUpdater::UpdateStarted, this, &MainWindow::UpdateStarted);
    connect(m_fwUpdater, &cFwUpdater::UpdateFinished, this, &MainWindow::UpdateFinished);
    // UpdateFinished reaches both the shared UpdateFinished handler and, after it, the mkII-only
    // MkIIUpdateEnded.
    connect(m_fwUpdater, &cFwUpdater::UpdateFinished, this, &MainWindow::MkIIUpdateEnded);
    // Each packet the updater produces is sent by SendUpdatePacket and then reported to
    // FwPacketSent, in that order.
    connect(m_fwUpdater, &cFwUpdater::SendFwPacket, this, &MainWindow::SendUpdatePacket);
    connect(m_fwUpdater, &cFwUpdater::SendFwPacket, this, &MainWindow::FwPacketSent);

    // Discovery dialog (a window of its own). It never keeps the program
    // running once the main window has closed.
    m_discovery = new UdpBroadcast;
    m_discovery->setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_discovery, &UdpBroadcast::SearchTimeOut, this, &MainWindow::DeviceSearchTimeOut);

    // TCP link.
    m_tcp = new cTcpClient;
    connect(m_tcp, &cTcpClient::IsConnected, this, &MainWindow::ConnectionChange);
    connect(m_tcp, &cTcpClient::IsDisConnected, this, &MainWindow::ConnectionChange);
    connect(m_tcp, &cTcpClient::MsgReceived, this, &MainWindow::ProcessMsg);
    connect(m_tcp, &cTcpClient::MsgSent, this, &MainWindow::FwMessageWritten);
    connect(m_tcp, &cTcpClient::MsgSent, this, &MainWindow::MessageWritten);
    connect(m_tcp, &cTcpClient::MsgSent, this, &MainWindow::RecordMessageWritten);
    // The TCP link gets the same four MsgSent handlers as the application links, plus its own
    // polling and saving ticks.
    connect(m_tcp, &cTcpClient::MsgSent, this, [this](uint cmd) { RestartMessageWritten(m_tcp, cmd); });
    connect(m_tcp, &cTcpClient::PollingInterval, this, &MainWindow::PollingTimerTcp);
    connect(m_tcp, &cTcpClient::SavingInterval, this, &MainWindow::SavingTimerTcp);
    connect(m_discovery, &UdpBroadcast::connectToServer, this, &MainWindow::connectToChosenUnit);
    connect(m_tcp, &cTcpClient::Error, this, &MainWindow::TcpLinkError);
    // After ConnectionChange; skipped when the window closed the link itself.
    connect(m_tcp, &cTcpClient::IsDisConnected, this, &MainWindow::TcpLinkDisconnected);
    connect(ui->lineEditIpAddress, &cTcpLineEdit::LostFocusEvent, this, &MainWindow::SetIpAddress);
    connect(ui->lineEditGatewayAddress, &cTcpLineEdit::LostFocusEvent, this, &MainWindow::SetGateway);
    connect(ui->lineEditSubnet, &cTcpLineEdit::LostFocusEvent, this, &MainWindow::SetSubnet);
    // Choosing the entry already shown (the only one of a one-unit list) connects too.
    connect(ui->comboBoxIpList, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::IpListActivated);

    // Discovery settings are given once, ending with polling enabled after its timeout signal is
    // already connected.
    m_discovery->setDeviceName(QStringLiteral("Orvik_mkII"));
    m_discovery->setSearchDelay(1000);
    m_discovery->setWifiInstalled(false);
    m_discovery->setLanInstalled(true);
    m_discovery->setPollEnabled(true);

    // No parent: the destructor stops and deletes it itself.
    m_resultTimer = new QTimer;
    connect(m_resultTimer, &QTimer::timeout, this, &MainWindow::HideDebugInformation);
    // The result label starts hidden; HideDebugInformation runs on each timer timeout.
    ui->labelResultText->hide();

    m_uiControls = new UIControls;

    // Controls are built, then disabled until a link connects; ConnectionChange is called once by
    // hand so the initial state matches the links' current state.
    InitControls();
    ControlsSetDisabled(true);
    ConnectionChange();

    setWindowTitle(QStringLiteral("Orvik ") + tr("configurator") + QStringLiteral(" - ") + m_versionMajor
                   + QStringLiteral(".") + m_versionMinor + QStringLiteral(" ") + tr("@") + QStringLiteral(" ")
                   + m_versionDate);
    showMaximized();
}

MainWindow::~MainWindow()
{
    // Written first, while ui and every link still exist.
    WriteIniFile();
    // The form's widgets are hidden after this body, when the edit gate is gone.
    delete m_editEndWatcher;
    m_editEndWatcher = nullptr;

    // No link, timer or dialog may reach the window, or one another, while
    // the objects are deleted below (a connected TCP link reports its
    // disconnection from its destructor).
    for (QObject *o : std::initializer_list<QObject *>{m_bootloader, m_usbApp, m_usbBootMkII, m_usbAppMkII,
                                                        m_fwUpdater, m_discovery, m_tcp, m_resultTimer})
        o->disconnect();
    // The no-argument disconnect() above drops every connection each object sends, to the window
    // and to one another; the timer is also stopped so it fires no more.
    m_resultTimer->stop();
    // Nor may the form's widgets, which are deleted after this body (a spin
    // box losing the focus reports its value).
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);

    delete ui;
    // Set to null because showRecordsAgain returns early when ui is null.
    ui = nullptr;
    delete m_bootloader;
    delete m_usbApp;
    delete m_uiControls;
    delete m_fwUpdater;
    delete m_usbBootMkII;
    delete m_usbAppMkII;
    delete m_tcp;
    delete m_discovery;
    delete m_resultTimer;
}

// Wires the form once, in this order: graph legend, per-display slider and spin-box pairs,
// equaliser bands and time-slot widgets found by object name, page buttons, and finally edit
// tracking, which needs the widgets found here.
void MainWindow::InitControls()
{
    // Legend boxes of the history graph.
    checkBoxST *const legend[] = {ui->checkBoxGraphDisplay1, ui->checkBoxGraphDisplay2, ui->checkBoxGraphDisplay3,
                                  ui->checkBoxGraphAvgAweighted, ui->checkBoxGraphAvgCweighted};
    QSoundPressureGraph *graph = ui->customPlot;
    // Connected before the boxes are checked below, so a box whose state changes there reports it
    // to the graph.
    connect(legend[0], &QCheckBox::stateChanged, graph, &QSoundPressureGraph::GraphDisplay1_Visible_Changed);
    connect(legend[1], &QCheckBox::stateChanged, graph, &QSoundPressureGraph::GraphDisplay2_Visible_Changed);
    connect(legend[2], &QCheckBox::stateChanged, graph, &QSoundPressureGraph::GraphDisplay3_Visible_Changed);
    connect(legend[3], &QCheckBox::stateChanged, graph, &QSoundPressureGraph::GraphAvgAweighted_Visible_Changed);
    connect(legend[4], &QCheckBox::stateChanged, graph, &QSoundPressureGraph::GraphAvgCweighted_Visible_Changed);
    static const char *const LegendStyles[] = {"QCheckBox {color:#bd0202}", "QCheckBox {color:#089e00}",
                                               "QCheckBox {color:#00089e}", "QCheckBox {color:#ffaaaa}",
                                               "QCheckBox {color:#bb00bb}"};
    for (int i = 0; i < 5; ++i) {
        legend[i]->setChecked(true);
        legend[i]->setStyleSheet(QLatin1String(LegendStyles[i]));
    }
    legend[0]->setLegendTitle(tr("Display 1"));
    legend[1]->setLegendTitle(tr("Display 2"));
    legend[2]->setLegendTitle(tr("Display 3"));
    legend[3]->setLegendTitle(tr("Average A-weighted"));
    legend[3]->setLegendType(tr("dB(A)"));
    legend[4]->setLegendTitle(tr("Average C-weighted"));
    legend[4]->setLegendType(tr("dB(C)"));
    // Only the three display curves take new legend types from the graph; the two averages keep
    // the fixed dB(A) and dB(C) types set above.
    connect(graph, &QSoundPressureGraph::Graph_1_NewLegendTitle, legend[0], &checkBoxST::NewLegendType);
    connect(graph, &QSoundPressureGraph::Graph_2_NewLegendTitle, legend[1], &checkBoxST::NewLegendType);
    connect(graph, &QSoundPressureGraph::Graph_3_NewLegendTitle, legend[2], &checkBoxST::NewLegendType);

    // Displays: option boxes and slider/spin-box pairs.
    const QString plus = QStringLiteral("+");
    const QString dB = QStringLiteral("dB");
    struct DisplayControls
    {
        QComboBox *response;
        QComboBox *weighting;
        QSlider *leqSlider;
        QSpinBox *leqSpin;
        QLabel *leqMax, *leqMin;
        ThresholdSlider *grYe;
        QSpinBox *grYeSpin;
        QLabel *grYeMax, *grYeMin;
        ThresholdSlider *yeRd;
        QSpinBox *yeRdSpin;
        QLabel *yeRdMax, *yeRdMin;
    };
    const DisplayControls displays[] = {
        {ui->comboBoxResponse_1, ui->comboFilter_1, ui->horizontalSliderLeq_1, ui->spinBoxLeq_1, ui->labelMaxLeq_1,
         ui->labelMinLeq_1, ui->horizontalSliderGrYe_1, ui->spinBoxGrYe_1, ui->labelMaxGrYe_1, ui->labelMinGrYe_1,
         ui->horizontalSliderYeRd_1, ui->spinBoxYeRd_1, ui->labelMaxYeRd_1, ui->labelMinYeRd_1},
        {ui->comboBoxResponse_2, ui->comboFilter_2, ui->horizontalSliderLeq_2, ui->spinBoxLeq_2, ui->labelMaxLeq_2,
         ui->labelMinLeq_2, ui->horizontalSliderGrYe_2, ui->spinBoxGrYe_2, ui->labelMaxGrYe_2, ui->labelMinGrYe_2,
         ui->horizontalSliderYeRd_2, ui->spinBoxYeRd_2, ui->labelMaxYeRd_2, ui->labelMinYeRd_2},
        {ui->comboBoxResponse_3, ui->comboFilter_3, ui->horizontalSliderLeq_3, ui->spinBoxLeq_3, ui->labelMaxLeq_3,
         ui->labelMinLeq_3, ui->horizontalSliderGrYe_3, ui->spinBoxGrYe_3, ui->labelMaxGrYe_3, ui->labelMinGrYe_3,
         ui->horizontalSliderYeRd_3, ui->spinBoxYeRd_3, ui->labelMaxYeRd_3, ui->labelMinYeRd_3},
    };
    // Bounds follow the max-label, min-label order: Leq 60 and 1 with a min suffix, green/yellow
    // 110 and 30 dB, yellow/red 130 and 70 dB, the thresholds with a plus prefix.
    for (const DisplayControls &d : displays) {
        m_uiControls->fillResponse(d.response);
        m_uiControls->fillWeighting(d.weighting);
        m_uiControls->setupSliderSpinBox(d.leqSlider, d.leqSpin, d.leqMax, d.leqMin, 60, 1, QString(), tr("min"));
        m_uiControls->setupThresholdSliderGrYe(d.grYe, d.grYeSpin, d.grYeMax, d.grYeMin, 110, 30, plus, dB);
        m_uiControls->setupThresholdSliderYeRd(d.yeRd, d.yeRdSpin, d.yeRdMax, d.yeRdMin, 130, 70, plus, dB);
    }
    // The fourth threshold pair has no response or weighting box and a lower bound of 50 for both
    // thresholds.
    m_uiControls->setupThresholdSliderGrYe(ui->horizontalSliderGrYe_4, ui->spinBoxGrYe_4, ui->labelMaxGrYe_4,
                                           ui->labelMinGrYe_4, 110, 50, plus, dB);
    m_uiControls->setupThresholdSliderYeRd(ui->horizontalSliderYeRd_4, ui->spinBoxYeRd_4, ui->labelMaxYeRd_4,
                                           ui->labelMinYeRd_4, 130, 50, plus, dB);

    m_uiControls->fillTheaterMode(ui->comboBoxTheaterMode);

    // Equaliser bands.
    for (int b = 0; b < 31; ++b) {
        // Thirty-one bands found as EqSlider_1..EqSlider_31 and labelEqValue_1..labelEqValue_31; a
        // renamed form widget gives null, which Q_ASSERT stops in debug builds.
        m_eqSlider[b] = findChild<clsEqSlider *>(QStringLiteral("EqSlider_%1").arg(b + 1));
        m_eqValue[b] = findChild<clsEqLabel *>(QStringLiteral("labelEqValue_%1").arg(b + 1));
        Q_ASSERT(m_eqSlider[b] && m_eqValue[b]);
        m_eqSlider[b]->setIndex(b);
        m_eqValue[b]->setIndex(b);
        // The label follows the slider's LevelChanged directly, while NewLevel goes to the window.
        connect(m_eqSlider[b], &clsEqSlider::LevelChanged, m_eqValue[b], &clsEqLabel::setEqValue);
        connect(m_eqSlider[b], &clsEqSlider::NewLevel, this, &MainWindow::on_EqSlider_NewLevel);
    }

    // Time slots.
    for (int day = 0; day < 7; ++day) {
        for (int display = 0; display < 3; ++display) {
            // Entries run day-major over three displays: e.g. day 2, display 1 gives entry 7 and
            // the object name spinBoxReduction_8; 21 boxes in all.
            const int entry = day * 3 + display;
            TimeSlotSpinBox *box = findChild<TimeSlotSpinBox *>(QStringLiteral("spinBoxReduction_%1").arg(entry + 1));
            Q_ASSERT(box);
            m_spinBoxReduction[entry] = box;
            box->setDay(uint8_t(day));
            box->setDisplayNr(uint8_t(display));
            connect(box, &TimeSlotSpinBox::MouseUpEvent, this, &MainWindow::TimeSlotCorrectionChanged);
        }
        // One time editor per day, found as timeEditor_1..timeEditor_7.
        TimeSlotTimeEdit *editor = findChild<TimeSlotTimeEdit *>(QStringLiteral("timeEditor_%1").arg(day + 1));
        Q_ASSERT(editor);
        m_timeEditor[day] = editor;
        editor->setDay(uint8_t(day));
        connect(editor, &TimeSlotTimeEdit::MouseUpEvent, this, &MainWindow::TimeSlotTimeStampChanged);
    }

    m_uiControls->fillTimeSlots(ui->comboBoxSelectTimeSlot);
    ui->comboBoxSelectTimeSlot->setCurrentIndex(0);
    m_uiControls->fillSanctionDisplay(ui->comboBoxSanction);
    ui->comboBoxSanction->setCurrentIndex(3);

    // Sanction time and sanction delay share the range 360 down to 1, in seconds.
    m_uiControls->setupSliderSpinBox(ui->horizontalSliderSanctionTime, ui->spinBoxSanctionTime,
                                     ui->labelMaxSanctionTime, ui->labelMinSanctionTime, 360, 1, QString(), tr("sec"));
    m_uiControls->setupSliderSpinBox(ui->horizontalSliderSanctionDelay, ui->spinBoxSanctionDelay,
                                     ui->labelMaxSanctionDelay, ui->labelMinSanctionDelay, 360, 1, QString(),
                                     tr("sec"));
    m_uiControls->fillEnabledDisabled(ui->comboBoxDST);
    // Microphone correction is the only range reaching below zero, 12 down to -12, with a plus
    // prefix and a dB suffix.
    m_uiControls->setupSliderSpinBox(ui->horizontalSliderMicrophoneCorrection, ui->spinBoxMicrophoneCorrection,
                                     ui->labelMaxMicrophoneCorrection, ui->labelMinMicrophoneCorrection, 12, -12, plus,
                                     dB);
    // Illumination runs from 100 down to 10 with a % suffix.
    m_uiControls->setupSliderSpinBox(ui->horizontalSliderDisplayIllumination, ui->spinBoxDisplayIllumination,
                                     ui->labelBrightnessMax, ui->labelBrightnessMin, 100, 10, QString(),
                                     QStringLiteral("%"));

    ShowPageMenu(3);
    ControlsSetDisabled(true);

    // Menu buttons and the configuration radio buttons.
    ui->pushButtonLive->setMenuIndex(1);
    // Menu and control indices select pages: e.g. Live opens menu page 1 with control page 0.
    ui->pushButtonLive->setControlIndex(0);
    ui->pushButtonConfiguration->setMenuIndex(0);
    ui->pushButtonInformation->setMenuIndex(2);
    ui->pushButtonInformation->setControlIndex(7);
    ui->pushButtonHistory->setMenuIndex(4);
    ui->pushButtonHistory->setControlIndex(4);
    for (PushbuttonMenu *b : {ui->pushButtonLive, ui->pushButtonConfiguration, ui->pushButtonInformation,
                              ui->pushButtonHistory}) {
        // Every menu button switches the menu page; all but the configuration button also switch
        // the control page by their control index.
        connect(b, &PushbuttonMenu::ShowMenuPage, this, &MainWindow::ShowPageMenu);
        if (b != ui->pushButtonConfiguration)
            connect(b, &PushbuttonMenu::ShowMenuControlPage, this, &MainWindow::ShowPageMenuControl);
    }
    ui->radioButtonDisplays->setControlIndex(1);
    ui->radioButtonSystem->setControlIndex(6);
    ui->radioButtonTimeSlots->setControlIndex(2);
    ui->radioButtonCircuitBreaker->setControlIndex(3);
    ui->radioButtonCalibration->setControlIndex(5);
    for (RadiobuttonMenu *r : {ui->radioButtonDisplays, ui->radioButtonSystem, ui->radioButtonTimeSlots,
                               ui->radioButtonCircuitBreaker, ui->radioButtonCalibration})
        connect(r, &RadiobuttonMenu::ShowMenuControlPage, this, &MainWindow::ShowPageMenuControl);
    // Called last, since it reads m_eqSlider, m_spinBoxReduction and m_timeEditor, which the loops
    // above fill.
    trackEditControls();

    // The current entry of every drop-down list is drawn bold.
    for (QComboBox *box : ui->stackedWidgetControls->findChildren<QComboBox *>())
        ComboBoxMark::install(box);
}

// Registers each editable control with m_edits under its group (ParamControls, SlotControls or
// NetControls) with a getter for its current value, and connects the signals that begin an edit;
// the shared EditEndWatcher reports the end. Paired spin boxes and sliders are tracked separately,
// with the slider naming its box.
void MainWindow::trackEditControls()
{
    // A change the window does not make itself is the user's: it starts an
    // edit that lasts until the control reports.
    auto beginsEdit = [this](QObject *control) {
        return [this, control] {
            // Read when the signal fires, not when it is connected, so values the window writes
            // while m_refreshing is set never begin an edit.
            if (!m_refreshing)
                m_edits.beginEdit(control);
        };
    };
    auto followSpinBox = [&](QAbstractSpinBox *box) {
        // Each cast is tried in turn; a box of neither type still gets the line-edit hook below.
        if (auto *spin = qobject_cast<QSpinBox *>(box))
            connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, beginsEdit(box));
        if (auto *time = qobject_cast<QTimeEdit *>(box))
            connect(time, &QTimeEdit::timeChanged, this, beginsEdit(box));
        // Typing that has not made a value yet (an emptied field).
        if (auto *text = box->findChild<QLineEdit *>())
            connect(text, &QLineEdit::textEdited, this, beginsEdit(box));
    };
    auto followSlider = [&](QAbstractSlider *slider) {
        connect(slider, &QAbstractSlider::valueChanged, this, beginsEdit(slider));
        // Pressing the slider begins the edit before its value moves.
        connect(slider, &QAbstractSlider::sliderPressed, this, beginsEdit(slider));
    };
    // A control that can no longer be edited ends its edit.
    auto *watcher = new EditEndWatcher(this, [this](QObject *control) { endEditOf(control); });
    // One watcher, parented to the window, serves every tracked control.
    m_editEndWatcher = watcher;
    auto pair = [&](QSpinBox *box, QAbstractSlider *slider) {
        m_edits.track(box, ParamControls, [box] { return QVariant(box->value()); });
        // The slider is tracked with its spin box as the last argument, which ties the pair
        // together in m_edits.
        m_edits.track(slider, ParamControls, [slider] { return QVariant(slider->value()); }, box);
        followSpinBox(box);
        followSlider(slider);
        box->installEventFilter(watcher);
        slider->installEventFilter(watcher);
    };
    pair(ui->spinBoxLeq_1, ui->horizontalSliderLeq_1);
    pair(ui->spinBoxLeq_2, ui->horizontalSliderLeq_2);
    pair(ui->spinBoxLeq_3, ui->horizontalSliderLeq_3);
    pair(ui->spinBoxGrYe_1, ui->horizontalSliderGrYe_1);
    pair(ui->spinBoxGrYe_2, ui->horizontalSliderGrYe_2);
    pair(ui->spinBoxGrYe_3, ui->horizontalSliderGrYe_3);
    pair(ui->spinBoxGrYe_4, ui->horizontalSliderGrYe_4);
    pair(ui->spinBoxYeRd_1, ui->horizontalSliderYeRd_1);
    pair(ui->spinBoxYeRd_2, ui->horizontalSliderYeRd_2);
    pair(ui->spinBoxYeRd_3, ui->horizontalSliderYeRd_3);
    pair(ui->spinBoxYeRd_4, ui->horizontalSliderYeRd_4);
    pair(ui->spinBoxDisplayIllumination, ui->horizontalSliderDisplayIllumination);
    pair(ui->spinBoxMicrophoneCorrection, ui->horizontalSliderMicrophoneCorrection);
    pair(ui->spinBoxSanctionDelay, ui->horizontalSliderSanctionDelay);
    pair(ui->spinBoxSanctionTime, ui->horizontalSliderSanctionTime);
    // Equaliser bands have no spin box and are tracked as ParamControls on their own.
    for (clsEqSlider *band : m_eqSlider) {
        m_edits.track(band, ParamControls, [band] { return QVariant(band->value()); });
        followSlider(band);
        band->installEventFilter(watcher);
    }
    // Time-slot boxes and time editors form the SlotControls group.
    for (TimeSlotSpinBox *box : m_spinBoxReduction) {
        m_edits.track(box, SlotControls, [box] { return QVariant(box->value()); });
        followSpinBox(box);
        box->installEventFilter(watcher);
    }
    for (TimeSlotTimeEdit *editor : m_timeEditor) {
        // A time editor's value for m_edits is its TimeStamp as a uint, not the shown time.
        m_edits.track(editor, SlotControls, [editor] { return QVariant(uint(editor->TimeStamp())); });
        followSpinBox(editor);
        editor->installEventFilter(watcher);
    }
    // Settled one by one, on the address each is given (showAddress).
    for (cTcpLineEdit *field : addressFields()) {
        // No getter: the settled value of an address field comes only from showAddress through
        // settleOn.
        m_edits.track(field, NetControls, {});
        connect(field, &QLineEdit::textEdited, this, beginsEdit(field));
        // A refused text is put back: the edit ends with nothing to send.
        connect(field, &cTcpLineEdit::Refused, this, [this, field] { endEditOf(field); });
        field->installEventFilter(watcher);
    }
}

void MainWindow::endEditOf(QObject *control)
{
    // Only an edit that m_edits reports as ended leads to a redraw, and that redraw is deferred.
    if (m_edits.endEdit(control))
        showRecordsSoon();
}

void MainWindow::showRecordsSoon()
{
    // Coalesces: e.g. a page switch that disables twenty tracked controls queues one
    // showRecordsAgain, not twenty.
    if (m_showRecordsPending)
        return;
    m_showRecordsPending = true;
    QTimer::singleShot(0, this, &MainWindow::showRecordsAgain);
}

void MainWindow::showRecordsAgain()
{
    // Cleared before the redraw so a call made during it can queue a new one.
    m_showRecordsPending = false;
    // Returns when ui is gone or m_closing is set, so a call queued before teardown draws nothing.
    if (!ui || m_closing)
        return;
    // Only pages already shown are redrawn; showNetwork gets false.
    if (m_paramShown)
        showParameters();
    if (m_netShown)
        showNetwork(false);
}

// Runs rewrite, such as a suffix change, without losing what the user is typing. For each box
// being edited it saves the bare number and the cursor; after rewrite it rebuilds the text with
// the box's new prefix and suffix and puts the cursor back within the number.
void MainWindow::keepTyping(const QList<QAbstractSpinBox *> &boxes, const std::function<void()> &rewrite)
{
    struct Typed
    {
        QAbstractSpinBox *box;
        QLineEdit *edit;
        QString number; // the text without prefix and suffix
        int cursor;     // within `number`
    };
    auto affixes = [](const QAbstractSpinBox *box) {
        const auto *spin = qobject_cast<const QSpinBox *>(box);
        return spin ? qMakePair(spin->prefix(), spin->suffix()) : qMakePair(QString(), QString());
    };
    QVector<Typed> typed;
    for (QAbstractSpinBox *box : boxes) {
        QLineEdit *edit = box ? box->findChild<QLineEdit *>() : nullptr;
        // Boxes without a line edit, or not being edited, are left to rewrite alone.
        if (!edit || !userIsEditing(box))
            continue;
        const auto a = affixes(box);
        QString number = edit->text();
        if (number.startsWith(a.first))
            number.remove(0, a.first.size());
        if (!a.second.isEmpty() && number.endsWith(a.second))
            number.chop(a.second.size());
        // The cursor is made relative to the number: e.g. text +12dB with prefix + and cursor 2
        // stores number 12 and cursor 1.
        typed.append({box, edit, number, edit->cursorPosition() - a.first.size()});
    }
    rewrite();
    for (const Typed &t : typed) {
        const auto a = affixes(t.box);
        const QString text = a.first + t.number + a.second;
        // Set only when different, so an unchanged text is not written again.
        if (t.edit->text() != text)
            t.edit->setText(text);
        // A cursor that was inside the old prefix is negative and clamps to the number's start;
        // one past the number clamps to its end.
        t.edit->setCursorPosition(a.first.size() + qBound(0, t.cursor, t.number.size()));
    }
}

void MainWindow::setSuffixKeepingTyping(QSpinBox *box, const QString &suffix)
{
    if (box->suffix() == suffix)
        return;
    // suffix is captured by reference, which holds because keepTyping runs rewrite before
    // returning.
    keepTyping({box}, [box, &suffix] { box->setSuffix(suffix); });
}

QString MainWindow::leqUnit(int display) const
{
    // Until parameters are shown every display reads min; afterwards only ResponseLeqMinutes gives
    // min and every other response gives sec.
    if (!m_paramShown)
        return tr("min");
    return m_records.param.working.displays[display].response == ResponseLeqMinutes ? tr("min") : tr("sec");
}

bool MainWindow::holdsWholeValue(const QWidget *control)
{
    // Every dot group must be non-blank before IsValidIpText is asked: e.g. 10.0..1 fails on its
    // empty third group.
    if (const auto *field = qobject_cast<const cTcpLineEdit *>(control)) {
        const QStringList groups = field->text().split(QLatin1Char('.'));
        for (const QString &g : groups) {
            if (g.trimmed().isEmpty())
                return false;
        }
        return cTcpLineEdit::IsValidIpText(field->text());
    }
    // Spin boxes count as whole when their validator accepts the text; any other control always
    // does.
    if (const auto *box = qobject_cast<const QAbstractSpinBox *>(control))
        return box->hasAcceptableInput();
    return true;
}

// False while closing, so focus changes during teardown never count as a pause.
bool MainWindow::focusLostForAWhile(const QWidget *field) const
{
    // The window keeps the field as its focus widget while another window
    // has the focus, and the application keeps it while a popup is open;
    // leaving it for another control (or closing the window) does neither.
    return !m_closing && field->window()->focusWidget() == field
           && (!field->hasFocus() || QApplication::activePopupWidget());
}

bool MainWindow::userEdit(const QVariant &value)
{
    // Uses sender(), so it must be called from a slot connected to the control; an accepted edit
    // marks all three records.
    if (m_refreshing || !m_edits.isEdit(sender(), value))
        return false;
    noteHeldEdits();
    return true;
}

bool MainWindow::userChange()
{
    // Only the refresh flag is checked; m_edits is not asked.
    if (m_refreshing)
        return false;
    noteHeldEdits();
    return true;
}

void MainWindow::noteHeldEdits()
{
    // All three records are noted, whichever page the change came from.
    m_records.param.noteEdits();
    m_records.info.noteEdits();
    m_records.net.noteEdits();
}

QVector<cTcpLineEdit *> MainWindow::addressFields() const
{
    // The same four fields in the same order on each call; trackEditControls tracks exactly these.
    return {ui->lineEditIpAddress, ui->lineEditGatewayAddress, ui->lineEditSubnet, ui->lineEditDNS};
}

void MainWindow::showAddress(cTcpLineEdit *field, const QString &address)
{
    // In this case the address passed in is neither stored nor shown.
    if (userIsEditing(field)) {
        // Left as the user typed it; its report is an edit.
        m_edits.settleOn(field, QVariant());
        return;
    }
    // An empty address, or one the field cannot show, shows as zeros: the
    // field never keeps an earlier unit's address or a user's text the unit
    // did not take. What it then reports stands for the unit's value.
    const QString shown = cTcpLineEdit::IsValidIpText(address) ? address : QStringLiteral("0.0.0.0");
    field->SetIpText(shown);
    // Settled after SetIpText, on the field's own output for the text now shown.
    m_edits.settleOn(field, field->Tcp232Output(shown));
}

void MainWindow::setInstallerDetails(const InstallerDetails &details)
{
    // Stored before writing, so writeInstallerDetails reads only m_installerDetails and can be
    // called again later.
    m_installerDetails = details;
    writeInstallerDetails();
}

void MainWindow::writeInstallerDetails()
{
    const InstallerDetails &d = m_installerDetails;
    QSoundPressureGraph *graph = ui->customPlot;
    // Until details are set the information page keeps the form's placeholders.
    const bool any = !(d.company.isEmpty() && d.contact.isEmpty() && d.address.isEmpty() && d.zipcode.isEmpty()
                       && d.town.isEmpty() && d.country.isEmpty() && d.phone.isEmpty() && d.fax.isEmpty()
                       && d.email.isEmpty() && d.website.isEmpty() && d.remark.isEmpty()
                       && d.installationDate.isEmpty());
    if (!any)
        return;
    ui->labelInstallerNameValue->setText(d.company);
    graph->setCompany(d.company);
    ui->labelStreetValue->setText(d.address);
    graph->setAddress(d.address);
    ui->labelPlaceValue->setText(d.town);
    graph->setTown(d.town);
    ui->labelCountryValue->setText(d.country);
    graph->setCountry(d.country);
    ui->labelZipCodeValue->setText(d.zipcode);
    graph->setZipcode(d.zipcode);
    ui->labelEmailValue->setText(d.email);
    graph->setEmail(d.email);
    ui->labelWebsiteValue->setText(d.website);
    graph->setWebsite(d.website);
    ui->labelFaxValue->setText(d.fax);
    graph->setFax(d.fax);
    ui->labelPhoneValue->setText(d.phone);
    graph->setPhone(d.phone);
    // Remark goes only to its label, while contact and installation date go only to the graph.
    ui->labelRemarkValue->setText(d.remark);
    graph->setContact(d.contact);
    graph->setInstallationDate(d.installationDate);
}

