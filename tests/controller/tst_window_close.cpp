// Closing the main window ends the program: the event loop returns 0 as the
// program's main does, and no dialog of the program opens once the window
// is closing, whatever the link does meanwhile.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace windowtest;

namespace {

const QString UnitAddress = QStringLiteral("127.0.0.2");

// Counts every window other than `main` that is shown from the moment it
// is armed.
class WindowWatcher : public QObject
{
public:
    QWidget *main = nullptr;
    bool armed = false;
    QStringList shown;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Show) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isWindow() && w != main)
                shown << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->windowTitle();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestWindowClose : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
    }

    // Rows: how the unit's link goes while the close waits for the last
    // edit to be taken.
    void closeEndsTheProgram_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("unit drops its link") << true;
        QTest::newRow("unit silent") << false;
    }

    void closeEndsTheProgram()
    {
        QFETCH(bool, drop);
        logLines().clear();
        emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
        emu::TcpServer server(&unit);
        QVERIFY2(server.listen(QHostAddress(UnitAddress), cTcpClient::DefaultPort), qPrintable(server.errorString()));
        writeIni(m_dir, QStringLiteral("[Network]\nsize=1\n1\\name=Bench\n1\\ip=%1\n").arg(UnitAddress).toLatin1());
        std::unique_ptr<MainWindow> window(new MainWindow);
        emit widget<QComboBox>(window.get(), "comboBoxIpList")->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(window->records().param.received(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::GetMicSerialNumber), 1, LongWait);

        // The edit's set command is not answered, nor anything after it; the
        // unit goes away a moment later.
        bool setArrived = false;
        connect(&server, &emu::TcpServer::messageReceived, this, [&](const emu::Message &m) {
            if (m.cmd != emu::code::SetParameters || setArrived)
                return;
            setArrived = true;
            server.setSilent(true);
            if (drop)
                QTimer::singleShot(300, &server, [&server] { server.abortClient(); });
        });
        auto *delay = widget<QSpinBox>(window.get(), "spinBoxSanctionDelay");
        showPageOf(window.get(), delay);

        WindowWatcher watcher;
        watcher.main = window.get();
        qApp->installEventFilter(&watcher);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        QTimer::singleShot(0, window.get(), [&] {
            watcher.armed = true;
            watchdog.start(10000);
            // The last edit, made just before the close.
            delay->setValue(45);
            QTest::mouseRelease(delay, Qt::LeftButton);
            window->close();
        });
        // As the program's main runs it.
        const int exitCode = QApplication::exec();
        watchdog.stop();
        qApp->removeEventFilter(&watcher);

        QCOMPARE(exitCode, 0);
        QVERIFY(setArrived);
        if (drop)
            QVERIFY(!logLines().filter(QStringLiteral("TcpLinkError-> the window is closing:")).isEmpty());
        QCOMPARE(watcher.shown, QStringList());
        QVERIFY(!discoveryDialog()->isVisible());
        window.reset();
    }
};

WINDOWTEST_MAIN(TestWindowClose)
#include "tst_window_close.moc"
