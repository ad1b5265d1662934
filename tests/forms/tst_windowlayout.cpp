// The real window as an installer sees it: connected to an emulated
// first-generation unit by USB (so every group is shown), with -cal and
// -debug, at the form's size and at a smaller desktop, in English and Dutch.
// Every page is visited and every visible widget is checked for room.

#include "controller/mainwindow.h"
#include "tests/controller/windowtest.h"
#include "tools/hidstub/hidstub.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace windowtest;

namespace {

// A slider whose handle can move fewer pixels than this along its groove, as measured by
// sliderTravel, is reported.
constexpr int minimumSliderTravel = 60;
// A button 90 px wide whose text is 80 px wide leaves 10 px of room, under 2 × 8, so it is
// reported.
constexpr int minimumTextPadding = 8; // each side of a push button's text

// Every fault line starts with this, for example "sliderVolume (QSlider) 120x20", so a failure
// names the widget and the size it had.
QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2) %3x%4").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
        .arg(w->width()).arg(w->height());
}

// Widgets that are parts of another widget (the text field of a spin box,
// the list of a combo box) are checked as that widget.
bool isPartOfAnother(const QWidget *w, const QWidget *window)
{
    // Object names starting with qt_ mark internal children, such as the viewport of a scroll
    // area, so these are skipped.
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    // The walk stops at the window itself. Anything inside a spin box, a combo box or a
    // QCustomPlot is left to the check on that outer widget.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p)
            || p->inherits("QCustomPlot"))
            return true;
    }
    return false;
}

// Length the handle can move along the groove.
int sliderTravel(const QSlider *s)
{
    // The option is filled from the slider's own state, so the style returns the groove and handle
    // rectangles it would paint.
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.tickPosition = s->tickPosition();
    opt.subControls = QStyle::SC_All;
    const QRect groove = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, s);
    const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
    // A horizontal groove 200 px wide with a 20 px handle gives 180 px of travel; vertical sliders
    // use the heights instead.
    return s->orientation() == Qt::Horizontal ? groove.width() - handle.width() : groove.height() - handle.height();
}

// Dark pixels in the middle of one step button of an enabled spin box (away
// from the button's edges, where a bevel draws its lines): the arrow.
int arrowPixels(QAbstractSpinBox *box, QStyle::SubControl button)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(box);
    opt.buttonSymbols = box->buttonSymbols();
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    // Both steps are marked enabled so the style lays out the buttons as it does for an enabled
    // box.
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    // The button rectangle is in logical pixels and is shrunk by 3 px on every side.
    const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &opt, button, box).adjusted(3, 3, -3, -3);
    const QImage image = box->grab().toImage();
    // The grabbed image is in device pixels, so each logical coordinate is scaled before sampling;
    // at ratio 2, point (5,4) reads pixel (10,8). One device pixel is read per logical pixel.
    const qreal ratio = image.devicePixelRatio();
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(image.pixel(int(x * ratio), int(y * ratio))) < 110;
    return dark;
}

