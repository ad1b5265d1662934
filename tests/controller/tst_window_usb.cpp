// The whole window against the unit emulator behind the USB stand-in, for
// the first generation and the mkII.

#include "controller/mainwindow.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/thresholdslider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace windowtest;


class TestWindowUsb : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    int m_id = -1;

    // The emulator behind the current device, used to prepare replies and to read what the unit
    // holds or received.
    emu::UnitEmulator *unit() const { return hidstub::emulator(m_id); }
    QVector<emu::Message> delivered() const { return hidstub::deliveredMessages(m_id); }
    QString statusText() const { return widget<QLabel>(m_window.get(), "labelConnectText")->text(); }

    // Adds a unit of the given generation and opens a window on it; returns once the parameter
    // record is in and the microphone serial number has been asked for exactly once.
    void connectUnit(emu::UnitKind kind)
    {
        m_id = hidstub::addDevice(kind);
        // A null QByteArray makes writeIni remove the file and write nothing, so the window starts
        // without saved settings.
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // LongWait (20 s) leaves room for a slow sanitizer build; the loop returns as soon as the
        // condition holds.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetMicSerialNumber) == 1, LongWait);
    }

    // Stands for the end of a drag on a threshold slider: the value is set first and the
    // left-button release follows, after which the tests expect a SetParameters message.
    void releaseThreshold(const char *name, int value)
    {
        auto *s = widget<ThresholdSlider>(m_window.get(), name);
        s->setValue(value);
        QTest::mouseRelease(s, Qt::LeftButton);
    }

