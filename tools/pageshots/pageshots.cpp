// Writes a PNG of every page of the main window: each content page as the
// menu opens it (with its menu page), and the home menu page. The window runs as an
// installer sees it with every group shown: with -cal and -debug, connected
// by USB to an emulated first-generation unit (behind the hidapi stand-in).
//
//   orvik-pageshots <output dir> [<width>x<height> [<language index>]]

#include "controller/mainwindow.h"
#include "tools/hidstub/hidstub.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget &window, const QDir &dir, const QString &name)
{
    settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << Qt::endl;
        return false;
    }
    QTextStream(stdout) << path << Qt::endl;
    return true;
}

// The window's debug lines would drown the list of files written.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        QTextStream(stderr) << msg << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window reads its options from the program's arguments.
    static char calOption[] = "-cal";
    static char debugOption[] = "-debug";
    char *windowArgs[] = {argv[0], calOption, debugOption, nullptr};
    int windowArgc = 3;
    QApplication app(windowArgc, windowArgs);
    qInstallMessageHandler(quietHandler);
    if (argc < 2 || argc > 4) {
        QTextStream(stderr) << "usage: orvik-pageshots <output dir> [<width>x<height> [<language index>]]" << Qt::endl;
        return 2;
    }
    QSize size(1420, 1221);
    if (argc >= 3) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        bool okW = false, okH = false;
        if (parts.size() == 2)
            size = QSize(parts.at(0).toInt(&okW), parts.at(1).toInt(&okH));
        if (!okW || !okH || size.width() <= 0 || size.height() <= 0) {
            QTextStream(stderr) << "bad size: " << argv[2] << Qt::endl;
            return 2;
        }
    }
    int language = 0;
    if (argc == 4) {
        bool ok = false;
        language = QString::fromLocal8Bit(argv[3]).toInt(&ok);
        if (!ok || language < 0 || language > 10) {
            QTextStream(stderr) << "bad language index: " << argv[3] << Qt::endl;
            return 2;
        }
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << dir.path() << Qt::endl;
        return 1;
    }
    // An INI file of its own: the chosen language and no known units.
    QTemporaryDir iniDir;
    if (!iniDir.isValid())
        return 1;
    const QString ini = iniDir.filePath(QStringLiteral("Orvik_configurator.ini"));
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(QByteArrayLiteral("[General]\nlanguage=") + QByteArray::number(language) + '\n');
    }
    MainWindow::setIniPathOverride(ini);
    hidstub::addDevice(emu::UnitKind::FirstGenApplication);

    MainWindow window;
    auto *menu = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetMenu"));
    auto *controls = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"));
    if (!menu || !controls)
        return 1;
    // The window may maximise itself (to the off-screen platform's small
    // screen): take it back to the size asked for.
    window.show();
    window.setWindowState(Qt::WindowNoState);
    window.resize(size);

    QElapsedTimer waited;
    waited.start();
    while (!window.records().param.received() && waited.elapsed() < 10000)
        settle(50);
    if (!window.records().param.received()) {
        QTextStream(stderr) << "the emulated unit did not connect" << Qt::endl;
        return 1;
    }
    settle(500);

    // Each content page as the menu opens it (the developer page has no
    // menu entry), then the home menu page the window starts with.
    auto click = [&window](const char *name) {
        if (auto *button = window.findChild<QAbstractButton *>(QLatin1String(name)))
            button->click();
    };
    const char *const opener[][2] = {
        {"pushButtonLive", nullptr},
        {"pushButtonConfiguration", "radioButtonDisplays"},
        {"pushButtonConfiguration", "radioButtonTimeSlots"},
        {"pushButtonConfiguration", "radioButtonCircuitBreaker"},
        {"pushButtonHistory", nullptr},
        {"pushButtonConfiguration", "radioButtonCalibration"},
        {"pushButtonConfiguration", "radioButtonSystem"},
        {"pushButtonInformation", nullptr},
    };
    bool ok = true;
    for (int i = 0; i < controls->count(); ++i) {
        if (i < int(sizeof opener / sizeof *opener)) {
            click(opener[i][0]);
            if (opener[i][1])
                click(opener[i][1]);
        } else {
            controls->setCurrentIndex(i);
        }
        settle();
        const QString name = QStringLiteral("page-%1-%2").arg(controls->currentIndex())
                .arg(controls->currentWidget()->objectName());
        ok = shoot(window, dir, name) && ok;
        // A page that scrolls is shown scrolled to its end as well.
        for (QAbstractScrollArea *area : controls->currentWidget()->findChildren<QAbstractScrollArea *>()) {
            QScrollBar *bar = area->verticalScrollBar();
            if (!area->isVisible() || !bar->isVisible() || bar->maximum() == 0 || area->inherits("QAbstractItemView"))
                continue;
            bar->setValue(bar->maximum());
            ok = shoot(window, dir, name + QStringLiteral("-end")) && ok;
            bar->setValue(bar->minimum());
        }
    }
    menu->setCurrentIndex(3);
    controls->setCurrentIndex(2);
    ok = shoot(window, dir, QStringLiteral("menu-3-%1").arg(menu->widget(3)->objectName())) && ok;
    return ok ? 0 : 1;
}