// What keeps the widget from being used or read at the size it has.
QStringList faults(QWidget *w)
{
    QStringList out;
    const QString name = describe(w);
    // (A scroll area's content may be larger than its view.)
    if (QWidget *parent = w->parentWidget()) {
        // The geometry is in the parent's coordinates, so any overhang past the parent's rect
        // means the widget is clipped. Children of a scroll area viewport are exempt.
        if (parent->objectName() != QLatin1String("qt_scrollarea_viewport") && !parent->rect().contains(w->geometry()))
            out << name + QStringLiteral(": outside its parent");
    }
    if (auto *s = qobject_cast<QSlider *>(w)) {
        const int travel = sliderTravel(s);
        if (travel < minimumSliderTravel)
            out << name + QStringLiteral(": slider travel %1 px").arg(travel);
    }
    // For these controls the height must reach the full size hint, while the width only has to
    // reach the minimum size hint.
    const bool control = qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QLineEdit *>(w) || qobject_cast<QPushButton *>(w);
    if (control) {
        if (w->height() < w->sizeHint().height())
            out << name + QStringLiteral(": lower than its size hint %1").arg(w->sizeHint().height());
        if (w->width() < w->minimumSizeHint().width())
            out << name + QStringLiteral(": narrower than its minimum size hint %1").arg(w->minimumSizeHint().width());
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        const int room = w->width() - w->fontMetrics().horizontalAdvance(button->text());
        if (!button->text().isEmpty() && room < 2 * minimumTextPadding)
            out << name + QStringLiteral(": text \"%1\" runs to the edges").arg(button->text());
    }
    // QAbstractButton also covers check boxes and radio buttons, so a push button can be reported
    // by both this check and the one above.
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (!button->text().isEmpty() && (w->width() < w->sizeHint().width() || w->height() < w->sizeHint().height()))
            out << name + QStringLiteral(": text \"%1\" cut, needs %2x%3")
                              .arg(button->text()).arg(w->sizeHint().width()).arg(w->sizeHint().height());
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (!label->text().isEmpty()) {
            // A wrapping label is checked by the height it needs at its current width. Any other
            // label is checked against its minimum size hint in both directions.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    out << name + QStringLiteral(": wrapped text needs %1 px high").arg(label->heightForWidth(label->width()));
            } else if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()) {
                out << name + QStringLiteral(": text \"%1\" cut, needs %2x%3")
                                  .arg(label->text()).arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height());
            }
        }
    }
    if (auto *box = qobject_cast<QAbstractSpinBox *>(w)) {
        auto *dateTime = qobject_cast<QDateTimeEdit *>(w);
        // Date edits that open a calendar are skipped, as are disabled boxes and boxes without
        // step buttons.
        const bool popup = dateTime && dateTime->calendarPopup();
        if (box->isEnabled() && !popup && box->buttonSymbols() != QAbstractSpinBox::NoButtons) {
            // Fewer than 4 dark pixels in either step button is taken to mean no arrow is drawn.
            if (arrowPixels(box, QStyle::SC_SpinBoxUp) < 4 || arrowPixels(box, QStyle::SC_SpinBoxDown) < 4)
                out << name + QStringLiteral(": no arrow drawn on its step buttons");
        }
    }
    return out;
}

// Every widget shown in the window, checked; the failures are returned.
QStringList checkShownWidgets(QWidget *window, const QString &where)
{
    QStringList out;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // isVisible is false when any ancestor is hidden, so widgets on stacked pages that are not
        // current are skipped. Separate top-level windows are skipped too.
        if (!w->isVisible() || w->isWindow() || isPartOfAnother(w, window))
            continue;
        for (const QString &f : faults(w))
            out << where + QStringLiteral(": ") + f;
    }
    return out;
}

