/*
 * Qt Test suite that builds the uic-generated main window form on a bare QMainWindow and checks
 * it: page order in the stacks, unique object names, start values, layout fit, style sheets,
 * resource paths and translations. initTestCase installs a process-wide message handler that fills
 * capturedMessages with every Qt message. A test clears the store, exercises the form, then pulls
 * out the warnings it cares about with takeMessages. The by-name slot tests match MainWindow's on_
 * slots, and a fixed list of slot names, against the form's children using the rules
 * connectSlotsByName uses. The translation tests run external lupdate and lrelease on the .ui file
 * found through ORVIK_SOURCE_DIR and use readFormTexts to know which texts must change.
 */
#include "tests/controller/windowtest.h"
#include "controller/mainwindow.h"
#include "resources/orvikresources.h"
#include "ui_mainwindow.h"

#include <QtTest>

#include <QDirIterator>
#include <QMetaMethod>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTranslator>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Shared by captureMessage and the tests. It keeps growing with every message until a test clears
// it or takeMessages empties it.
QStringList capturedMessages;
// Handler that was in effect before initTestCase. captureMessage chains to it so normal output
// still appears, and cleanupTestCase puts it back.
QtMessageHandler previousHandler = nullptr;

// Records every message whatever its type, then forwards it unchanged to the earlier handler if
// there was one.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedMessages.append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Returns only the messages containing the given text, but clears the whole store, so messages
// that did not match are dropped too and the next check starts empty.
QStringList takeMessages(const QString &containing)
{
    QStringList found;
    for (const QString &m : qAsConst(capturedMessages))
        if (m.contains(containing))
            found.append(m);
    capturedMessages.clear();
    return found;
}

// Resolves a path relative to the source tree named by ORVIK_SOURCE_DIR. If the variable is unset,
// QDir of an empty path means the current directory.
QString sourcePath(const QString &relative)
{
    return QDir(qEnvironmentVariable("ORVIK_SOURCE_DIR")).filePath(relative);
}

// A string property of a widget as the form file gives it.
struct FormText {
    // Name of the nearest enclosing widget element, taken from its name attribute.
    QString object;
    QString property;
    QString text;
    // False when the string element carries notr="true", which marks it as not for translation.
    bool translatable;
};

// Streams the .ui XML while keeping two stacks: the names of the open elements and the names of
// the enclosing widgets. It collects only string elements that sit directly inside a property,
// which in turn sits directly inside a widget. Returns an empty vector if the file cannot be
// opened or the XML is malformed.
QVector<FormText> readFormTexts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVector<FormText> texts;
    QXmlStreamReader xml(&file);
    QStringList elements;
    QStringList widgets;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            if (name == QLatin1String("widget"))
                widgets.append(xml.attributes().value(QLatin1String("name")).toString());
            // Keeps the property name only when the property's parent is a widget. For example,
            // <widget><item><property name="text"><string> has an item as its parent, so property
            // is cleared and that combo item text is skipped. Layout properties are skipped the
            // same way.
            if (name == QLatin1String("property"))
                property = (!elements.isEmpty() && elements.last() == QLatin1String("widget"))
                        ? xml.attributes().value(QLatin1String("name")).toString()
                        : QString();
            // Requiring property as the immediate parent skips strings nested deeper. A non-empty
            // property already implies that the element stack is not empty.
            if (name == QLatin1String("string") && !property.isEmpty() && elements.last() == QLatin1String("property")) {
                const bool notr = xml.attributes().value(QLatin1String("notr")) == QLatin1String("true");
                // widgets cannot be empty here, because property is set only inside a widget.
                texts.append({widgets.last(), property, xml.readElementText(), !notr});
                continue; // readElementText consumed the end element
            }
            // The string element handled above is never pushed, which keeps the stack in step:
            // each element pushed here is popped by its own end element.
            elements.append(name);
        } else if (xml.isEndElement()) {
            // Pops the element that matches this end tag. A string end tag never arrives here,
            // because readElementText already consumed it.
            const QString name = elements.takeLast();
            if (name == QLatin1String("widget"))
                widgets.removeLast();
            // Closing a property forgets its name, so a later string under some other parent is
            // not credited to it.
            if (name == QLatin1String("property"))
                property.clear();
        }
    }
    // Partial results are thrown away when the XML is malformed.
    return xml.hasError() ? QVector<FormText>() : texts;
}

// The children connectSlotsByName would connect a slot to: objects whose name
// followed by '_' starts the slot name after "on_", with a signal of that
// name whose arguments the slot accepts.
QStringList matchingObjects(const QObject *root, const QString &signature)
{
    QStringList found;
    const QList<QObject *> children = root->findChildren<QObject *>();
    for (const QObject *child : children) {
        // Example: child pushButtonRtc and slot "on_pushButtonRtc_clicked()" give the prefix
        // "on_pushButtonRtc_", rest "clicked()" and signal name "clicked".
        const QString prefix = QStringLiteral("on_") + child->objectName() + QLatin1Char('_');
        // Unnamed children are skipped, since they would produce the prefix "on__". A shorter name
        // can also prefix-match: child pushButton against "on_pushButton_3_clicked()" leaves the
        // signal name "3_clicked", which no signal has, so that child is not counted.
        if (child->objectName().isEmpty() || !signature.startsWith(prefix))
            continue;
        const QString rest = signature.mid(prefix.size());
        // If rest has no '(' then indexOf returns -1, and left(-1) returns the whole string.
        const QString signalName = rest.left(rest.indexOf(QLatin1Char('(')));
        const QMetaObject *meta = child->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod signal = meta->method(i);
            if (signal.methodType() != QMetaMethod::Signal)
                continue;
            // Accepts either an exact signature match, or a signal with the same name whose
            // arguments the slot's arguments begin. checkConnectArgs lets a slot take fewer
            // arguments, so "clicked()" matches a clicked(bool) signal.
            if (QString::fromLatin1(signal.methodSignature()) == rest
                || (QString::fromLatin1(signal.name()) == signalName
                    && QMetaObject::checkConnectArgs(signal.methodSignature().constData(),
                                                     rest.toLatin1().constData()))) {
                // The break ends the search after the first fitting signal, so each child is
                // listed at most once even if several overloads fit.
                found.append(child->objectName());
                break;
            }
        }
    }
    return found;
}

