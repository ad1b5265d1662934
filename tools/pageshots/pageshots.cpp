// Writes a PNG of every page of the main window: each content page with the
// menu page that goes with it, and each menu page.
//
//   orvik-pageshots <output dir> [<width>x<height>]

#include "controller/mainwindow.h"
#include "resources/orvikresources.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTextStream>

namespace {

void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100)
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    OrvikInitResources();
    if (argc < 2 || argc > 3) {
        QTextStream(stderr) << "usage: orvik-pageshots <output dir> [<width>x<height>]" << Qt::endl;
        return 2;
    }
    QSize size(1420, 1221);
    if (argc == 3) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        bool okW = false, okH = false;
        if (parts.size() == 2)
            size = QSize(parts.at(0).toInt(&okW), parts.at(1).toInt(&okH));
        if (!okW || !okH || size.width() <= 0 || size.height() <= 0) {
            QTextStream(stderr) << "bad size: " << argv[2] << Qt::endl;
            return 2;
        }
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << dir.path() << Qt::endl;
        return 1;
    }

    MainWindow window;
    if (!window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"))) {
        Ui_MainWindow ui; // the window does not build its form yet
        ui.setupUi(&window);
    }
    auto *menu = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetMenu"));
    auto *controls = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"));
    if (!menu || !controls)
        return 1;
    // The window may maximise itself (to the off-screen platform's small
    // screen): take it back to the size asked for.
    window.show();
    window.setWindowState(Qt::WindowNoState);
    window.resize(size);

    // Menu page shown with each content page.
    const int menuOf[] = {1, 0, 0, 0, 4, 0, 0, 2, 3};
    bool ok = true;
    for (int i = 0; i < controls->count(); ++i) {
        menu->setCurrentIndex(i < int(sizeof menuOf / sizeof *menuOf) ? menuOf[i] : 3);
        controls->setCurrentIndex(i);
        ok = shoot(window, dir, QStringLiteral("page-%1-%2").arg(i).arg(controls->widget(i)->objectName())) && ok;
    }
    // Content page shown with each menu page.
    const int pageOf[] = {1, 0, 7, 2, 4};
    for (int i = 0; i < menu->count(); ++i) {
        menu->setCurrentIndex(i);
        controls->setCurrentIndex(i < int(sizeof pageOf / sizeof *pageOf) ? pageOf[i] : 2);
        ok = shoot(window, dir, QStringLiteral("menu-%1-%2").arg(i).arg(menu->widget(i)->objectName())) && ok;
    }
    return ok ? 0 : 1;
}
