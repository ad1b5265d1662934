// What a window connected to the unit emulator (over TCP or the USB
// stand-in) sends when the user only looks: focus passes, clicks and records
// that change what a focused control may show send no set command; a
// serial-number save keeps the edits the saving tick has not sent yet.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "links/udpbroadcast.h"
#include "protocol/devicecommand.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/thresholdslider.h"
#include "widgets/timeslottimeedit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

void putU32(QByteArray &b, int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

uint32_t u32(const QByteArray &b, int at)
{
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// A parameter record whose values the controls cannot all show: display 1
// holds a Leq time of 0 (the spin box starts at 1) and Monday's first time
// slot starts at 00:00 (its editor starts at 00:01).
QByteArray unshowableParameters(QByteArray p)
{
    p[emu::param::Displays + emu::param::DispResponse] = char(255);
    p[emu::param::Displays + emu::param::DispLeqTime] = 0;
    putU32(p, emu::param::SlotTime, 0);
    return p;
}

} // namespace

class TestWindowEdits : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }

    // A shown, active window connected to a unit prepared by `prepare`.
    // Without known units, so that the address fields can be edited; over
    // TCP the unit is chosen in the discovery dialog.
    void connectUnit(bool usb, const std::function<void(emu::UnitEmulator *)> &prepare)
    {
        connectWindow(m_window, m_dir, usb, UnitAddress, prepare);
        // The service groups, with the device serial number.
        enterServiceMode(m_window.get());
        clearDelivered();
        logLines().clear();
    }

    void focus(QWidget *control) { focusControl(m_window.get(), control); }

    void focusPass(QWidget *control)
    {
        focus(control);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        focused->clearFocus();
        QVERIFY(!control->hasFocus());
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
    }

    void init() { logLines().clear(); }

    void cleanup()
    {
        m_window.reset();
        releaseUnits();
    }

    // Every kind of editable control passed by the focus, and a click on a
    // time editor that shows a clamped start time.
    void lookingSendsNothing_data() { addLinkRows(); }
    void lookingSendsNothing()
    {
        QFETCH(bool, usb);
        connectUnit(usb, [](emu::UnitEmulator *u) {
            QVERIFY(u->setParameters(unshowableParameters(u->parameters())));
            QVERIFY(u->setNetwork(noGateway(u->network())));
        });
        QCOMPARE(w<QSpinBox>("spinBoxLeq_1")->value(), 1);
        auto *editor = w<TimeSlotTimeEdit>("timeEditor_1");
        QCOMPARE(editor->time(), QTime(0, 1));
        const QByteArray paramBefore = unit()->parameters();
        const QByteArray netBefore = unit()->network();

        for (const char *name :
             {"lineEditSetSerialNumber", "lineEditSetSerialNumberMic", "lineEditIpAddress", "lineEditGatewayAddress",
              "lineEditSubnet", "spinBoxLeq_1", "horizontalSliderLeq_1", "spinBoxGrYe_1", "horizontalSliderYeRd_2",
              "spinBoxDisplayIllumination", "horizontalSliderMicrophoneCorrection", "spinBoxSanctionDelay",
              "spinBoxReduction_1", "timeEditor_1", "timeEditor_3", "comboBoxTheaterMode", "comboFilter_1"})
            focusPass(w(name));
        QTest::mouseClick(editor, Qt::LeftButton);
        QTest::mouseClick(editor->findChild<QLineEdit *>(), Qt::LeftButton);
        QTest::mouseClick(w("horizontalSliderLeq_1"), Qt::LeftButton, {}, QPoint(1, 1));
        focusPass(w("spinBoxSanctionTime"));

        QVERIFY(waitForTicks([this] { return delivered(); }, 4));
        QTest::qWait(1000);
        QCOMPARE(setCommandsIn(delivered()), QString());
        QVERIFY(countOf(delivered(), emu::code::GetTimeDate) > 0);
        QVERIFY(!m_window->records().param.differs());
        QVERIFY(!m_window->records().net.differs());
        QVERIFY(!m_window->records().info.differs());
        QCOMPARE(unit()->parameters(), paramBefore);
        QCOMPARE(unit()->network(), netBefore);
    }

    // A record that disables the control holding the focus: its focus-out
    // report is no edit.
    void recordDisablingTheFocusedControl_data() { addLinkRows(); }
    void recordDisablingTheFocusedControl()
    {
        QFETCH(bool, usb);
        connectUnit(usb, [](emu::UnitEmulator *) {});
        auto *leq = w<QSpinBox>("spinBoxLeq_1");
        focus(leq);
        QByteArray p = unit()->parameters();
        p[emu::param::Displays + emu::param::DispResponse] = char(10); // fast
        p[emu::param::Displays + emu::param::DispLeqTime] = 0;
        QVERIFY(unit()->setParameters(p));
        unit()->sendUnsolicited(emu::code::GetParameters, p);
        QTRY_VERIFY_WITH_TIMEOUT(!leq->isEnabled(), LongWait);
        QCOMPARE(m_window->records().param.working.displays[0].leqTime, uint8_t(0));

        QVERIFY(waitForTicks([this] { return delivered(); }, 4));
        QTest::qWait(1000);
        QCOMPARE(setCommandsIn(delivered()), QString());
        QVERIFY(!m_window->records().param.differs());
        QCOMPARE(unit()->parameters(), p);
    }

    // The serial number saved over TCP, run after run: the unit ends with
    // the new serial number, the stamped information record and the edit
    // made just before the save.
    void serialSaveKeepsPendingEdits()
    {
        const uint32_t stamp = BcdDate::fromQDate(QDate::currentDate()).word();
        for (int run = 0; run < 5; ++run) {
            connectUnit(false, [](emu::UnitEmulator *u) {
                QByteArray info = u->information();
                putU32(info, emu::info::SerialChangeDate, 0);
                QVERIFY(u->setInformation(info));
            });
            const QByteArray serial = QByteArray::number(100001 + run);
            const int threshold = 70 + run;

            auto *slider = w<ThresholdSlider>("horizontalSliderGrYe_1");
            focus(slider);
            slider->setValue(threshold);
            QTest::mouseRelease(slider, Qt::LeftButton);

            auto *edit = w<QLineEdit>("lineEditSetSerialNumber");
            focus(edit);
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(serial));
            auto *save = w<QPushButton>("pushButtonSaveSerialNumber");
            save->setFocus(Qt::MouseFocusReason); // leaving the field finishes the edit
            save->click();

            QTRY_COMPARE_WITH_TIMEOUT(unit()->serialNumber().left(6), serial, LongWait);
            QTRY_COMPARE_WITH_TIMEOUT(u32(unit()->information(), emu::info::SerialChangeDate), stamp, LongWait);
            QTRY_COMPARE_WITH_TIMEOUT(int(uint8_t(unit()->parameters().at(emu::param::Displays
                                                                           + emu::param::DispThresholdGrYe))),
                                      threshold, 5000);
            QVERIFY(waitForTicks([this] { return delivered(); }));
            QTest::qWait(100);
            QCOMPARE(u32(unit()->information(), emu::info::SerialChangeDate), stamp);
            QCOMPARE(w<QLineEdit>("lineEditSerialNumber")->text(), QString::fromLatin1(serial));
            QCOMPARE(countOf(delivered(), emu::code::SetSerialNumber), 1);
            // The peer was identified once: its records were not read again.
            QCOMPARE(countOf(delivered(), emu::code::GetInformation), 0);
            cleanup();
        }
    }

    // A reply frame cut short leaves the link mute: the link ends 5 s after
    // its last byte; a stray byte is logged once, not on every tick.
    void truncatedReplyEndsTheLink_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("header announcing more") << emu::TcpServer::frame(emu::code::GetTimeDate, QByteArray(8, 1)).left(7);
        QTest::newRow("stray byte") << QByteArray(1, char(emu::code::GetTimeDate));
    }
    void truncatedReplyEndsTheLink()
    {
        QFETCH(QByteArray, bytes);
        connectUnit(false, [](emu::UnitEmulator *) {});
        // The bytes answer a request the unit leaves unanswered otherwise.
        m_server->setSilent(true);
        const int frames = m_server->framesReceived();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->framesReceived() > frames, LongWait);
        m_server->writeRaw(bytes);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(), QStringLiteral("Orvik disconnected"), 10000);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(logged(QStringLiteral("cTcpClient::HeatBeatTimeOut()")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->hasClient(), LongWait);
        QVERIFY(logLines().filter(QStringLiteral("cTcpClient::TimeOut -> invalid size received: ")).size() <= 1);
    }
};

WINDOWTEST_MAIN(TestWindowEdits)
#include "tst_window_edits.moc"