// Slots the window's controller connects by name, by the page that owns them.
const char *const byNameSlots[] = {
    "on_comboFilter_1_currentIndexChanged(int)", "on_comboFilter_2_currentIndexChanged(int)",
    "on_comboFilter_3_currentIndexChanged(int)", "on_comboBoxResponse_1_currentIndexChanged(int)",
    "on_comboBoxResponse_2_currentIndexChanged(int)", "on_comboBoxResponse_3_currentIndexChanged(int)",
    "on_comboBoxTheaterMode_currentIndexChanged(int)",
    "on_horizontalSliderLeq_1_MouseUpEvent(int)", "on_horizontalSliderLeq_2_MouseUpEvent(int)",
    "on_horizontalSliderLeq_3_MouseUpEvent(int)", "on_spinBoxLeq_1_MouseUpEvent(int)",
    "on_spinBoxLeq_2_MouseUpEvent(int)", "on_spinBoxLeq_3_MouseUpEvent(int)",
    "on_spinBoxGrYe_1_MouseUpEvent(int)", "on_spinBoxGrYe_2_MouseUpEvent(int)",
    "on_spinBoxGrYe_3_MouseUpEvent(int)", "on_spinBoxGrYe_4_MouseUpEvent(int)",
    "on_spinBoxYeRd_1_MouseUpEvent(int)", "on_spinBoxYeRd_2_MouseUpEvent(int)",
    "on_spinBoxYeRd_3_MouseUpEvent(int)", "on_spinBoxYeRd_4_MouseUpEvent(int)",
    "on_horizontalSliderGrYe_1_MouseEventUp(int)", "on_horizontalSliderGrYe_2_MouseEventUp(int)",
    "on_horizontalSliderGrYe_3_MouseEventUp(int)", "on_horizontalSliderGrYe_4_MouseEventUp(int)",
    "on_horizontalSliderYeRd_1_MouseEventUp(int)", "on_horizontalSliderYeRd_2_MouseEventUp(int)",
    "on_horizontalSliderYeRd_3_MouseEventUp(int)", "on_horizontalSliderYeRd_4_MouseEventUp(int)",
    "on_horizontalSliderMicrophoneCorrection_MouseUpEvent(int)", "on_spinBoxMicrophoneCorrection_MouseUpEvent(int)",
    "on_horizontalSliderDisplayIllumination_MouseUpEvent(int)", "on_spinBoxDisplayIllumination_MouseUpEvent(int)",
    "on_checkBoxVuMeterLinked_stateChanged(int)", "on_checkBoxAutoAmbientLight_stateChanged(int)",
    "on_comboBoxSelectTimeSlot_currentIndexChanged(int)", "on_pushButtonDefaultTimeSlots_clicked()",
    "on_comboBoxDST_currentIndexChanged(int)", "on_pushButtonRtc_clicked()", "on_pushButtonDay1_clicked()",
    "on_pushButtonDay2_clicked()",
    "on_comboBoxSanction_currentIndexChanged(int)", "on_horizontalSliderSanctionDelay_MouseUpEvent(int)",
    "on_horizontalSliderSanctionTime_MouseUpEvent(int)", "on_spinBoxSanctionDelay_MouseUpEvent(int)",
    "on_spinBoxSanctionTime_MouseUpEvent(int)",
    "on_dateEditSampleDate_userDateChanged(QDate)", "on_comboBoxLogData_currentIndexChanged(int)",
    "on_pushButtonHistory_clicked()", "on_pushButtonPrintGraph_clicked()", "on_pushButtonExportGraph_clicked()",
    "on_pushButtonLedTest_clicked()", "on_pushButtonMicSensitivity_clicked()", "on_pushButtonPreAmp_clicked()",
    "on_pushButtonDeleteSamples_clicked()", "on_pushButtonSaveSerialNumberMic_clicked()",
    "on_pushButtonSaveSerialNumber_clicked()", "on_pushButtonServicePassword_clicked()",
    "on_lineEditSetSerialNumberMic_editingFinished()", "on_lineEditSetSerialNumber_editingFinished()",
    "on_lineEditService_editingFinished()",
    "on_pushButtonSaveSettings_clicked()", "on_pushButtonLoadSettings_clicked()",
    "on_pushButtonDefaultParameters_clicked()", "on_pushButtonReboot_clicked()",
    "on_pushButtonLoadHexFile_clicked()", "on_pushButtonUpdateFirmware_clicked()",
    "on_pushButtonSearchDevice_clicked()", "on_pushButtonDeleteSamples_2_clicked()",
    "on_pushButtonCmdDebug_clicked()", "on_checkBoxDHCP_stateChanged(int)",
    "on_comboBoxIpList_currentIndexChanged(int)",
    "on_pushButtonVelmoraWebsite_clicked()", "on_pushButton_clicked()", "on_pushButton_3_clicked()",
    "on_pushButton_4_clicked()",
};

// Slots of the window connected by hand although their name looks like a
// by-name slot (connectSlotsByName warns about them once).
const QStringList expectedUnmatched = {QStringLiteral("on_EqSlider_NewLevel")};

