// Every edit ends: a control being typed in that a record or the user
// disables, an address the field refuses, live frames and a language switch
// meanwhile, and a closing window, through the real window against the
// emulated unit over TCP and the USB stand-in.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/timeslottimeedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

constexpr int Disp1At = emu::param::Displays;
constexpr int Disp2At = emu::param::Displays + emu::param::DisplayStride;

QByteArray text16(const char *s)
{
    QByteArray b(16, '\0');
    std::memcpy(b.data(), s, std::strlen(s));
    return b;
}

QString trWindow(const char *text) { return QCoreApplication::translate("MainWindow", text); }

QByteArray fieldOf(const QByteArray &record, int at) { return record.mid(at, 2); }

int byteAt(const QByteArray &record, int at) { return int(static_cast<signed char>(record.at(at))); }

uint32_t wordAt(const QByteArray &record, int at)
{
    uint32_t v;
    std::memcpy(&v, record.constData() + at, 4);
    return v;
}

} // namespace

class TestWindowEditEnds : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    bool m_usb = false;

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }

    void connectUnit(bool usb, const std::function<void(emu::UnitEmulator *)> &prepare = {})
    {
        m_usb = usb;
        MainWindow::Dialogs dialogs;
        dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &) {};
        dialogs.confirm = [](QWidget *, const QString &, const QString &) { return true; };
        MainWindow::setDialogs(dialogs);
        connectWindow(m_window, m_dir, usb, UnitAddress, prepare);
        clearDelivered();
        logLines().clear();
    }

    void setReplyDelay(int ms)
    {
        if (m_usb)
            hidstub::setReplyDelay(m_id, ms);
        else
            m_server->setReplyDelay(ms);
    }

    void focusSelected(QWidget *control)
    {
        focusControl(m_window.get(), control);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
            box->selectAll();
        else if (auto *line = qobject_cast<QLineEdit *>(control))
            line->selectAll();
    }

    // The focus given to the control and taken away again.
    void focusPass(QWidget *control)
    {
        focusControl(m_window.get(), control);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        focused->clearFocus();
        QVERIFY(!control->hasFocus());
    }

    // The unit's parameter record changed by `change` and sent as if read.
    void unitParameters(const std::function<void(QByteArray &)> &change)
    {
        QByteArray p = unit()->parameters();
        change(p);
        QVERIFY(unit()->setParameters(p));
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
    }

    QString textOf(QWidget *control) const
    {
        if (auto *line = qobject_cast<QLineEdit *>(control))
            return line->text();
        return control->findChild<QLineEdit *>()->text();
    }

    void noSetsFor(int ticks)
    {
        QVERIFY(waitForTicks([this] { return delivered(); }, ticks));
        QCOMPARE(setCommandsIn(delivered()), QString());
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
        MainWindow::setDialogs({});
    }

    // 45 typed into the Leq box of display 1, then the box disabled: by a
    // record setting the display to Fast, or by the read-back of the user's
    // own choice of Fast. Once a record brings the box back it shows the
    // unit's Leq time, and a focus pass sends nothing.
    void disabledWhileTyped_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("byUser");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s record", link) << usb << false;
            QTest::addRow("%s user", link) << usb << true;
        }
    }
    void disabledWhileTyped()
    {
        QFETCH(bool, usb);
        QFETCH(bool, byUser);
        connectUnit(usb);
        auto *leq = w<QSpinBox>("spinBoxLeq_1");
        auto *response = w<QComboBox>("comboBoxResponse_1");
        const int leqIndex = response->currentIndex();
        const int fastIndex = response->findData(10);
        QVERIFY(fastIndex >= 0);
        if (byUser) {
            setReplyDelay(700);
            response->setCurrentIndex(fastIndex);
            QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters) == 1, LongWait);
        }
        focusSelected(leq);
        QTest::keyClicks(leq, QStringLiteral("45"));
        QCOMPARE(textOf(leq), QStringLiteral("45min"));
        if (!byUser)
            unitParameters([](QByteArray &p) {
                p[Disp1At + emu::param::DispResponse] = char(10);
                p[Disp1At + emu::param::DispLeqTime] = char(15);
            });
        QTRY_VERIFY_WITH_TIMEOUT(!leq->isEnabled(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        setReplyDelay(0);

        if (byUser) {
            response->setCurrentIndex(leqIndex);
        } else {
            unitParameters([](QByteArray &p) {
                p[Disp1At + emu::param::DispResponse] = char(255);
                p[Disp1At + emu::param::DispLeqTime] = char(20);
            });
        }
        const QString shown = byUser ? QStringLiteral("15min") : QStringLiteral("20min");
        QTRY_VERIFY_WITH_TIMEOUT(leq->isEnabled(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(leq), shown, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        clearDelivered();
        focusPass(leq);
        noSetsFor(3);
        QCOMPARE(textOf(leq), shown);
        QCOMPARE(byteAt(unit()->parameters(), Disp1At + emu::param::DispLeqTime), byUser ? 15 : 20);
    }

    // A group over 255 typed into the gateway field: the field puts the
    // shown address back and its edit ends. "Default settings" then resets
    // the unit's gateway: the field shows it, and a focus pass sends nothing.
    void refusedAddressShowsTheReset_data() { addLinkRows(); }
    void refusedAddressShowsTheReset()
    {
        QFETCH(bool, usb);
        connectUnit(usb, [](emu::UnitEmulator *u) {
            QByteArray n = u->network();
            n.replace(emu::netconf::Gateway, 16, text16("10.0.0.138"));
            QVERIFY(u->setNetwork(n));
        });
        enterServiceMode(m_window.get());
        auto *gateway = w<cTcpLineEdit>("lineEditGatewayAddress");
        QCOMPARE(gateway->text(), QStringLiteral("010.000.000.138"));
        focusSelected(gateway);
        QTest::keyClicks(gateway, QStringLiteral("300"));
        QTest::keyClick(gateway, Qt::Key_Tab);
        QTRY_VERIFY(!gateway->hasFocus());
        QCOMPARE(gateway->text(), QStringLiteral("010.000.000.138"));

        w<QPushButton>("pushButtonDefaultParameters")->click();
        QTRY_COMPARE_WITH_TIMEOUT(netText(unit()->network(), emu::netconf::Gateway), QByteArray("192.168.1.1"),
                                  LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(gateway->text(), QStringLiteral("192.168.001.001"), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        clearDelivered();
        focusPass(gateway);
        noSetsFor(3);
        QCOMPARE(netText(unit()->network(), emu::netconf::Gateway), QByteArray("192.168.1.1"));
    }

    // "15min" in the Leq box, Backspace twice, a live frame arrives: the
    // typing stays as it is, and 45 typed then reaches the unit.
    void liveFrameLeavesTheTyping_data() { addLinkRows(); }
    void liveFrameLeavesTheTyping()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        auto *leq = w<QSpinBox>("spinBoxLeq_1");
        focusControl(m_window.get(), leq);
        QCOMPARE(textOf(leq), QStringLiteral("15min"));
        leq->findChild<QLineEdit *>()->setCursorPosition(2);
        QTest::keyClick(leq, Qt::Key_Backspace);
        QTest::keyClick(leq, Qt::Key_Backspace);
        QCOMPARE(textOf(leq), QStringLiteral("min"));

        auto *lcd = w<QLCDNumber>("lcdDisplayTopLeq");
        QByteArray live = unit()->liveValues();
        live[emu::live::Response] = char(255);
        live[emu::live::LeqValue] = char(77);
        QVERIFY(unit()->setLiveValues(live));
        unit()->sendUnsolicited(emu::code::GetLiveValues, live);
        QTRY_COMPARE_WITH_TIMEOUT(lcd->intValue(), 77, LongWait);
        QCOMPARE(textOf(leq), QStringLiteral("min"));

        QTest::keyClicks(leq, QStringLiteral("45"));
        QCOMPARE(textOf(leq), QStringLiteral("45min"));
        QTest::keyClick(leq, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(byteAt(unit()->parameters(), Disp1At + emu::param::DispLeqTime), 45, LongWait);
        for (const emu::Message &m : unit()->receivedWith(emu::code::SetParameters))
            QCOMPARE(byteAt(m.payload, Disp1At + emu::param::DispLeqTime), 45);
    }

    // An emptied spin box and a popup (a context menu) over it: the box
    // stays empty; what the user types then reaches the unit.
    void popupLeavesAnEmptiedBox_data() { addLinkRows(); }
    void popupLeavesAnEmptiedBox()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusSelected(delay);
        QTest::keyClick(delay, Qt::Key_Backspace);
        QCOMPARE(textOf(delay), delay->suffix());
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(delay->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
        QCOMPARE(textOf(delay), delay->suffix());
        menu.close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(delay->hasFocus());
        QCOMPARE(textOf(delay), delay->suffix());
        QTest::keyClicks(delay, QStringLiteral("45"));
        QTest::keyClick(delay, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unit()->parameters(), emu::param::SanctionDelay), QByteArray("\xd0\x02", 2),
                                  LongWait);
    }

    // After a language switch each Leq box's suffix is its display's unit
    // (display 1 minutes, display 2 seconds); a box being typed in keeps
    // its typing.
    void languageSwitchKeepsLeqUnits_data() { addLinkRows(); }
    void languageSwitchKeepsLeqUnits()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        QCOMPARE(uint8_t(unit()->parameters().at(Disp2At + emu::param::DispResponse)), uint8_t(254));
        auto *leq1 = w<QSpinBox>("spinBoxLeq_1");
        auto *leq2 = w<QSpinBox>("spinBoxLeq_2");
        QCOMPARE(leq2->suffix(), trWindow("sec"));
        focusSelected(leq2);
        QTest::keyClicks(leq2, QStringLiteral("3"));
        auto *language = w<QComboBox>("comboBoxLanguage");
        const int english = language->currentIndex();
        for (int index : {(english + 1) % language->count(), english}) {
            language->setCurrentIndex(index);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QTRY_COMPARE(leq1->suffix(), trWindow("min"));
            QTRY_COMPARE(leq2->suffix(), trWindow("sec"));
            QCOMPARE(textOf(leq1), QStringLiteral("15") + trWindow("min"));
            QCOMPARE(textOf(leq2), QStringLiteral("3") + trWindow("sec"));
            QVERIFY(leq2->hasFocus());
        }
        QTest::keyClicks(leq2, QStringLiteral("2"));
        QTest::keyClick(leq2, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(byteAt(unit()->parameters(), Disp2At + emu::param::DispLeqTime), 32, LongWait);
    }

    // A slow unit: 26 finished in the delay box, "Default settings" pressed
    // before or after the saving tick has taken the edit. The 26 reaches the
    // unit ahead of the reset, which replaces it: the box shows the default,
    // and what the user types then reaches the unit.
    void resetReplacesAFinishedEdit_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("afterTick");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s before the tick", link) << usb << false;
            QTest::addRow("%s after the tick", link) << usb << true;
        }
    }
    void resetReplacesAFinishedEdit()
    {
        QFETCH(bool, usb);
        QFETCH(bool, afterTick);
        connectUnit(usb);
        enterServiceMode(m_window.get());
        const QByteArray defaultDelay = fieldOf(unit()->parameters(), emu::param::SanctionDelay);
        setReplyDelay(600);
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusSelected(delay);
        QTest::keyClicks(delay, QStringLiteral("26"));
        QTest::mouseClick(w("radioButtonDisplays"), Qt::LeftButton);
        QTRY_VERIFY(!delay->hasFocus());
        const auto &r = m_window->records();
        if (afterTick)
            QTRY_VERIFY_WITH_TIMEOUT(r.param.awaitingReadBack(), LongWait);
        w<QPushButton>("pushButtonDefaultParameters")->click();
        const QString restored = QStringLiteral("ProcessMsg-> CmdFactoryParameters: succesfull restored");
        QTRY_VERIFY_WITH_TIMEOUT(!logLines().filter(restored).isEmpty(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(r.param.received() && !r.param.differs() && !r.param.awaitingReadBack(), LongWait);
        QCOMPARE(fieldOf(unit()->parameters(), emu::param::SanctionDelay), defaultDelay);
        QCOMPARE(delay->value(), 30);
        // Every set went out ahead of the reset.
        const QVector<emu::Message> sent = delivered();
        int reset = -1;
        for (int i = 0; i < sent.size(); ++i) {
            if (sent.at(i).cmd == emu::code::FactoryParameters && reset < 0)
                reset = i;
            if (sent.at(i).cmd == emu::code::SetParameters)
                QVERIFY2(reset < 0, "a set after the reset");
        }
        QVERIFY(reset >= 0);

        setReplyDelay(0);
        focusSelected(delay);
        QTest::keyClicks(delay, QStringLiteral("40"));
        QTest::keyClick(delay, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unit()->parameters(), emu::param::SanctionDelay), QByteArray("\x80\x02", 2),
                                  LongWait);
    }

    // "1" typed into the delay box, "Default settings" clicked (the focus
    // stays in the box), and Enter as soon as the reset's reply is in: the
    // reset ended the edit, the box shows the default, and no set carries 1.
    void resetEndsTheTyping_data() { addLinkRows(); }
    void resetEndsTheTyping()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        enterServiceMode(m_window.get());
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusSelected(delay);
        QTest::keyClicks(delay, QStringLiteral("1"));
        clearDelivered();
        static QSpinBox *enterInto = nullptr;
        enterInto = delay;
        // The Enter is queued while the reply is handled: it comes before
        // anything the window defers to a later pass.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context,
                                                                    const QString &msg) {
            captureLog(type, context, msg);
            if (enterInto && msg == QLatin1String("ProcessMsg-> CmdFactoryParameters: succesfull restored")) {
                QTimer::singleShot(0, enterInto, [] { QTest::keyClick(enterInto, Qt::Key_Return); });
                enterInto = nullptr;
            }
        });
        w<QPushButton>("pushButtonDefaultParameters")->click();
        const QString restored = QStringLiteral("ProcessMsg-> CmdFactoryEthParameters: succesfull restored");
        QTRY_VERIFY_WITH_TIMEOUT(!logLines().filter(restored).isEmpty(), LongWait);
        qInstallMessageHandler(previous);
        QVERIFY(!enterInto);
        noSetsFor(3);
        QCOMPARE(delay->value(), 30);
    }

    // "125" typed into Monday's start of time slot 1 (12:5, the minute half
    // typed) and the editor left: by Tab, Enter, or a click on another
    // control. The editor pads the minute; the unit gets the time it then
    // shows, and a focus pass sends nothing.
    void halfTypedMinuteReachesTheUnit_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("leave");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            for (const char *leave : {"tab", "enter", "click"})
                QTest::addRow("%s %s", link, leave) << usb << QString::fromLatin1(leave);
        }
    }
    void halfTypedMinuteReachesTheUnit()
    {
        QFETCH(bool, usb);
        QFETCH(QString, leave);
        connectUnit(usb);
        auto *editor = w<TimeSlotTimeEdit>("timeEditor_1");
        QCOMPARE(wordAt(unit()->parameters(), emu::param::SlotTime), emu::UnitEmulator::bcdTime(8, 0, 0));
        focusControl(m_window.get(), editor);
        editor->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(editor, QStringLiteral("125"));
        QCOMPARE(textOf(editor), QStringLiteral("12:5"));
        if (leave == QLatin1String("tab")) {
            QTest::keyClick(editor, Qt::Key_Tab);
            QTRY_VERIFY(!editor->hasFocus());
        } else if (leave == QLatin1String("enter")) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            w("spinBoxReduction_1")->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(!editor->hasFocus());
        }
        QCOMPARE(textOf(editor), QStringLiteral("12:05"));
        const uint32_t typed = emu::UnitEmulator::bcdTime(12, 5, 0);
        QTRY_COMPARE_WITH_TIMEOUT(wordAt(unit()->parameters(), emu::param::SlotTime), typed, LongWait);
        for (const emu::Message &m : unit()->receivedWith(emu::code::SetParameters))
            QCOMPARE(wordAt(m.payload, emu::param::SlotTime), typed);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received() && !m_window->records().param.differs(),
                                 LongWait);
        clearDelivered();
        focusPass(editor);
        noSetsFor(3);
        QCOMPARE(textOf(editor), QStringLiteral("12:05"));
        QCOMPARE(wordAt(unit()->parameters(), emu::param::SlotTime), typed);
    }

    // "1" typed into Monday's start of time slot 1 (1:00, the hour half
    // typed), then a context menu or another window: the editor keeps the
    // "1", and "2" makes 12:00, which reaches the unit.
    void passingFocusLossKeepsAHalfTypedHour_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("popup");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s context menu", link) << usb << true;
            QTest::addRow("%s another window", link) << usb << false;
        }
    }
    void passingFocusLossKeepsAHalfTypedHour()
    {
        QFETCH(bool, usb);
        QFETCH(bool, popup);
        connectUnit(usb);
        auto *editor = w<TimeSlotTimeEdit>("timeEditor_1");
        focusControl(m_window.get(), editor);
        editor->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClick(editor, '1');
        QCOMPARE(textOf(editor), QStringLiteral("1:00"));
        if (popup) {
            QMenu menu;
            menu.addAction(QStringLiteral("Copy"));
            menu.popup(editor->mapToGlobal(QPoint(5, 5)));
            QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
            QCOMPARE(textOf(editor), QStringLiteral("1:00"));
            menu.close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else {
            QWidget other;
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, LongWait));
            QCOMPARE(textOf(editor), QStringLiteral("1:00"));
            other.hide();
            m_window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_window.get(), LongWait));
        }
        QTRY_VERIFY_WITH_TIMEOUT(editor->hasFocus(), LongWait);
        QCOMPARE(textOf(editor), QStringLiteral("1:00"));
        QTest::keyClick(editor, '2');
        QCOMPARE(textOf(editor), QStringLiteral("12:00"));
        QTest::keyClick(editor, Qt::Key_Tab);
        QTRY_VERIFY(!editor->hasFocus());
        QTRY_COMPARE_WITH_TIMEOUT(wordAt(unit()->parameters(), emu::param::SlotTime),
                                  emu::UnitEmulator::bcdTime(12, 0, 0), LongWait);
    }

    // Closing with a field whose text is no whole value: nothing is sent
    // for it and the log says so.
    void closeSkipsUnfinishedText_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("setCode");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s address", link) << usb << "lineEditIpAddress" << "192.168." << int(emu::code::SetEthParameters);
            QTest::addRow("%s empty spin box", link) << usb << "spinBoxSanctionDelay" << "\b" << int(emu::code::SetParameters);
        }
    }
    void closeSkipsUnfinishedText()
    {
        QFETCH(bool, usb);
        QFETCH(QString, control);
        QFETCH(QString, keys);
        QFETCH(int, setCode);
        connectUnit(usb);
        const QByteArray param = unit()->parameters();
        const QByteArray net = unit()->network();
        QWidget *c = w(control.toLatin1().constData());
        focusSelected(c);
        if (keys == QLatin1String("\b"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        else
            QTest::keyClicks(QApplication::focusWidget(), keys);
        QVERIFY(m_window->close());
        QVERIFY(!QTest::qWaitFor([&] { return countOf(delivered(), uint8_t(setCode)) > 0; }, 1000));
        QCOMPARE(unit()->parameters(), param);
        QCOMPARE(unit()->network(), net);
        QCOMPARE(logLines().filter(QStringLiteral("closeEvent->")),
                 QStringList{QStringLiteral("closeEvent-> %1: unfinished entry not sent to the unit").arg(control)});
    }

    // A unit answering after 3.9 s, or one that leaves a clock request
    // unanswered: an edit with Enter, then close. The log says "sent, not
    // confirmed" only when the set reached the unit, else "changes not sent".
    void closeLogsWhatReachedTheUnit_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("clockUnanswered");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s slow unit", link) << usb << false;
            QTest::addRow("%s clock unanswered", link) << usb << true;
        }
    }
    void closeLogsWhatReachedTheUnit()
    {
        QFETCH(bool, usb);
        QFETCH(bool, clockUnanswered);
        connectUnit(usb);
        if (clockUnanswered) {
            unit()->withholdReplies(emu::code::GetTimeDate);
            const int clocks = countOf(delivered(), emu::code::GetTimeDate);
            QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetTimeDate) > clocks, LongWait);
        } else {
            setReplyDelay(3900);
        }
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusSelected(delay);
        QTest::keyClicks(delay, QStringLiteral("44"));
        QTest::keyClick(delay, Qt::Key_Return);
        QVERIFY(m_window->close());
        const QStringList lines = logLines().filter(QStringLiteral("closeEvent->"));
        if (lines.isEmpty()) {
            // Taken within the bound (a link that does not wait for the clock's answer).
            QCOMPARE(fieldOf(unit()->parameters(), emu::param::SanctionDelay), QByteArray("\xc0\x02", 2));
            return;
        }
        QCOMPARE(lines.size(), 1);
        const bool reached =
            QTest::qWaitFor([&] { return countOf(delivered(), emu::code::SetParameters) > 0; }, 1000);
        if (reached)
            QCOMPARE(lines.first(), QStringLiteral("closeEvent-> parameter record: sent, not confirmed by the unit"));
        else
            QCOMPARE(lines.first(), QStringLiteral("closeEvent-> parameter record: changes not sent to the unit"));
    }
};

WINDOWTEST_MAIN(TestWindowEditEnds)
#include "tst_window_editends.moc"
