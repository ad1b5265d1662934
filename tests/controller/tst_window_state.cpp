// Window state without a unit: options, INI file, language switching,
// navigation and the result message.

#include "controller/mainwindow.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "widgets/clseqlabel.h"
#include "widgets/clseqslider.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace windowtest;

namespace {

// The program's command line as the window reads it: argument 1 can be
// rewritten between windows.
char g_option[32] = "";

// Copies at most 31 characters, so longer options are cut short. The last byte of the
// zero-initialised buffer is never written and stays the terminator. strncpy pads the rest with
// zeros, so a short option such as "-cal" fully replaces a longer earlier one such as "--debug".
void setOption(const char *option)
{
    std::strncpy(g_option, option, sizeof g_option - 1);
}

} // namespace

// Each test writes an INI file into the temporary directory and then builds a fresh MainWindow
// from it. Most tests read the result through named child widgets and the captured log. cleanup
// destroys the window before the next test starts.
class TestWindowState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Destroying the window is what writes the INI file back. Tests that read the file reset this
    // pointer first.
    std::unique_ptr<MainWindow> m_window;

    // Looks up a QLabel child by object name and returns its current text.
    QString text(const char *name) const { return widget<QLabel>(m_window.get(), name)->text(); }

private slots:
    // Log capture is installed once for the whole run. writeIni needs the temporary directory, so
    // it is checked here.
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
    }

    // Clears the log so that logged() sees only this test's lines. Resets the option so that a
    // flag from an earlier data row does not reach the next window.
    void init()
    {
        logLines().clear();
        setOption("");
    }

    // The window is destroyed while any INI path override is still set. Its write on destruction
    // therefore goes to the path the test chose, and only afterwards is the override cleared.
    void cleanup()
    {
        m_window.reset();
        MainWindow::setIniPathOverride(QString());
    }

    // Only the exact spellings "-debug" and "-cal" switch anything on. "-Debug" and "--debug"
    // leave every debug widget hidden, so matching is exact and case-sensitive.
    void options_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("cal");
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("-debug") << "-debug" << true << false;
        QTest::newRow("-Debug") << "-Debug" << false << false;
        QTest::newRow("--debug") << "--debug" << false << false;
        QTest::newRow("-cal") << "-cal" << false << true;
    }
    // The option has to be in place before the window is constructed, because the window reads the
    // arguments while it builds itself.
    void options()
    {
        QFETCH(QString, option);
        QFETCH(bool, debug);
        QFETCH(bool, cal);
        // g_option is a plain char buffer, so the QString data row is narrowed to Latin-1 before
        // copying.
        setOption(option.toLatin1().constData());
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // Confirms that the application's argument list shows the rewritten buffer, since appArgs
        // points at g_option.
        QCOMPARE(QCoreApplication::arguments().value(1), option);
        // Each of these widgets is shown only with "-debug". The widget name is passed as the
        // failure message so that a failure points to the widget.
        for (const char *name : {"groupBoxLanguage", "pushButtonCmdDebug", "groupBox_2", "pushButtonDeleteSamples_2",
                                 "pushButtonDay1", "pushButtonDay2"})
            QVERIFY2(widget<QWidget>(m_window.get(), name)->isHidden() == !debug, name);
        // These three groups are shown only with "-cal", independently of the debug set.
        for (const char *name : {"groupBoxDeleteSamples", "groupBoxSerialNumber", "groupBoxPreAmp"})
            QVERIFY2(widget<QWidget>(m_window.get(), name)->isHidden() == !cal, name);
        // The equaliser group needs a first-generation unit on USB as well.
        QVERIFY(widget<QWidget>(m_window.get(), "groupBoxMicEq")->isHidden());
        // The first log lines are the arguments, the program first.
        QCOMPARE(logLines().value(0), QStringLiteral("\"%1\"").arg(QCoreApplication::arguments().value(0)));
    }

    // An empty INI file gives the disconnected defaults: the result label is hidden, the menu is
    // on page 3, and the display and graph groups are disabled.
    void construction()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Orvik configurator - 1.22 @ 08-05-2026"));
        QCOMPARE(text("labelConnectText"), QStringLiteral("Orvik disconnected"));
        QVERIFY(widget<QLabel>(m_window.get(), "labelResultText")->isHidden());
        QCOMPARE(widget<QStackedWidget>(m_window.get(), "stackedWidgetMenu")->currentIndex(), 3);
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxGraph")->isEnabled());
        // No list of units: the search runs and its button is offered.
        QVERIFY(widget<QComboBox>(m_window.get(), "comboBoxIpList")->isHidden());
        QVERIFY(!widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->isHidden());
        QVERIFY(logged(QStringLiteral("INI file: no list of device(s) in network found")));
        // The correction limits and the Leq maximum are filled in by code at construction, not
        // left at whatever text the form holds.
        QCOMPARE(text("labelMinMicrophoneCorrection"), QStringLiteral("-12dB"));
        QCOMPARE(text("labelMaxMicrophoneCorrection"), QStringLiteral("+12dB"));
        QCOMPARE(text("labelMaxLeq_1"), QStringLiteral("60min"));
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboBoxSanction")->currentIndex(), 3);
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboBoxSelectTimeSlot")->currentIndex(), 0);
        // The table has 11 languages, indices 0 to 10. storedIndexOutsideTheTable relies on this
        // count.
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboBoxLanguage")->count(), 11);
        // Nothing can be sent without a unit.
        m_window->StoreMsgInTxBuff(CmdGetParameters, nullptr, 0, true);
        // Sending with no unit is refused and logged rather than queued.
        QVERIFY(logged(QStringLiteral("StoreMsgInTxBuff-> no device connected")));
    }

    // The [Network] section uses QSettings' array layout: a size key plus 1-based "n\key" entries.
    // An entry without an ip key yields an empty string as the item's data.
    void knownUnits_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ips");
        QTest::newRow("two units") << QByteArray("[Network]\nsize=2\n1\\name=Hall\n1\\ip=192.0.2.20\n2\\name=Bar\n"
                                                 "2\\ip=192.0.2.21\n")
                                   << QStringList{"Hall", "Bar"} << QStringList{"192.0.2.20", "192.0.2.21"};
        QTest::newRow("entry without ip") << QByteArray("[Network]\nsize=1\n1\\name=Hall\n") << QStringList{"Hall"}
                                          << QStringList{""};
    }
    // Every INI entry becomes a list item: the name is the item text and the ip is the item data.
    // The first item is selected, the list replaces the search button, and the log reports the
    // count.
    void knownUnits()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, names);
        QFETCH(QStringList, ips);
        writeIni(m_dir, ini);
        m_window.reset(new MainWindow);
        auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");
        QCOMPARE(list->count(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(list->itemText(i), names.at(i));
            QCOMPARE(list->itemData(i).toString(), ips.at(i));
        }
        QCOMPARE(list->currentIndex(), 0);
        QVERIFY(!list->isHidden());
        QVERIFY(widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->isHidden());
        QVERIFY(logged(QStringLiteral("INI file:  %1  device(s) in networklist found").arg(names.size())));
    }

    // Only the language key is changed by the window. Keys it does not use, such as "other" and
    // the network list, survive the rewrite. Keys under [General] are read back as top-level keys,
    // as QSettings maps them.
    void iniKeepsOtherKeysAndStoresTheLanguage()
    {
        const QString path = writeIni(m_dir, "[General]\nlanguage=0\nother=1\n[Network]\nsize=1\n1\\name=A\n1\\ip=x\n");
        m_window.reset(new MainWindow);
        widget<QComboBox>(m_window.get(), "comboBoxLanguage")->setCurrentIndex(4);
        m_window.reset();
        QSettings s(path, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("language")).toInt(), 4);
        QCOMPARE(s.value(QStringLiteral("other")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("Network/1/ip")).toString(), QStringLiteral("x"));
    }

    // A regular file named "blocker" is created first, so the INI path "blocker/…" runs through a
    // file rather than a directory. The write on destruction cannot succeed and is logged.
    // filter() is used because the logged message continues with a reason.
    void unwritableIniIsLogged()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MainWindow::setIniPathOverride(m_dir.filePath(QStringLiteral("blocker/Orvik_configurator.ini")));
        m_window.reset(new MainWindow);
        m_window.reset();
        QVERIFY(!logLines().filter(QStringLiteral("WriteIniFile-> INI file not written:")).isEmpty());
    }

    // Index 11 is one past the last language (0 to 10). The combo box is left with no selection,
    // -1, the locale ends up as da_DK, and -1 is what gets stored back on destruction.
    void storedIndexOutsideTheTable()
    {
        const QString path = writeIni(m_dir, "[General]\nlanguage=11\n");
        m_window.reset(new MainWindow);
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboBoxLanguage")->currentIndex(), -1);
        QCOMPARE(QLocale().name(), QStringLiteral("da_DK"));
        m_window.reset();
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("language")).toInt(), -1);
        // QLocale::setDefault is process-wide, so it is restored here for the tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    // language=1 starts the window in Dutch. QTRY_COMPARE is used because the translated texts
    // appear only once events are processed. Switching to index 0 brings back the English texts.
    void startsInTheStoredLanguage()
    {
        writeIni(m_dir, "[General]\nlanguage=1\n");
        m_window.reset(new MainWindow);
        QTRY_COMPARE(widget<QPushButton>(m_window.get(), "pushButtonConfiguration")->text(),
                     QStringLiteral("Configuratie"));
        QCOMPARE(text("labelConnectText"), QStringLiteral("Orvik niet verbonden"));
        widget<QComboBox>(m_window.get(), "comboBoxLanguage")->setCurrentIndex(0);
        QTRY_COMPARE(widget<QPushButton>(m_window.get(), "pushButtonConfiguration")->text(),
                     QStringLiteral("Configuration"));
        // Restores the process-wide default locale that the language switch changed.
        QLocale::setDefault(QLocale::c());
    }

    // What the form's retranslation would put back is written again.
    void languageChangeKeepsWhatIsShown()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // A zeroed 360-byte parameter record. Only the bytes marked below differ from zero.
        QByteArray p(360, '\0');
        p[16 + 2] = char(255);      // display 1: Leq in minutes
        p[24 + 2] = char(254);      // display 2: Leq in seconds
        p[327 + 4] = char(15);      // band 5 at +3 dB
        // The record is fed in as if a unit had replied, so that the labels derived from it are
        // set by code before the language changes.
        m_window->ProcessMsg(CmdGetParameters, reinterpret_cast<uint8_t *>(p.data()), 360);
        m_window->ShowDebugInformation(QStringLiteral("Saved"));
        auto *eqLabel = widget<clsEqLabel>(m_window.get(), "labelEqValue_5");
        // Moving the slider updates the label. Its text is captured so it can be compared after
        // retranslation.
        widget<clsEqSlider>(m_window.get(), "EqSlider_5")->setValue(3);
        const QString eqText = eqLabel->text();

        // Index 1 is Dutch. The connection text is translated, while the result message, the
        // equaliser value and the Leq limits must keep what the code set.
        widget<QComboBox>(m_window.get(), "comboBoxLanguage")->setCurrentIndex(1);
        QTRY_COMPARE(widget<QPushButton>(m_window.get(), "pushButtonConfiguration")->text(),
                     QStringLiteral("Configuratie"));
        QCOMPARE(text("labelConnectText"), QStringLiteral("Orvik niet verbonden"));
        QCOMPARE(text("labelResultText"), QStringLiteral("Saved"));
        QCOMPARE(eqLabel->text(), eqText);
        QCOMPARE(text("labelMaxLeq_1"), QStringLiteral("60min"));
        // Display 2's byte 254 gives a seconds limit, in contrast to display 1's minutes. This
        // confirms that each display's unit survives separately.
        QCOMPARE(text("labelMaxLeq_2"), QStringLiteral("60sec"));
        QCOMPARE(text("labelMinYeRd_4"), QStringLiteral("+50dB"));
        QCOMPARE(text("labelMinSanctionTime"), QStringLiteral("1sec"));

        // A catalogue without messages: back to the source texts.
        widget<QComboBox>(m_window.get(), "comboBoxLanguage")->setCurrentIndex(2);
        // Index 2 has no translated messages, so the form's English texts return. The locale still
        // switches to de_DE.
        QTRY_COMPARE(widget<QPushButton>(m_window.get(), "pushButtonConfiguration")->text(),
                     QStringLiteral("Configuration"));
        QCOMPARE(text("labelConnectText"), QStringLiteral("Orvik disconnected"));
        QCOMPARE(text("labelResultText"), QStringLiteral("Saved"));
        QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));
        QLocale::setDefault(QLocale::c());
    }

    // With the circuit-breaker radio button checked, menu page 0 shows control page 3. Menu page 4
    // leaves the control page unchanged. The Live button moves the controls to page 0 and the menu
    // to page 1.
    void navigation()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        auto *controls = widget<QStackedWidget>(m_window.get(), "stackedWidgetControls");
        widget<QRadioButton>(m_window.get(), "radioButtonCircuitBreaker")->setChecked(true);
        m_window->ShowPageMenu(0);
        QCOMPARE(widget<QStackedWidget>(m_window.get(), "stackedWidgetMenu")->currentIndex(), 0);
        QCOMPARE(controls->currentIndex(), 3);
        m_window->ShowPageMenu(4);
        QCOMPARE(controls->currentIndex(), 3);
        widget<QPushButton>(m_window.get(), "pushButtonLive")->click();
        QCOMPARE(controls->currentIndex(), 0);
        QCOMPARE(widget<QStackedWidget>(m_window.get(), "stackedWidgetMenu")->currentIndex(), 1);
    }

    // The first message un-hides the label and a second one replaces its text.
    // HideDebugInformation hides the label again.
    void resultMessage()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        auto *label = widget<QLabel>(m_window.get(), "labelResultText");
        m_window->ShowDebugInformation(QStringLiteral("one"));
        QVERIFY(!label->isHidden());
        m_window->ShowDebugInformation(QStringLiteral("two"));
        QCOMPARE(label->text(), QStringLiteral("two"));
        m_window->HideDebugInformation();
        QVERIFY(label->isHidden());
    }
};

// If network isolation fails, the run stops with exit code 1 before any window exists.
int main(int argc, char **argv)
{
    // The window reads the program's arguments; the test runner gets its own.
    if (!windowtest::isolateNetwork())
        return 1;
    // QApplication keeps references to argc and argv for its whole lifetime, so they are static.
    // Argument 1 is the g_option buffer itself, which lets setOption change what the next window
    // reads. The test runner is given the real argc and argv instead.
    static char program[] = "tst_window_state";
    static char *appArgs[] = {program, g_option, nullptr};
    static int appArgc = 2;
    QApplication app(appArgc, appArgs);
    TestWindowState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_state.moc"