private slots:
    // Runs once before all tests: from here on every log message goes into logLines(), and the
    // temporary directory for the INI file must exist.
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
    }

    // Clears the captured log so that logged() sees only the lines of the current test.
    void init() { logLines().clear(); }

    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        m_id = -1;
    }

    // The requests column is a requestSequence string: the hex codes the unit received, in order,
    // with the periodic clock and live-value requests left out. datePicker tells whether the date
    // editor or the log combo box is the one shown.
    void connectsEachGeneration_data()
    {
        QTest::addColumn<emu::UnitKind>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("datePicker");
        QTest::newRow("first generation") << emu::UnitKind::FirstGenApplication
                                          << "Orvik: connected [USB - Application]" << "14 17 f2 f1 32 35 51 33" << true;
        QTest::newRow("mkII") << emu::UnitKind::MkIIApplication << "Orvik mkII: connected [USB - Application]"
                              << "14 17 f2 f1 b5 b6 b4 fd 46 32 35" << false;
    }
    void connectsEachGeneration()
    {
        QFETCH(emu::UnitKind, kind);
        QFETCH(QString, status);
        QFETCH(QString, requests);
        QFETCH(bool, datePicker);
        connectUnit(kind);
        QCOMPARE(statusText(), status);
        QTRY_COMPARE_WITH_TIMEOUT(requestSequence(delivered()), requests, LongWait);
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QCOMPARE(!widget<QDateEdit>(m_window.get(), "dateEditSampleDate")->isHidden(), datePicker);
        QCOMPARE(!widget<QComboBox>(m_window.get(), "comboBoxLogData")->isHidden(), !datePicker);
        // The window's working parameter record must match the emulator's record byte for byte
        // over its first 360 bytes, so the read has filled it completely.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&m_window->records().param.working), 360),
                 unit()->parameters());
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxYeRd_2")->value(), 100);
        // Nothing is written back after the read.
        QVERIFY(waitForTicks([this] { return delivered(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 0);
        QCOMPARE(countOf(delivered(), emu::code::SetInformation), 0);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
    }

    // Builds its window without connectUnit, because a bootloader unit never delivers a parameter
    // record to wait for.
    void mkIIBootloader()
    {
        m_id = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik mkII: connected [USB - Bootloader]"), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(requestSequence(delivered()), QStringLiteral("f2 f1 b5 b6 b4 fd 46"), LongWait);
        // In the bootloader the display settings stay disabled, while firmware and network remain
        // usable.
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxFirmware")->isEnabled());
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxNetwork")->isEnabled());
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSerialNumber")->text(), QStringLiteral("Bootloader"));
        auto *top = widget<QLCDNumber>(m_window.get(), "lcdNumberTopDisplay");
        // The top display is coloured red while a bootloader is connected; after unplugging it
        // goes back to black.
        QCOMPARE(top->styleSheet(), QStringLiteral("color:red;"));
        // Its network record is read as an mkII record.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditDnsName")->text(), QStringLiteral("Orvik_mkII-1"));
        // Unplugged: disconnected, and the blanking without a bootloader clears the E3.
        hidstub::unplug(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik disconnected"), LongWait);
        QCOMPARE(top->styleSheet(), QStringLiteral("color:black;"));
    }

    // A first-generation unit is never asked for its network record, but an unsolicited reply is
    // still shown.
    void firstGenerationNetworkIsShownOnly()
    {
        connectUnit(emu::UnitKind::FirstGenApplication);
        // Not asked on connection: the reply is shown when it comes.
        QCOMPARE(countOf(delivered(), emu::code::GetEthParameters), 0);
        // pushMessage delivers the emulator's own network record to the window as if the unit had
        // sent it.
        hidstub::pushMessage(m_id, emu::code::GetEthParameters, unit()->ethParameters());
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLineEdit>(m_window.get(), "lineEditIpAddress")->text(),
                                  QStringLiteral("192.168.001.021"), LongWait);
        // Shown only: the network record does not count as received, and the network group stays
        // disabled.
        QVERIFY(!m_window->records().net.received());
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxNetwork")->isEnabled());
        // A 112-byte record from a first-generation unit is refused.
        hidstub::pushMessage(m_id, emu::code::GetEthParameters, QByteArray(112, '\0'));
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(QStringLiteral("ProcessMsg-> CmdGetEthParameters: invalid length received: 112")), LongWait);
    }

    // polled tells whether the window asks for live values on page 0 for that generation.
    void livePolling_data()
    {
        QTest::addColumn<emu::UnitKind>("kind");
        QTest::addColumn<bool>("polled");
        QTest::newRow("first generation") << emu::UnitKind::FirstGenApplication << false;
        QTest::newRow("mkII") << emu::UnitKind::MkIIApplication << true;
    }
    void livePolling()
    {
        QFETCH(emu::UnitKind, kind);
        QFETCH(bool, polled);
        connectUnit(kind);
        // Page 0 is the page on which an mkII unit's live values are polled.
        m_window->ShowPageMenuControl(0);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        // Waits until 5 polls have arrived (0 for a first-generation unit) and at least one second
        // has passed, and returns the count with the elapsed time.
        const PollCount n = countPolls([this] { return countOf(delivered(), emu::code::GetLiveValues); }, polled ? 5 : 0);
        if (polled)
            QVERIFY2(n.count >= 5 && n.count * 1000 <= 12 * n.ms, qPrintable(n.text()));
        else
            QCOMPARE(n.count, 0);
        // Page 2 stops the polling; the count is taken only after a clock tick, so polls already
        // in flight are included before checking that none follow.
        m_window->ShowPageMenuControl(2);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        const int off = countOf(delivered(), emu::code::GetLiveValues);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        QTest::qWait(200);
        QCOMPARE(countOf(delivered(), emu::code::GetLiveValues), off);
    }

    // A first-generation unit in live mode sends its values by itself.
    void firstGenerationLiveValuesAreShown()
    {
        // Sets the error flag and an error code in the emulator's live record, then has the unit
        // send it unasked, as it does in live mode.
        connectUnit(emu::UnitKind::FirstGenApplication);
        QByteArray live = unit()->liveValues();
        live[emu::live::ErrorFlag] = char(1);
        live[emu::live::ErrorCode] = char(12);
        unit()->setLiveValues(live);
        unit()->sendLiveValues();
        auto *lcd = widget<QLCDNumber>(m_window.get(), "lcdNumberTopDisplay");
        // An error in the live values turns the top display red; 2000 ms allows the push to
        // arrive.
        QTRY_COMPARE_WITH_TIMEOUT(lcd->styleSheet(), QStringLiteral("color:red;"), 2000);
        QCOMPARE(widget<QLabel>(m_window.get(), "labelTopDisplayFilter")->text(), QStringLiteral("dB"));
    }

    // One edit of each kind over USB: one set command, changed only where
    // the edit lands, then the read-back.
    void editSendsOneSetCommand_data() { addEditRows(); }
    // Runs each edit row on an mkII unit with the emulator's default record; clearing the
    // delivered messages first leaves only the edit's traffic.
    void editSendsOneSetCommand()
    {
        QFETCH(int, kind);
        QFETCH(QVector<int>, offsets);
        QFETCH(QByteArray, bytes);
        connectUnit(emu::UnitKind::MkIIApplication);
        const QByteArray before = unit()->parameters();
        hidstub::clearWritten(m_id);
        performEdit(m_window.get(), kind);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        const QByteArray sent = unit()->receivedWith(emu::code::SetParameters).last().payload;
        // Only the offsets listed in the row may differ from the record as it was before. For the
        // threshold-slider row that is offset 19, holding 0x50, the 80 the slider was set to.
        QCOMPARE(differingOffsets(before, sent), offsets);
        for (int i = 0; i < offsets.size(); ++i)
            QCOMPARE(sent.at(offsets.at(i)), bytes.at(i));
        // After clearing, the sequence must start with the set followed by its read-back.
        QTRY_VERIFY_WITH_TIMEOUT(requestSequence(delivered()).startsWith(QLatin1String("15 14")), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }));
        QTest::qWait(50);
        // After two more clock ticks there is still exactly one set, so the read-back causes no
        // second write.
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 1);
    }

    // A set or read-back that is never answered: the record is asked for
    // again after a few seconds; the edit made meanwhile is kept over it and
    // sent next, and edits flow on.
    void withheldReadBackRecovers()
    {
        // The emulator leaves the first GetParameters unanswered, so the read-back after the first
        // set never arrives.
        connectUnit(emu::UnitKind::MkIIApplication);
        hidstub::clearWritten(m_id);
        unit()->withholdReplies(emu::code::GetParameters, 1);
        releaseThreshold("horizontalSliderGrYe_1", 80);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::GetParameters), 1, LongWait);
        // Edits until the read-back are not sent.
        releaseThreshold("horizontalSliderGrYe_2", 70);
        QVERIFY(waitForTicks([this] { return delivered(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 1);
        // Asked again, answered this time.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::GetParameters), 2, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 2, LongWait);
        const QByteArray second = unit()->receivedWith(emu::code::SetParameters).last().payload;
        // Display d's green/yellow threshold sits at 16 + 8·d + 3: display 0 at 19, display 1 at
        // 27, display 2 at 35. The second set carries both the first edit (80) and the withheld
        // one (70).
        QCOMPARE(second.at(16 + 3), char(80));
        QCOMPARE(second.at(16 + 8 + 3), char(70));
        // A later edit goes out.
        releaseThreshold("horizontalSliderGrYe_3", 75);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 3, LongWait);
        QCOMPARE(unit()->receivedWith(emu::code::SetParameters).last().payload.at(16 + 16 + 3), char(75));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        // The read-back after the last set keeps 70 for display 1, both in the window and in the
        // unit.
        QCOMPARE(m_window->records().param.working.displays[1].thresholdGrYe, 70);
        QCOMPARE(unit()->parameters().at(16 + 8 + 3), char(70));
    }

    // The replies of the three factory-default commands and what follows them.
    void factoryDefaults_data()
    {
        // status -1 leaves the emulator's own status byte; sizeDelta changes the reply's length.
        // The logged lengths (1 + 1 = 2 and 1 − 1 = 0) show the usual reply is one byte long, and
        // an empty result means the result label stays hidden.
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("status");    // -1: the unit's own
        QTest::addColumn<int>("sizeDelta"); // of the unit's reply
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("result");
        QTest::newRow("parameters") << int(emu::code::FactoryParameters) << -1 << 0 << "16 14"
                                    << "ProcessMsg-> CmdFactoryParameters: succesfull restored"
                                    << "Default settings restored";
        QTest::newRow("information") << int(emu::code::FactoryInformation) << -1 << 0 << "19 46 17"
                                     << "ProcessMsg-> CmdFactoryInformation: succesfull restored"
                                     << "Default network conifguration restored";
        QTest::newRow("network") << int(emu::code::FactoryEthParameters) << -1 << 0 << "48 46"
                                 << "ProcessMsg-> CmdFactoryEthParameters: succesfull restored"
                                 << "Default network conifguration restored";
        // Refused: the record is read again all the same, and the user is told.
        QTest::newRow("parameters refused") << int(emu::code::FactoryParameters) << 2 << 0 << "16 14"
                                            << "ProcessMsg-> CmdFactoryParameters: error 2"
                                            << "Default settings not restored";
        QTest::newRow("information, 2 bytes") << int(emu::code::FactoryInformation) << -1 << 1 << "19"
                                              << "ProcessMsg-> CmdFactoryInformation: invalid length received: 2"
                                              << "";
        QTest::newRow("network, empty") << int(emu::code::FactoryEthParameters) << -1 << -1 << "48"
                                        << "ProcessMsg-> CmdFactoryEthParameters: invalid length received: 0" << "";
    }
    void factoryDefaults()
    {
        QFETCH(int, cmd);
        QFETCH(int, status);
        QFETCH(int, sizeDelta);
        QFETCH(QString, requests);
        QFETCH(QString, line);
        QFETCH(QString, result);
        connectUnit(emu::UnitKind::MkIIApplication);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        // Only a non-negative status overrides the emulator's reply for that command.
        if (status >= 0)
            unit()->setStatusReply(uint8_t(cmd), uint8_t(status));
        unit()->setReplySizeDelta(uint8_t(cmd), sizeDelta);
        hidstub::clearWritten(m_id);
        // What the factory-default button sends.
        m_window->StoreMsgInTxBuff(uint8_t(cmd), nullptr, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(logged(line), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(requestSequence(delivered()), requests, LongWait);
        // One more tick and 100 ms with the sequence unchanged prove that nothing follows the
        // expected requests.
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        QTest::qWait(100);
        QCOMPARE(requestSequence(delivered()), requests);
        auto *label = widget<QLabel>(m_window.get(), "labelResultText");
        QCOMPARE(!label->isHidden(), !result.isEmpty());
        if (!result.isEmpty())
            QCOMPARE(label->text(), result);
        // Nothing stale is written back over the unit's records.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received() && m_window->records().info.received()
                                     && m_window->records().net.received(),
                                 LongWait);
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 0);
        QCOMPARE(countOf(delivered(), emu::code::SetInformation), 0);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
    }

    // The green/yellow threshold stays below the yellow/red one whatever
    // the record, the defaults or the edits say.
    void thresholdsStayUncrossed()
    {
        // The defaults are 85 for green/yellow and 95 for yellow/red. Each slider's limit is one
        // step from the other's value: green/yellow may go up to 95 − 1 = 94, and yellow/red down
        // to 85 + 1 = 86.
        connectUnit(emu::UnitKind::MkIIApplication);
        auto *grYe = widget<ThresholdSlider>(m_window.get(), "horizontalSliderGrYe_1");
        auto *yeRd = widget<ThresholdSlider>(m_window.get(), "horizontalSliderYeRd_1");
        QCOMPARE(int(grYe->Limit()), 94);
        QCOMPARE(int(yeRd->Limit()), 86);
        // Dragging green/yellow past yellow/red stops below it.
        releaseThreshold("horizontalSliderGrYe_1", 100);
        // Dragged to 100, green/yellow stops at its limit of 94, and yellow/red's lower limit
        // becomes 94 + 1 = 95.
        QCOMPARE(grYe->value(), 94);
        QCOMPARE(int(yeRd->Limit()), 95);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QCOMPARE(m_window->records().param.working.displays[0].thresholdGrYe, 94);
        QVERIFY(m_window->records().param.working.displays[0].thresholdGrYe
                < m_window->records().param.working.displays[0].thresholdYeRd);
        // Yellow/red cannot be moved onto green/yellow either.
        releaseThreshold("horizontalSliderYeRd_1", 90);
        // Set to 90, yellow/red is held at its limit of 95, which is also its current value.
        QCOMPARE(yeRd->value(), 95);
        // Factory defaults bring the unit's thresholds back, still uncrossed.
        m_window->StoreMsgInTxBuff(emu::code::FactoryParameters, nullptr, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(widget<QSpinBox>(m_window.get(), "spinBoxGrYe_1")->value(), 85, LongWait);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxYeRd_1")->value(), 95);
        QCOMPARE(int(grYe->Limit()), 94);
        QCOMPARE(int(yeRd->Limit()), 86);
    }
};

// The generated main first moves the process into a network namespace of its own, before
// QApplication starts any threads, and exits with 1 if that fails.
WINDOWTEST_MAIN(TestWindowUsb)
#include "tst_window_usb.moc"