// A plain main window with only the form applied and no controller, so the tests see exactly what
// setupUi builds. ui only holds pointers to widgets that setupUi parents under window.
struct FormWindow {
    QMainWindow window;
    Ui_MainWindow ui;
    FormWindow() { ui.setupUi(&window); }
};

} // namespace

class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    // Resources are registered before any form is built, because the form's pixmaps and style
    // sheets refer to :/ paths. The capturing handler then stays installed for the whole run.
    void initTestCase()
    {
        OrvikInitResources();
        previousHandler = qInstallMessageHandler(captureMessage);
    }

    // Puts the earlier handler back so messages after the suite go where they went before.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    // Checks pages by index as well as by name. The start pages come from the form: menu index 4
    // is pageMenuHistory and controls index 2 is pageTimeSlots.
    void stacksHoldTheirPagesInOrder()
    {
        FormWindow f;
        const QStringList menuPages = {"pageMenuConfiguration", "pageMenuLive", "pageMenuInformation",
                                       "pageMenuHome", "pageMenuHistory"};
        const QStringList contentPages = {"pageLiveDisplay", "pageConfiguration", "pageTimeSlots",
                                          "pageCircuitBreaker", "pageHistory", "pageCalibration",
                                          "pageFirmware", "pageInformation", "page"};
        QCOMPARE(f.ui.stackedWidgetMenu->count(), menuPages.size());
        for (int i = 0; i < menuPages.size(); ++i)
            QCOMPARE(f.ui.stackedWidgetMenu->widget(i)->objectName(), menuPages.at(i));
        QCOMPARE(f.ui.stackedWidgetControls->count(), contentPages.size());
        for (int i = 0; i < contentPages.size(); ++i)
            QCOMPARE(f.ui.stackedWidgetControls->widget(i)->objectName(), contentPages.at(i));
        QCOMPARE(f.ui.stackedWidgetMenu->currentIndex(), 4);
        QCOMPARE(f.ui.stackedWidgetControls->currentIndex(), 2);

        QCOMPARE(f.window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(f.window.size(), QSize(1420, 1221));
        QCOMPARE(f.window.font().family(), QStringLiteral("Arial"));
        QCOMPARE(f.window.font().pointSize(), 10);
        QVERIFY(!f.window.windowIcon().isNull());
        QCOMPARE(f.window.centralWidget(), f.ui.centralwidget);
        QCOMPARE(f.window.statusBar(), f.ui.statusBar);
        QVERIFY(!f.ui.labelConnectState->isEnabled());
        QVERIFY(!f.ui.pushButtonLoadHexFile->isDefault());
        QVERIFY(!f.ui.pushButtonLoadHexFile->autoDefault());
        QVERIFY(f.ui.radioButtonDisplays->isChecked());
    }

    // Names starting with qt_ are skipped, as Qt uses them for the internal children it creates. A
    // name seen three times gives two entries in duplicates.
    void objectNamesAreUnique()
    {
        FormWindow f;
        QSet<QString> seen;
        QStringList duplicates;
        const QList<QObject *> objects = f.window.findChildren<QObject *>();
        for (const QObject *o : objects) {
            const QString name = o->objectName();
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            if (seen.contains(name))
                duplicates.append(name);
            seen.insert(name);
        }
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char(' '))));
        // The lower bound makes the test fail if only a few objects were built, so an empty form
        // cannot pass the uniqueness check.
        QVERIFY(seen.size() > 400);
    }

    // Every by-name slot the controller has, or will have, meets exactly one
    // object of the form with a signal it can take.
    void byNameSlotsMeetTheirSignals_data()
    {
        // Each row is a slot signature plus a flag saying whether it came from MainWindow's
        // meta-object or from the fixed byNameSlots list.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("ofWindow");
        const QMetaObject &meta = MainWindow::staticMetaObject;
        for (int i = 0; i < meta.methodCount(); ++i) {
            const QMetaMethod m = meta.method(i);
            // Takes every slot of the controller whose name starts with on_, and uses its
            // signature as the row tag.
            if (m.methodType() == QMetaMethod::Slot && m.name().startsWith("on_"))
                QTest::newRow(m.methodSignature().constData()) << QString::fromLatin1(m.methodSignature()) << true;
        }
        for (const char *slot : byNameSlots)
            QTest::newRow(slot) << QString::fromLatin1(slot) << false;
    }

    void byNameSlotsMeetTheirSignals()
    {
        QFETCH(QString, slot);
        QFETCH(bool, ofWindow);
        FormWindow f;
        if (ofWindow)
            QVERIFY(MainWindow::staticMetaObject.indexOfSlot(slot.toLatin1().constData()) >= 0);
        // The slot name without its argument list, for example "on_EqSlider_NewLevel", is what
        // expectedUnmatched holds.
        const QString name = slot.left(slot.indexOf(QLatin1Char('(')));
        const QStringList objects = matchingObjects(&f.window, slot);
        // A slot that is connected by hand must match no object at all; finding a match would make
        // connectSlotsByName connect it as well.
        if (expectedUnmatched.contains(name)) {
            QVERIFY(objects.isEmpty());
            return;
        }
        // Both no match and several matches fail. The message names every object that matched.
        QVERIFY2(objects.size() == 1, qPrintable(slot + QStringLiteral(" meets: ") + objects.join(QLatin1Char(' '))));
    }

    // Setting the form up on the real window warns about no by-name slot
    // except the equaliser slot that is connected by hand.
    void setupOnTheWindowWarnsOnlyAsExpected()
    {
        // Cleared so that only warnings produced while building the real window are counted.
        capturedMessages.clear();
        {
            // The override is set before the window exists. The inner scope destroys the window
            // before the warnings are read.
            MainWindow::setIniPathOverride(QDir::current().filePath(QStringLiteral("Orvik_configurator.ini")));
            MainWindow window;
            // If the controller did not apply the form itself, with no stackedWidgetControls child
            // as the sign, the test applies it. That way setupUi's connectSlotsByName still runs
            // on the real window and can warn.
            if (!window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"))) {
                Ui_MainWindow ui;
                ui.setupUi(&window);
            }
        }
        // connectSlotsByName reports a slot it cannot connect with a "No matching signal for
        // on_..." warning.
        const QStringList warnings = takeMessages(QStringLiteral("No matching signal"));
        QStringList unexpected;
        for (const QString &w : warnings) {
            // Captures the slot name up to its opening parenthesis. A warning without that shape
            // counts as unexpected.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("for (on_\\w+)\\(")).match(w);
            if (!m.hasMatch() || !expectedUnmatched.contains(m.captured(1)))
                unexpected.append(w);
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
        // and the expected one does come, once for each such slot the window has
        int expected = 0;
        const QMetaObject &meta = MainWindow::staticMetaObject;
        for (int i = 0; i < meta.methodCount(); ++i)
            if (meta.method(i).methodType() == QMetaMethod::Slot
                && expectedUnmatched.contains(QString::fromLatin1(meta.method(i).name())))
                ++expected;
        // No unexpected warning remains at this point, so this checks that each expected slot was
        // warned about exactly once.
        QCOMPARE(warnings.size(), expected);
    }

    // The window is shown and exposed so that polishing applies the style sheets. ensurePolished
    // forces each widget's sheet to be parsed, and stepping through every page polishes the hidden
    // ones too.
    void styleSheetsParse()
    {
        capturedMessages.clear();
        FormWindow f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        int sheets = 0;
        const QList<QWidget *> widgets = f.window.findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            w->ensurePolished();
            if (!w->styleSheet().isEmpty())
                ++sheets;
        }
        for (int i = 0; i < f.ui.stackedWidgetControls->count(); ++i) {
            f.ui.stackedWidgetControls->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < f.ui.stackedWidgetMenu->count(); ++i) {
            f.ui.stackedWidgetMenu->setCurrentIndex(i);
            QCoreApplication::processEvents();
        }
        // At least ten widgets carry their own sheet, so the parse check below is not passing on
        // empty sheets.
        QVERIFY(sheets >= 10);
        // Qt reports a style sheet it cannot read with a "Could not parse" warning.
        const QStringList failures = takeMessages(QStringLiteral("Could not parse"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // The sheets took effect: the header buttons are 8ex high, the live
        // read-outs are black and the connection text white.
        QCOMPARE(f.ui.pushButtonLive->sizeHint().height(), f.ui.pushButtonRtc->sizeHint().height());
        // The lower bound makes sure the button's height comes from the sheet and not only from
        // matching another button.
        QVERIFY(f.ui.pushButtonLive->sizeHint().height() > 40);
        QCOMPARE(f.ui.labelConnectText->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(f.ui.labelTopLeq->palette().color(QPalette::WindowText), QColor(Qt::black));
        // Disabled read-outs draw in dark grey.
        f.ui.stackedWidgetControls->setCurrentIndex(0);
        // Disabling the page disables its children, and processing events lets the disabled state
        // take effect before the Disabled palette group is read.
        f.ui.pageLiveDisplay->setEnabled(false);
        QCoreApplication::processEvents();
        for (QWidget *w : std::initializer_list<QWidget *>{f.ui.lcdNumberTopDisplay, f.ui.labelTopLeq,
                                                          f.ui.labelBottomRightDisplayFilter, f.ui.labelBottomLeftLeqMin})
            QCOMPARE(w->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(0x59, 0x59, 0x59));
    }

    // Gathers every resource path the form uses: url(...) in the sheets of all widgets, including
    // the window's own, plus <pixmap> and <normaloff> elements in the .ui source. Then it checks
    // that each path exists.
    void resourcePathsExist()
    {
        FormWindow f;
        QStringList paths;
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        QList<QWidget *> widgets = f.window.findChildren<QWidget *>();
        widgets.append(&f.window);
        for (const QWidget *w : qAsConst(widgets)) {
            QRegularExpressionMatchIterator it = url.globalMatch(w->styleSheet());
            while (it.hasNext())
                paths.append(it.next().captured(1).trimmed());
        }
        QFile form(sourcePath(QStringLiteral("forms/mainwindow.ui")));
        QVERIFY(form.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(form.readAll());
        QRegularExpressionMatchIterator it =
            QRegularExpression(QStringLiteral("<(?:pixmap|normaloff)>([^<]*)</")).globalMatch(xml);
        while (it.hasNext())
            paths.append(it.next().captured(1));
        // These four known paths must be among those found, so a scan that finds nothing cannot
        // pass.
        QVERIFY(paths.contains(QStringLiteral(":/images/subbullet.png")));
        QVERIFY(paths.contains(QStringLiteral(":/images/down-arrow.png")));
        QVERIFY(paths.contains(QStringLiteral(":/images/velmora-logo.png")));
        QVERIFY(paths.contains(QStringLiteral(":/images/title-bar.png")));
        for (const QString &path : qAsConst(paths))
            QVERIFY2(QFile::exists(path), qPrintable(path));
        // The labels' pixmaps loaded, which also confirms the resources from initTestCase are
        // reachable.
        QVERIFY(!f.ui.labelLogo->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!f.ui.labelBlueHeader->pixmap(Qt::ReturnByValue).isNull());
    }

    // lupdate the form, mark every translation, lrelease, retranslate: every
    // translatable text changes and no untranslated one does.
    void pseudoTranslationRoundTrip()
    {
        // Holds the generated .ts and .qm files; they are removed when the directory goes out of
        // scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ui = sourcePath(QStringLiteral("forms/mainwindow.ui"));
        const QString ts = dir.filePath(QStringLiteral("pseudo.ts"));
        const QString qm = dir.filePath(QStringLiteral("pseudo.qm"));
        // Runs the lupdate tool named by ORVIK_LUPDATE on the form only, without source locations,
        // and requires exit code 0.
        QCOMPARE(QProcess::execute(QStringLiteral(ORVIK_LUPDATE),
                                   {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                    ui, QStringLiteral("-ts"), ts}),
                 0);
        QFile file(ts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString content = QString::fromUtf8(file.readAll());
        file.close();
        // Matches each unfinished message: its source text, the whitespace after it and an empty
        // translation element. The lazy .*? together with DotMatchesEverything stops at the first
        // </source>, even across lines.
        const QRegularExpression message(QStringLiteral(
            "<source>(.*?)</source>(\\s*)<translation type=\"unfinished\">(?:</translation>)?"),
            QRegularExpression::DotMatchesEverythingOption);
        int marked = 0;
        QString out;
        int last = 0;
        QRegularExpressionMatchIterator it = message.globalMatch(content);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Copies the text between matches unchanged, so the rest of the .ts file survives.
            out += content.mid(last, m.capturedStart() - last);
            // Example: <source>Save</source> followed by an empty unfinished translation becomes
            // <source>Save</source><translation>[[Save]]</translation>, keeping the original
            // whitespace between them. The source text stays XML-escaped in both places.
            out += QStringLiteral("<source>%1</source>%2<translation>[[%1]]</translation>")
                       .arg(m.captured(1), m.captured(2));
            last = m.capturedEnd();
            ++marked;
        }
        // Copies whatever follows the last match.
        out += content.mid(last);
        // Many messages must have been marked, which shows the pattern fits lupdate's output.
        QVERIFY(marked > 150);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(out.toUtf8());
        file.close();
        // Compiles the marked catalogue with the tool named by ORVIK_LRELEASE; exit code 0 is
        // required.
        QCOMPARE(QProcess::execute(QStringLiteral(ORVIK_LRELEASE), {QStringLiteral("-silent"), ts,
                                                                     QStringLiteral("-qm"), qm}),
                 0);

        FormWindow f;
        QTranslator translator;
        QVERIFY(translator.load(qm));
        // The translator is installed only while retranslateUi runs, then removed, so it cannot
        // affect other tests.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        f.ui.retranslateUi(&f.window);
        QCoreApplication::removeTranslator(&translator);

        const QVector<FormText> texts = readFormTexts(ui);
        QSet<QString> translatable;
        int fixed = 0;
        QStringList wrong;
        for (const FormText &t : texts) {
            if (t.text.isEmpty())
                continue;
            // findChild searches only children, so a text that belongs to the window itself is
            // matched by the window's object name.
            const QObject *object = t.object == f.window.objectName()
                    ? static_cast<QObject *>(&f.window)
                    : f.window.findChild<QObject *>(t.object);
            if (!object) {
                wrong.append(t.object + QStringLiteral(": missing"));
                continue;
            }
            // Reads the property's current value through the Qt property system, using the name
            // the form file gives.
            const QString shown = object->property(t.property.toLatin1().constData()).toString();
            // A translatable text must now show as [[text]], and a notr text must show unchanged.
            const QString expected = t.translatable ? QStringLiteral("[[") + t.text + QStringLiteral("]]") : t.text;
            if (t.translatable)
                translatable.insert(t.text);
            else
                ++fixed;
            if (shown != expected)
                wrong.append(QStringLiteral("%1.%2: \"%3\"").arg(t.object, t.property, shown));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The number of distinct translatable texts must equal the number of marked messages, so
        // each one maps to exactly one catalogue entry.
        QCOMPARE(translatable.size(), marked);
        QVERIFY(fixed > 20);
        // The untranslated texts include the legends and the network fields.
        QCOMPARE(f.ui.checkBoxGraphAvgAweighted->text(), QStringLiteral("Average A-weigthed"));
        QCOMPARE(f.ui.lineEditIpAddress->text(), QStringLiteral("000.000.000.000"));
        QCOMPARE(f.ui.labelTopDisplayFilter->text(), QStringLiteral("dB"));
        // The same "dB" is notr on labelTopDisplayFilter, so it stays "dB", but translatable on
        // this label, so it shows "[[dB]]".
        QCOMPARE(f.ui.labelBottomLeftDisplayFilter->text(), QStringLiteral("[[dB]]"));
        // The date edit's display format is translatable, so it is marked too.
        QCOMPARE(f.ui.dateEditSampleDate->displayFormat(), QStringLiteral("[[dddd d MMMM yyyy]]"));
    }

    // The Dutch catalogue has an entry for every translatable text of the
    // form except those meant to show as written; switching to it shows Dutch.
    void dutchCoversTheForm()
    {
        QTranslator dutch;
        // Loads the compiled Dutch catalogue from the application resources.
        QVERIFY(dutch.load(QStringLiteral(":/translations/Orvik_language_dutch_NL.qm")));
        // Texts that must have no Dutch entry, so they show as written.
        const QSet<QString> asWritten = {
            "20", "25", "31.5", "40", "50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500",
            "630", "800", "1k", "1k25", "1k6", "2k", "2k5", "3k15", "4k", "5k", "6k3", "8k", "10k", "12k5", "16k",
            "20k", "0", "Remote access to", "PushButton", "Testknop om in bootloader te komen",
            "Clear Samples SPI Flash", "Debug"};
        QStringList missing;
        for (const FormText &t : readFormTexts(sourcePath(QStringLiteral("forms/mainwindow.ui")))) {
            if (!t.translatable || t.text.isEmpty())
                continue;
            // translate returns an empty string when the catalogue has no entry for this source
            // text in the MainWindow context.
            const QString nl = dutch.translate("MainWindow", t.text.toUtf8().constData());
            // Flags both cases at once: a normal text with no entry, and an as-written text that
            // has an entry.
            if (nl.isEmpty() != asWritten.contains(t.text))
                missing.append(t.text);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));

        FormWindow f;
        // Installed only while retranslating, as in the pseudo-translation test.
        QVERIFY(QCoreApplication::installTranslator(&dutch));
        f.ui.retranslateUi(&f.window);
        QCoreApplication::removeTranslator(&dutch);
        QCOMPARE(f.ui.pushButtonConfiguration->text(), QStringLiteral("Configuratie"));
        QCOMPARE(f.ui.radioButtonCircuitBreaker->text(), QStringLiteral("Circuit onderbreker"));
        QCOMPARE(f.ui.pushButtonSaveSettings->text(), QStringLiteral("Bewaar"));
        QCOMPARE(f.ui.groupBoxVuMeter->title(), QStringLiteral("VU-meter"));
        // "1k25" is in the as-written set, so it shows unchanged.
        QCOMPARE(f.ui.labelEqFreq_19->text(), QStringLiteral("1k25"));
        QCOMPARE(f.ui.dateEditSampleDate->displayFormat(), QStringLiteral("dddd d MMMM yyyy"));
        QVERIFY(!f.ui.labelLogo->pixmap(Qt::ReturnByValue).isNull());
    }

    // Retranslating puts the form's placeholders back where the controller
    // writes at run time, keeps the network fields and the pixmaps.
    void retranslationRestoresPlaceholders_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("afterRetranslation");
        // Each row is tagged with the object name. afterRetranslation is decoded as UTF-8.
        auto row = [](const char *object, const char *property, const char *written, const char *after) {
            QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(property)
                                  << QString::fromLatin1(written) << QString::fromUtf8(after);
        };
        row("labelConnectText", "text", "Orvik mkII 10.0.0.5", "Orvik ????");
        row("labelResultText", "text", "Saved", "Information");
        row("labelInstallerNameValue", "text", "Sound Ltd", "-");
        row("labelRemarkValue", "text", "hall 2", "-");
        row("labelEqValue_5", "text", "7", "0");
        row("labelEqValue_31", "text", "-12", "0");
        row("labelMaxSanctionTime", "text", "360sec", "s");
        row("labelMinYeRd_4", "text", "+50dB", "+40dB");
        row("labelMaxLeq_2", "text", "30min", "60min");
        row("labelBottomRightDisplayFilter", "text", "dB(A)", "dB");
        row("labelTopDisplayFilter", "text", "dB(C)", "dB(C)");
        row("checkBoxGraphDisplay2", "text", "Display 2 - dB(A)", "Display 2 - dB(A)");
        row("lineEditIpAddress", "text", "010.001.002.003", "010.001.002.003");
        row("lineEditMacAddress", "text", "00-11-22-33-44-55", "00-11-22-33-44-55");
        row("lineEditPort", "text", "20108", "20108");
        row("lineEditDnsName", "text", "orvik-hall", "orvik-hall");
        row("labelLogo", "text", "", "");
    }

    void retranslationRestoresPlaceholders()
    {
        QFETCH(QString, object);
        QFETCH(QString, property);
        QFETCH(QString, written);
        QFETCH(QString, afterRetranslation);
        FormWindow f;
        QObject *o = f.window.findChild<QObject *>(object);
        QVERIFY(o);
        // An empty written value leaves the property untouched; the labelLogo row then only checks
        // that the pixmaps survive. setProperty returns true only for a declared property.
        if (!written.isEmpty())
            QVERIFY(o->setProperty(property.toLatin1().constData(), written));
        // retranslateUi resets translatable texts to the form's values and leaves the others
        // alone. For example, labelMaxLeq_2 goes from "30min" back to "60min", while lineEditPort
        // keeps "20108".
        f.ui.retranslateUi(&f.window);
        QCOMPARE(o->property(property.toLatin1().constData()).toString(), afterRetranslation);
        QVERIFY(!f.ui.labelLogo->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!f.ui.labelBlueHeader->pixmap(Qt::ReturnByValue).isNull());
        // The connection state label has no text before or after retranslation.
        QVERIFY(f.ui.labelConnectState->text().isEmpty());
    }

    // Each content page fits the content stack's height with every group
    // shown: no group is squeezed below its minimum, clipped by its page (or
    // by the area the page scrolls) or laid over another.
    void contentPagesFitTheStack()
    {
        // Shown and exposed so that the layouts give real geometry to every page.
        FormWindow f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QStackedWidget *stack = f.ui.stackedWidgetControls;
        for (int i = 0; i < stack->count(); ++i) {
            QWidget *page = stack->widget(i);
            const QByteArray what = page->objectName().toLatin1();
            // The page's minimum size hint must fit within the stack's maximum height. The message
            // gives the height the page asks for.
            QVERIFY2(page->minimumSizeHint().height() <= stack->maximumHeight(),
                     qPrintable(QStringLiteral("%1 needs %2 px").arg(page->objectName()).arg(page->minimumSizeHint().height())));
            stack->setCurrentIndex(i);
            QCoreApplication::processEvents();
            // After switching and processing events, the current page fills the stack.
            QCOMPARE(page->size(), stack->size());
            QWidget *area = page;
            // When the page scrolls, positions are checked in the coordinates of the scrolled
            // content widget rather than the visible page.
            if (auto *scroll = page->findChild<QScrollArea *>())
                area = scroll->widget();
            const QList<QGroupBox *> groups = page->findChildren<QGroupBox *>();
            for (int a = 0; a < groups.size(); ++a) {
                QGroupBox *g = groups.at(a);
                const QByteArray name = what + '/' + g->objectName().toLatin1();
                QVERIFY2(g->isVisible(), name.constData());
                QVERIFY2(g->height() >= g->minimumSizeHint().height(), name.constData());
                QVERIFY2(g->width() >= g->minimumSizeHint().width(), name.constData());
                // Maps the group's origin into the area's coordinates. Groups nested at any depth
                // under the page are included.
                const QRect onPage(g->mapTo(area, QPoint(0, 0)), g->size());
                // Fails if any edge of the group lies outside the area.
                QVERIFY2(area->rect().contains(onPage), name.constData());
                // Each pair is checked once, because b starts after a.
                for (int b = a + 1; b < groups.size(); ++b) {
                    QGroupBox *h = groups.at(b);
                    // A nested group lies inside its parent group, so that pair is not treated as
                    // an overlap.
                    if (g->isAncestorOf(h) || h->isAncestorOf(g))
                        continue;
                    const QRect other(h->mapTo(area, QPoint(0, 0)), h->size());
                    QVERIFY2(!onPage.intersects(other), (name + " overlaps " + h->objectName().toLatin1()).constData());
                }
            }
        }
    }

    // Start values and ranges the form gives (the controller changes some
    // of them later).
    void formSettings_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const QString &object, const char *property, const QVariant &expected) {
            // The row tag is "object.property", for example "horizontalSliderGrYe_1.minimum".
            QTest::newRow(qPrintable(object + QLatin1Char('.') + QLatin1String(property)))
                << object << QString::fromLatin1(property) << expected;
        };
        // The four green-yellow and yellow-red slider sets share the same range and start value.
        for (int n = 1; n <= 4; ++n) {
            row(QStringLiteral("horizontalSliderGrYe_%1").arg(n), "minimum", 30);
            row(QStringLiteral("horizontalSliderGrYe_%1").arg(n), "maximum", 110);
            row(QStringLiteral("horizontalSliderGrYe_%1").arg(n), "value", 82);
            row(QStringLiteral("horizontalSliderYeRd_%1").arg(n), "minimum", 70);
            row(QStringLiteral("horizontalSliderYeRd_%1").arg(n), "maximum", 130);
            row(QStringLiteral("horizontalSliderYeRd_%1").arg(n), "value", 85);
            row(QStringLiteral("spinBoxGrYe_%1").arg(n), "suffix", QStringLiteral("dB"));
        }
        // The three filter combos start empty.
        for (int n = 1; n <= 3; ++n) {
            row(QStringLiteral("comboFilter_%1").arg(n), "count", 0);
            row(QStringLiteral("comboBoxResponse_%1").arg(n), "count", 0);
            row(QStringLiteral("spinBoxLeq_%1").arg(n), "suffix", QStringLiteral("min"));
        }
        for (const char *lcd : {"lcdNumberTopDisplay", "lcdNumberBottomLeftDisplay", "lcdNumberBottomRightDisplay"})
            row(QString::fromLatin1(lcd), "intValue", 188);
        for (const char *lcd : {"lcdDisplayTopLeq", "lcdDisplayBottomLeftLeq", "lcdDisplayBottomRightLeq"})
            row(QString::fromLatin1(lcd), "intValue", 88);
        row(QStringLiteral("progressBarVu"), "minimum", 50);
        row(QStringLiteral("progressBarVu"), "maximum", 130);
        row(QStringLiteral("progressBarVu"), "value", 130);
        row(QStringLiteral("progressBarVu"), "textVisible", false);
        row(QStringLiteral("horizontalSliderMicrophoneCorrection"), "value", 82);
        row(QStringLiteral("horizontalSliderDisplayIllumination"), "maximum", 100);
        row(QStringLiteral("spinBoxDisplayIllumination"), "minimum", 10);
        row(QStringLiteral("spinBoxDisplayIllumination"), "maximum", 100);
        row(QStringLiteral("comboBoxTheaterMode"), "count", 0);
        row(QStringLiteral("checkBoxVuMeterLinked"), "checked", false);
        row(QStringLiteral("horizontalSliderSanctionDelay"), "minimum", 30);
        row(QStringLiteral("horizontalSliderSanctionDelay"), "maximum", 110);
        row(QStringLiteral("horizontalSliderSanctionTime"), "value", 82);
        row(QStringLiteral("lineEditSanctionLevel"), "readOnly", true);
        row(QStringLiteral("lineEditSanctionLevel"), "text", QString());
        row(QStringLiteral("comboBoxSanction"), "count", 0);
        row(QStringLiteral("comboBoxSelectTimeSlot"), "count", 0);
        row(QStringLiteral("comboBoxDST"), "count", 0);
        row(QStringLiteral("lineEditDateValue"), "text", QString());
        row(QStringLiteral("lineEditTimeValue"), "readOnly", true);
        row(QStringLiteral("timeEditor_1"), "maximumTime", QTime(23, 59, 59));
        row(QStringLiteral("timeEditor_4"), "wrapping", true);
        row(QStringLiteral("timeEditor_7"), "currentSectionIndex", 1);
        row(QStringLiteral("lineEditSetSerialNumberMic"), "maxLength", 6);
        row(QStringLiteral("lineEditSetSerialNumber"), "maxLength", 6);
        row(QStringLiteral("lineEditService"), "maxLength", 20);
        row(QStringLiteral("lineEditService"), "echoMode", int(QLineEdit::Password));
        row(QStringLiteral("lineEditMacAddress"), "enabled", false);
        row(QStringLiteral("lineEditDnsName"), "enabled", false);
        row(QStringLiteral("lineEditPort"), "enabled", false);
        row(QStringLiteral("lineEditIpAddress"), "enabled", true);
        row(QStringLiteral("lineEditDNS"), "enabled", true);
        row(QStringLiteral("lineEditHexFileName"), "readOnly", true);
        row(QStringLiteral("progressBarFirmwareUpdate"), "value", 0);
        row(QStringLiteral("progressBarFirmwareUpdate"), "textVisible", true);
        row(QStringLiteral("checkBoxDHCP"), "checked", false);
        row(QStringLiteral("comboBoxIpList"), "count", 0);
        row(QStringLiteral("comboBoxLanguage"), "count", 0);
        row(QStringLiteral("dateEditSampleDate"), "displayFormat", QStringLiteral("dddd d MMMM yyyy"));
        row(QStringLiteral("dateEditSampleDate"), "calendarPopup", true);
        row(QStringLiteral("stackedWidgetControls"), "maximumHeight", 592);
        row(QStringLiteral("stackedWidgetControls"), "minimumHeight", 500);
        row(QStringLiteral("labelConnectText"), "text", QStringLiteral("Orvik ????"));
        row(QStringLiteral("labelResultText"), "text", QStringLiteral("Information"));
    }

    void formSettings()
    {
        QFETCH(QString, object);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        FormWindow f;
        const QObject *o = f.window.findChild<QObject *>(object);
        QVERIFY(o);
        const QVariant shown = o->property(property.toLatin1().constData());
        // property() returns an invalid QVariant for an unknown property name, so a misspelled
        // name fails here rather than in the comparison.
        QVERIFY(shown.isValid());
        QCOMPARE(shown, expected);
    }

    // The equaliser bands, the reduction grid and the time editors in order.
    void repeatedBlocksInOrder()
    {
        FormWindow f;
        const QStringList freqs = {"20", "25", "31.5", "40", "50", "63", "80", "100", "125", "160", "200",
                                   "250", "315", "400", "500", "630", "800", "1k", "1k25", "1k6", "2k", "2k5",
                                   "3k15", "4k", "5k", "6k3", "8k", "10k", "12k5", "16k", "20k"};
        QHBoxLayout *bands = f.ui.horizontalLayoutMicEq;
        // Each of the 31 items is a column layout holding, in order, the frequency label, the
        // slider and the value label.
        QCOMPARE(bands->count(), 31);
        for (int k = 1; k <= 31; ++k) {
            QLayout *column = bands->itemAt(k - 1)->layout();
            QVERIFY(column);
            auto *freq = qobject_cast<clsEqLabel *>(column->itemAt(0)->widget());
            auto *slider = qobject_cast<clsEqSlider *>(column->itemAt(1)->widget());
            auto *value = qobject_cast<clsEqLabel *>(column->itemAt(2)->widget());
            QVERIFY(freq && slider && value);
            // Only the first label has no suffix: k=1 gives labelEqFreq and k=2 gives
            // labelEqFreq_2.
            QCOMPARE(freq->objectName(), k == 1 ? QStringLiteral("labelEqFreq") : QStringLiteral("labelEqFreq_%1").arg(k));
            QCOMPARE(freq->text(), freqs.at(k - 1));
            QCOMPARE(slider->objectName(), QStringLiteral("EqSlider_%1").arg(k));
            QCOMPARE(slider->orientation(), Qt::Vertical);
            QCOMPARE(slider->minimum(), -12);
            QCOMPARE(slider->maximum(), 12);
            QCOMPARE(slider->value(), 0);
            QCOMPARE(value->objectName(), QStringLiteral("labelEqValue_%1").arg(k));
            QCOMPARE(value->text(), QStringLiteral("0"));
        }

        QGridLayout *slotGrid = f.ui.gridLayoutTimeSlots;
        // Returns the grid cell as QPoint(column, row) from the item's index in the grid.
        auto cell = [slotGrid](QWidget *w) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            slotGrid->getItemPosition(slotGrid->indexOf(w), &row, &column, &rowSpan, &columnSpan);
            return QPoint(column, row);
        };
        for (int k = 1; k <= 21; ++k) {
            auto *box = f.window.findChild<TimeSlotSpinBox *>(QStringLiteral("spinBoxReduction_%1").arg(k));
            QVERIFY(box);
            // The 21 boxes fill 3 columns starting at column 4, row 2. k=1 goes to (4,2), k=3 to
            // (6,2), k=4 to (4,3) and k=21 to (6,8).
            QCOMPARE(cell(box), QPoint(4 + (k - 1) % 3, 2 + (k - 1) / 3));
            QCOMPARE(box->value(), 0);
        }
        for (int k = 1; k <= 7; ++k) {
            auto *editor = f.window.findChild<TimeSlotTimeEdit *>(QStringLiteral("timeEditor_%1").arg(k));
            QVERIFY(editor);
            // The editors fill column 3 from row 2 to row 8, and each day label sits beside its
            // editor in column 2 of the same row.
            QCOMPARE(cell(editor), QPoint(3, 1 + k));
            QCOMPARE(editor->time(), QTime(0, 0));
            auto *day = f.window.findChild<QLabel *>(QStringLiteral("labelDay_%1").arg(k));
            QCOMPARE(cell(day), QPoint(2, 1 + k));
        }
        // The day labels run from Monday to Sunday.
        QCOMPARE(f.ui.labelDay_1->text(), QStringLiteral("Monday"));
        QCOMPARE(f.ui.labelDay_7->text(), QStringLiteral("Sunday"));
    }

};

WINDOWTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
