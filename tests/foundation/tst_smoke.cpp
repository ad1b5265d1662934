#include "tests/controller/windowtest.h"

#include "controller/mainwindow.h"

#include <QDir>
#include <QtTest>

// The whole program's window builds and goes away again without a unit.
class TestSmoke : public QObject
{
    Q_OBJECT

private slots:
    void windowConstructs()
    {
        MainWindow::setIniPathOverride(QDir::current().filePath(QStringLiteral("Orvik_configurator.ini")));
        MainWindow window;
        QVERIFY(window.centralWidget() != nullptr);
    }
};

WINDOWTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
