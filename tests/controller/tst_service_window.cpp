// The service, test, clock and network controls of a window connected to
// the unit emulator over TCP or over the USB stand-in: what each sends,
// through which link, and what each writes into the records.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "protocol/devicecommand.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";
const QByteArray OneUnitIni = "[Network]\nsize=1\n1\\name=Bench\n1\\ip=127.0.0.2\n";

// "cc" or "cc:payload" per message, without the periodic requests.
QString sent(const QVector<emu::Message> &messages)
{
    QStringList s;
    for (const emu::Message &m : messages) {
        if (m.cmd == emu::code::GetTimeDate || m.cmd == emu::code::GetLiveValues)
            continue;
        QString one = QString::asprintf("%02x", m.cmd);
        if (!m.payload.isEmpty())
            one += QLatin1Char(':') + QString::fromLatin1(m.payload.toHex(' '));
        s << one;
    }
    return s.join(QStringLiteral(", "));
}

QString hex8(const uint8_t *buffer)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(buffer), 8).toHex(' '));
}

} // namespace

class TestServiceWindow : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_questions; // "title|text" of each confirmation asked
    bool m_confirm = false;  // the answer to it

    // A new window whose history message boxes (e.g. the one the unit's
    // sample-counter reset reply opens) do not wait for a user.
    void resetWindow()
    {
        MainWindow::Dialogs dialogs;
        dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &) {};
        dialogs.confirm = [this](QWidget *, const QString &title, const QString &text) {
            m_questions << title + QLatin1Char('|') + text;
            return m_confirm;
        };
        MainWindow::setDialogs(dialogs);
        m_window.reset(new MainWindow);
    }

    void connectUnit(bool usb, emu::UnitKind kind = emu::UnitKind::MkIIApplication, const QByteArray &ini = {})
    {
        if (usb) {
            m_id = hidstub::addDevice(kind);
            writeIni(m_dir, ini.isNull() ? QByteArray() : ini);
            resetWindow();
        } else {
            QVERIFY2(serveOverTcp(kind, UnitAddress, cTcpClient::DefaultPort), qPrintable(m_server->errorString()));
            writeIni(m_dir, OneUnitIni + ini);
            resetWindow();
            emit widget<QComboBox>(m_window.get(), "comboBoxIpList")->activated(0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetMicSerialNumber) == 1, LongWait);
        // The replies to the connection's requests are in: on an mkII the
        // microphone's serial number, asked last, is shown; a first-generation
        // unit is asked for its live mode and address after it.
        if (kind == emu::UnitKind::FirstGenApplication)
            QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        else
            QTRY_VERIFY_WITH_TIMEOUT(!widget<QLineEdit>(m_window.get(), "lineEditSerialNumberMic")->text().isEmpty(),
                                     LongWait);
        clearDelivered();
        logLines().clear();
    }

    // After a click: the button's first message (`expected` starts with
    // its code) has arrived, clock requests queued before the click may
    // arrive first; then a clock request that arrived after it, queued
    // after everything the click queued. Nothing expected: two ticks, the
    // second queued after the click.
    void waitForButtonMessages(const QString &expected)
    {
        if (expected.isEmpty()) {
            QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        } else {
            const uint8_t first = uint8_t(expected.left(2).toUInt(nullptr, 16));
            QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), first) >= 1, LongWait);
            QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        }
    }

    void click(const char *name)
    {
        auto *b = widget<QPushButton>(m_window.get(), name);
        QVERIFY(b);
        emit b->clicked(false);
    }

    void addLinks()
    {
        QTest::addColumn<bool>("usb");
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
    }

    void init()
    {
        logLines().clear();
        m_questions.clear();
    }

    void cleanup()
    {
        m_window.reset();
        releaseUnits();
    }

    // Each button sends exactly its commands and payloads, over either link.
    void buttonsSend_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected"); // %1: device serial buffer, %2: microphone serial buffer
        const struct
        {
            const char *button;
            const char *expected;
        } rows[] = {
            {"pushButtonLedTest", "29:50"},
            {"pushButtonMicSensitivity", "13"},
            {"pushButtonPreAmp", "12"},
            {"pushButtonDeleteSamples", "c9"},
            {"pushButtonSaveSerialNumber", "34:%1, 32"},
            {"pushButtonSaveSerialNumberMic", "36:%2, 35"},
            {"pushButtonDeleteSamples_2", "d0:55"},
            {"pushButtonCmdDebug", "04"},
            {"pushButtonDay1", "1f:00 32 02 19 07 0a ea 07"},
            {"pushButtonDay2", "1f:00 32 01 1d 07 03 ea 07"},
        };
        for (bool usb : {false, true}) {
            for (const auto &r : rows)
                QTest::addRow("%s %s", usb ? "usb" : "tcp", r.button)
                    << usb << QString::fromLatin1(r.button) << QString::fromLatin1(r.expected);
        }
    }
    void buttonsSend()
    {
        QFETCH(bool, usb);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        connectUnit(usb);
        expected.replace(QLatin1String("%1"), hex8(m_window->serialNumberBuffer()));
        expected.replace(QLatin1String("%2"), hex8(m_window->micSerialNumberBuffer()));
        click(button.toLatin1().constData());
        waitForButtonMessages(expected);
        // A pre-amplifier result is written into the parameters and sent:
        // only the button's own messages lead.
        const bool followed = button == QLatin1String("pushButtonPreAmp");
        if (followed) {
            const QString got = sent(delivered());
            QVERIFY2(got == expected || got.startsWith(expected + QLatin1Char(',')), qPrintable(got));
        } else
            QCOMPARE(sent(delivered()), expected);
    }

    // The serial-number buffers hold what the unit reported.
    void serialBuffersFromTheUnit()
    {
        connectUnit(true);
        QByteArray serial = unit()->serialNumber().left(8);
        serial.append(QByteArray(8 - serial.size(), '\0'));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_window->serialNumberBuffer()), 8), serial);
        QByteArray mic = unit()->micSerialNumber().left(6);
        mic.append(QByteArray(8 - mic.size(), '\0'));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_window->micSerialNumberBuffer()), 8), mic);
    }

    // The debug page's buttons go straight to a USB link, never through the
    // routing function.
    void debugPageButtons_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        const int first = int(emu::UnitKind::FirstGenApplication);
        const int mkII = int(emu::UnitKind::MkIIApplication);
        QTest::newRow("first generation, bootloader") << first << "pushButton" << "07";
        QTest::newRow("first generation, debug") << first << "pushButton_3" << "04";
        QTest::newRow("first generation, sample counter") << first << "pushButton_4" << "c9";
        QTest::newRow("mkII, bootloader") << mkII << "pushButton" << "";
        QTest::newRow("mkII, debug") << mkII << "pushButton_3" << "04";
        QTest::newRow("mkII, sample counter") << mkII << "pushButton_4" << "";
        QTest::newRow("tcp, debug") << -1 << "pushButton_3" << "";
        QTest::newRow("tcp, sample counter") << -1 << "pushButton_4" << "";
    }
    void debugPageButtons()
    {
        QFETCH(int, kind);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        if (kind < 0)
            connectUnit(false);
        else
            connectUnit(true, emu::UnitKind(kind));
        unit()->setAutoRestart(false);
        click(button.toLatin1().constData());
        waitForButtonMessages(expected);
        QCOMPARE(sent(delivered()), expected);
    }

    // Factory defaults only after Ok, in this order; the replies read the
    // records again.
    void factoryDefaults_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("ok");
        QTest::newRow("tcp ok") << false << true;
        QTest::newRow("tcp cancel") << false << false;
        QTest::newRow("usb ok") << true << true;
        QTest::newRow("usb cancel") << true << false;
    }
    void factoryDefaults()
    {
        QFETCH(bool, usb);
        QFETCH(bool, ok);
        connectUnit(usb);
        m_confirm = ok;
        click("pushButtonDefaultParameters");
        QCOMPARE(m_questions, QStringList{QStringLiteral("Default settings|Do you want to load default settings?")});
        auto sentCodes = [this] { return sent(delivered()).split(QStringLiteral(", "), Qt::SkipEmptyParts); };
        if (!ok) {
            QVERIFY(waitForTicks([this] { return delivered(); }, 1));
            QTest::qWait(300);
            QCOMPARE(sentCodes(), QStringList());
            return;
        }
        // Over TCP the messages leave one a tick: wait for the read-backs.
        QTRY_VERIFY_WITH_TIMEOUT(sentCodes().contains(QStringLiteral("14")) && sentCodes().contains(QStringLiteral("17")),
                                 LongWait);
        const QStringList codes = sentCodes();
        QVERIFY(codes.size() >= 3);
        QCOMPARE(codes.mid(0, 3), (QStringList{QStringLiteral("16"), QStringLiteral("19"), QStringLiteral("48")}));
        QVERIFY(codes.contains(QStringLiteral("14")));
        QVERIFY(codes.contains(QStringLiteral("17")));
    }

    // Over TCP the link is dropped after the reboot command went out.
    void rebootDropsTheTcpLink()
    {
        connectUnit(false);
        unit()->setAutoRestart(false);
        click("pushButtonReboot");
        QVERIFY(m_server->hasClient());
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->hasClient(), LongWait);
        QCOMPARE(sent(delivered()).left(2), QStringLiteral("05"));
        QCOMPARE(countOf(delivered(), emu::code::Reboot), 1);
    }

    void rebootOverUsbKeepsTheLink()
    {
        connectUnit(true);
        unit()->setAutoRestart(false);
        click("pushButtonReboot");
        QTRY_COMPARE_WITH_TIMEOUT(sent(delivered()), QStringLiteral("05"), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        QTest::qWait(50);
        QCOMPARE(sent(delivered()), QStringLiteral("05"));
        QVERIFY(hidstub::isOpen(m_id));
    }

    // Serial-number edits: a valid one replaces the buffer and stamps the
    // information record, which the saving tick then sends; a refused one
    // shows the buffer again and stamps nothing.
    void serialNumberEdits_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("buffer");
        QTest::newRow("device 123456") << false << "123456" << true << QByteArray("123456\0\0", 8);
        QTest::newRow("device 5 digits") << false << "12345" << false << QByteArray();
        QTest::newRow("device not a number") << false << "12345A" << false << QByteArray();
        QTest::newRow("device empty") << false << "" << false << QByteArray();
        QTest::newRow("mic 6 characters") << true << "AB-12x" << true << QByteArray("AB-12x\0\0", 8);
        QTest::newRow("mic short") << true << "7" << true << QByteArray("7\0\0\0\0\0\0\0", 8);
        QTest::newRow("mic empty") << true << "" << true << QByteArray(8, '\0');
    }
    void serialNumberEdits()
    {
        QFETCH(bool, mic);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, buffer);
        connectUnit(false);
        const QByteArray before = QByteArray(
            reinterpret_cast<const char *>(mic ? m_window->micSerialNumberBuffer() : m_window->serialNumberBuffer()), 8);
        const QByteArray infoBefore = RecordToByteArray(m_window->records().info.working);
        auto *edit = widget<QLineEdit>(m_window.get(), mic ? "lineEditSetSerialNumberMic" : "lineEditSetSerialNumber");
        auto *shown = widget<QLineEdit>(m_window.get(), mic ? "lineEditSerialNumberMic" : "lineEditSerialNumber");
        const QString shownBefore = shown->text();
        shown->setText(QStringLiteral("stale"));
        // Typed over the whole field, as a user does.
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
        emit edit->editingFinished();
        const QByteArray after = QByteArray(
            reinterpret_cast<const char *>(mic ? m_window->micSerialNumberBuffer() : m_window->serialNumberBuffer()), 8);
        QByteArray info = RecordToByteArray(m_window->records().info.working);
        if (!valid) {
            QCOMPARE(after, before);
            QCOMPARE(info, infoBefore);
            QCOMPARE(shown->text(), shownBefore);
            QCOMPARE(edit->text(), shownBefore);
            QVERIFY(waitForTicks([this] { return delivered(); }));
            QTest::qWait(50);
            QCOMPARE(sent(delivered()), QString());
            return;
        }
        QCOMPARE(after, buffer);
        QCOMPARE(shown->text(), QStringLiteral("stale"));
        const uint32_t stamp = BcdDate::fromQDate(QDate::currentDate()).word();
        QByteArray expected = infoBefore;
        std::memcpy(expected.data() + 4, &stamp, 4);
        QCOMPARE(info, expected);
        // Only the information record goes out; the serial number waits for its button.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetInformation), 1, LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
        QCOMPARE(sent(delivered()).left(3), QStringLiteral("18:"));
        expected[151] = char(info.at(151));
        QCOMPARE(unit()->receivedWith(emu::code::SetInformation).first().payload, expected);
        QCOMPARE(countOf(delivered(), emu::code::SetSerialNumber) + countOf(delivered(), emu::code::SetMicSerialNumber),
                 0);
        // The save button sends the edited buffer.
        click(mic ? "pushButtonSaveSerialNumberMic" : "pushButtonSaveSerialNumber");
        const uint8_t setCode = mic ? emu::code::SetMicSerialNumber : emu::code::SetSerialNumber;
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), setCode), 1, LongWait);
        QCOMPARE(unit()->receivedWith(setCode).first().payload, buffer);
    }

    // The service access code comes from the INI file, with a default; a
    // right code shows the service groups, a wrong one hides them, and the
    // typed text is emptied either way. The code is never logged.
    void serviceAccess_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("micEq");
        const int mkII = int(emu::UnitKind::MkIIApplication);
        const int first = int(emu::UnitKind::FirstGenApplication);
        QTest::newRow("default code, tcp") << false << mkII << QByteArray() << "OrvikService" << true << false;
        QTest::newRow("default code, first generation usb")
            << true << first << QByteArray() << "OrvikService" << true << true;
        QTest::newRow("default code, mkII usb") << true << mkII << QByteArray() << "OrvikService" << true << false;
        QTest::newRow("case differs") << true << first << QByteArray() << "orvikservice" << false << false;
        QTest::newRow("empty") << true << first << QByteArray() << "" << false << false;
        const QByteArray own = "[General]\nserviceAccessCode=Bench-4711xy\n";
        QTest::newRow("own code") << true << first << own << "Bench-4711xy" << true << true;
        QTest::newRow("default with own code") << true << first << own << "OrvikService" << false << false;
    }
    void serviceAccess()
    {
        QFETCH(bool, usb);
        QFETCH(int, kind);
        QFETCH(QByteArray, ini);
        QFETCH(QString, typed);
        QFETCH(bool, granted);
        QFETCH(bool, micEq);
        connectUnit(usb, emu::UnitKind(kind), ini);
        auto *service = widget<QLineEdit>(m_window.get(), "lineEditService");
        QWidget *const groups[] = {widget<QGroupBox>(m_window.get(), "groupBoxDeleteSamples"),
                                   widget<QGroupBox>(m_window.get(), "groupBoxSerialNumber"),
                                   widget<QGroupBox>(m_window.get(), "groupBoxPreAmp")};
        auto *micEqBox = widget<QGroupBox>(m_window.get(), "groupBoxMicEq");
        for (QWidget *g : groups)
            QVERIFY(g->isHidden());
        service->setText(typed);
        emit service->editingFinished();
        click("pushButtonServicePassword");
        QCOMPARE(m_window->serviceMode(), granted);
        for (QWidget *g : groups)
            QCOMPARE(!g->isHidden(), granted);
        QCOMPARE(!micEqBox->isHidden(), micEq);
        QCOMPARE(service->text(), QString());
        // The typed text was emptied: pressing again is a wrong code.
        click("pushButtonServicePassword");
        QVERIFY(!m_window->serviceMode());
        for (QWidget *g : groups)
            QVERIFY(g->isHidden());
        QVERIFY(micEqBox->isHidden());
        if (!typed.isEmpty()) {
            for (const QString &line : logLines())
                QVERIFY2(!line.contains(typed), qPrintable(line));
        }
    }

    // Address fields write their 16-byte field of the working network copy
    // and nothing else; the saving tick sends the record as edited.
    void networkFields_data()
    {
        QTest::addColumn<QString>("field"); // line edit, or "dns" for SetDNS, or "dhcp"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("offsets"); // fields written: start offsets of 16 bytes
        QTest::addColumn<QByteArray>("stored");
        const QByteArray ip("192.168.1.50\0\0\0\0", 16);
        QTest::newRow("ip address") << "lineEditIpAddress" << "192.168.001.050" << QVector<int>{8} << ip;
        QTest::newRow("gateway and dns") << "lineEditGatewayAddress" << "010.000.000.001" << QVector<int>{24, 56}
                                         << QByteArray("10.0.0.1\0\0\0\0\0\0\0\0", 16);
        QTest::newRow("subnet") << "lineEditSubnet" << "255.255.000.000" << QVector<int>{40}
                                << QByteArray("255.255.0.0\0\0\0\0\0", 16);
        QTest::newRow("dns alone") << "dns" << "8.8.4.4" << QVector<int>{56} << QByteArray("8.8.4.4\0\0\0\0\0\0\0\0\0", 16);
        QTest::newRow("16 bytes refused") << "ip16" << "1234567890123456" << QVector<int>{} << QByteArray();
        QTest::newRow("15 bytes") << "ip16" << "123.123.123.123" << QVector<int>{8}
                                  << QByteArray("123.123.123.123\0", 16);
        QTest::newRow("dhcp on") << "dhcp" << "" << QVector<int>{} << QByteArray();
    }
    void networkFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVector<int>, offsets);
        QFETCH(QByteArray, stored);
        connectUnit(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        const QByteArray before = RecordToByteArray(m_window->records().net.working);
        QCOMPARE(before.at(3), char(0)); // the emulator's unit has a fixed address
        QByteArray expected = before;
        for (int o : offsets)
            expected.replace(o, 16, stored);
        if (field == QLatin1String("dns")) {
            m_window->SetDNS(text);
        } else if (field == QLatin1String("ip16")) {
            m_window->SetIpAddress(text);
        } else if (field == QLatin1String("dhcp")) {
            widget<QCheckBox>(m_window.get(), "checkBoxDHCP")->setChecked(true);
            expected[3] = char(1);
            // The address fields follow the read-back, not the box.
            QVERIFY(widget<QLineEdit>(m_window.get(), "lineEditIpAddress")->isEnabled());
        } else {
            auto *edit = widget<cTcpLineEdit>(m_window.get(), field.toLatin1().constData());
            edit->setText(text);
            QFocusEvent out(QEvent::FocusOut);
            QApplication::sendEvent(edit, &out);
        }
        const QByteArray after = RecordToByteArray(m_window->records().net.working);
        QCOMPARE(after, expected);
        if (after == before) {
            QVERIFY(waitForTicks([this] { return delivered(); }));
            QTest::qWait(50);
            QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetEthParameters), 1, LongWait);
        QCOMPARE(unit()->receivedWith(emu::code::SetEthParameters).first().payload, expected);
    }

    // Showing the unit's record, and clearing the box on a disconnection,
    // writes nothing into the working copy.
    void dhcpShownIsNotAnEdit()
    {
        m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        QByteArray n = hidstub::emulator(m_id)->network();
        n[3] = char(2); // DHCP, by a value other than 1
        QVERIFY(hidstub::emulator(m_id)->setNetwork(n));
        writeIni(m_dir, QByteArray());
        resetWindow();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QVERIFY(widget<QCheckBox>(m_window.get(), "checkBoxDHCP")->isChecked());
        QCOMPARE(int(m_window->records().net.working.dhcp), 2);
        QVERIFY(waitForTicks([this] { return delivered(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
        hidstub::unplug(m_id);
        QTRY_VERIFY_WITH_TIMEOUT(!widget<QCheckBox>(m_window.get(), "checkBoxDHCP")->isChecked(), LongWait);
        QCOMPARE(int(m_window->records().net.working.dhcp), 2);
    }

    // Network edits on a first-generation unit are never sent.
    void firstGenerationNetworkNotSent()
    {
        connectUnit(true, emu::UnitKind::FirstGenApplication);
        m_window->SetIpAddress(QStringLiteral("10.1.2.3"));
        widget<QCheckBox>(m_window.get(), "checkBoxDHCP")->setChecked(true);
        QVERIFY(waitForTicks([this] { return delivered(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
    }

    // The clock is set from the computer's local time.
    void clockFromLocalTime()
    {
        const QByteArray oldTz = qgetenv("TZ");
        qputenv("TZ", "XYZ-5"); // five hours ahead of universal time
        tzset();
        connectUnit(false);
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(5 * 3600);
        click("pushButtonRtc");
        const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(5 * 3600);
        qputenv("TZ", oldTz);
        tzset();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetTimeDate), 1, LongWait);
        const QByteArray got = unit()->receivedWith(emu::code::SetTimeDate).first().payload;
        auto bytes = [](const QDateTime &t) {
            const QDate d = t.date();
            const QTime c = t.time();
            const uint16_t y = uint16_t(d.year());
            const char b[8] = {char(c.second()), char(c.minute()), char(c.hour()), char(d.day()),
                               char(d.dayOfWeek()), char(d.month()), char(y & 0xFF), char(y >> 8)};
            return QByteArray(b, 8);
        };
        QVERIFY2(got == bytes(before) || got == bytes(after), got.toHex(' ').constData());
        QVERIFY(logged(QStringLiteral("weekday: %1").arg(before.date().dayOfWeek()))
                || logged(QStringLiteral("weekday: %1").arg(after.date().dayOfWeek())));
    }
};

WINDOWTEST_MAIN(TestServiceWindow)
#include "tst_service_window.moc"