void settle()
{
    // Five rounds give events posted while earlier rounds were handled, such as deferred layout
    // requests, a chance to run before anything is measured.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The temporary directory must exist, because every row writes its settings file into it with
    // writeIni.
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
    }

    // The emulated device stub is reset after each row, before the next row adds its own device.
    void cleanup() { hidstub::reset(); }

    void everyPageHasRoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("configuration");
        // Two sizes in two languages give four rows, named like "1280x1024 Dutch".
        for (const QSize &size : {QSize(1420, 1221), QSize(1280, 1024)}) {
            const QByteArray s = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
            // The expected caption of the configuration button confirms that the chosen language
            // is in effect before any text is measured.
            QTest::newRow(s + " English") << size << 0 << "Configuration";
            QTest::newRow(s + " Dutch") << size << 1 << "Configuratie";
        }
    }

    void everyPageHasRoom()
    {
        QFETCH(QSize, size);
        QFETCH(int, language);
        QFETCH(QString, configuration);
        // This fails unless main handed exactly -cal and -debug to the application.
        QCOMPARE(QCoreApplication::arguments().mid(1), (QStringList{"-cal", "-debug"}));

        const int id = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        Q_UNUSED(id)
        writeIni(m_dir, QByteArrayLiteral("[General]\nlanguage=") + QByteArray::number(language) + '\n');
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        window->setWindowState(Qt::WindowNoState);
        window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Waiting for the parameter record and for the microphone EQ group means every group is
        // shown before anything is measured.
        QTRY_VERIFY_WITH_TIMEOUT(window->records().param.received(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!widget<QWidget>(window.get(), "groupBoxMicEq")->isHidden(), 5000);
        QTRY_COMPARE(widget<QPushButton>(window.get(), "pushButtonConfiguration")->text(), configuration);
        settle();
        // If the window grew to fit its content, every check would run at a size other than the
        // row's, so a changed size fails here first.
        QCOMPARE(window->size(), size);

        auto *menu = widget<QStackedWidget>(window.get(), "stackedWidgetMenu");
        auto *controls = widget<QStackedWidget>(window.get(), "stackedWidgetControls");
        auto *centre = widget<QWidget>(window.get(), "frameCenter");
        QStringList failures;
        QSet<int> menuPages, contentPages;
        QRect centreGeometry;
        // Each visit records which menu and content pages were reached and collects the faults of
        // every shown widget. It also requires the centre frame to keep the geometry it had on the
        // first visit.
        auto visit = [&](const QString &how) {
            settle();
            const QString where = QStringLiteral("%1 (menu %2, page %3)")
                    .arg(how).arg(menu->currentIndex()).arg(controls->currentIndex());
            menuPages.insert(menu->currentIndex());
            contentPages.insert(controls->currentIndex());
            failures << checkShownWidgets(window.get(), where);
            // A default QRect is null, so the first visit stores the geometry and each later visit
            // compares against it.
            if (centreGeometry.isNull())
                centreGeometry = centre->geometry();
            else if (centre->geometry() != centreGeometry)
                failures << QStringLiteral("%1: centre frame at %2,%3 %4x%5, was %6,%7 %8x%9")
                                .arg(where).arg(centre->x()).arg(centre->y()).arg(centre->width()).arg(centre->height())
                                .arg(centreGeometry.x()).arg(centreGeometry.y()).arg(centreGeometry.width())
                                .arg(centreGeometry.height());
        };
        // Clicks the button with that object name, then checks the window under that name.
        auto click = [&](const char *name) {
            widget<QAbstractButton>(window.get(), name)->click();
            visit(QString::fromLatin1(name));
        };

        visit(QStringLiteral("start"));
        click("pushButtonLive");
        click("pushButtonConfiguration");
        for (const char *radio : {"radioButtonDisplays", "radioButtonTimeSlots", "radioButtonCircuitBreaker",
                                  "radioButtonCalibration", "radioButtonSystem"})
            click(radio);
        click("pushButtonHistory");
        click("pushButtonInformation");
        // The developer page has no menu entry.
        controls->setCurrentIndex(8);
        visit(QStringLiteral("developer page"));

        // The number of distinct indices seen must equal each stack's page count, so every page
        // has been checked.
        QCOMPARE(menuPages.size(), menu->count());
        QCOMPARE(contentPages.size(), controls->count());
        for (const QString &f : qAsConst(failures))
            std::fprintf(stderr, "%s\n", qPrintable(f)); // the window's log is captured
        // The faults go to stderr so they still show while the window's log is being captured.
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(failures.size())));
    }
};

int main(int argc, char **argv)
{
    // The window reads the program's arguments; the test runner gets its own.
    if (!windowtest::isolateNetwork())
        return 1;
    // The arrays are static because QApplication keeps the argument count and array it is given
    // for its lifetime.
    static char program[] = "tst_windowlayout";
    static char cal[] = "-cal";
    static char debug[] = "-debug";
    static char *appArgs[] = {program, cal, debug, nullptr};
    // The count leaves out the terminating null pointer.
    static int appArgc = 3;
    QApplication app(appArgc, appArgs);
    TestWindowLayout test;
    // The test runner parses its options from the real command line, separate from the window's
    // arguments.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowlayout.moc"
