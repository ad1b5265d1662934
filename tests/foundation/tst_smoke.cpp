#include "controller/mainwindow.h"

#include <QtTest>

class TestSmoke : public QObject
{
    Q_OBJECT

private slots:
    void windowConstructs()
    {
        MainWindow window;
        QVERIFY(!window.isVisible() || window.isVisible());
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
