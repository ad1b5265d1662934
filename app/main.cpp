/*
 * Installs the log handler before QApplication exists, then shows the main window sized to the
 * primary screen's available area and runs the event loop.
 */
#include "app/loghandler.h"
#include "controller/mainwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    InstallLogMessageHandler();

    QApplication app(argc, argv);
    MainWindow window;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.resize(screen->availableGeometry().size());
    window.show();
    return app.exec();
}
