// The firmware and flash replies handed to the window's dispatcher one by
// one, and the page locking of the update slots.

#include "controller/mainwindow.h"
#include "protocol/devicecommand.h"
#include "tests/controller/firmwaretest.h"
#include "tests/controller/windowtest.h"
#include "tools/hidstub/hidstub.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

#include <memory>

using namespace windowtest;
using namespace fwtest;

namespace {

// A firmware information block: identification, build date 08/05/2026,
// version 1.05.
QByteArray infoBlock()
{
    // Only this 40-byte length is accepted by the version replies; bytes 20 to 25 carry what the
    // tests expect rendered, and every other byte stays zero.
    QByteArray b(40, '\0');
    b[20] = 'O';
    b[21] = 'V';
    b[22] = char(0xA8);
    b[23] = char(0x34);
    b[24] = char(0x05);
    b[25] = char(0x01);
    return b;
}

// Builds the 104-byte (0x68) flash information reply: four 24-byte chip records, then the memory
// max address word at 96. In record c, the id and capacity bytes select the name texts and o+4
// holds the max address. Bytes o+8 and o+9 hold the sector count, with o+9 as the high byte. The
// words at o+16 and o+20 are the low and high halves of the unique id.
QByteArray spiInfo()
{
    QByteArray b(104, '\0');
    const uint8_t ids[4] = {0xEF, 0x01, 0x42, 0xC2};
    const uint8_t capacities[4] = {0x17, 0x14, 0x33, 0x16};
    for (int c = 0; c < 4; ++c) {
        const int o = c * 24;
        b[o] = char(ids[c]);
        b[o + 1] = char(capacities[c]);
        b[o + 2] = char(0x77); // not interpreted
        putU32(b, o + 4, 0x00FFFFFFu >> c);
        b[o + 8] = char(0x00);
        b[o + 9] = char(0x10 + c);
        putU32(b, o + 16, 0x89ABCDEFu);
        // Adding c to the high half shifts the expected id by c << 32: c = 2 gives
        // 0x0123456989ABCDEF.
        putU32(b, o + 20, 0x01234567u + uint32_t(c));
    }
    putU32(b, 96, 0x03FFFFFF);
    return b;
}

} // namespace

// Each test gets a new window from init and feeds replies straight to its ProcessMsg; m_boxes
// collects the message boxes shown, and hidstub supplies units and records what is sent to them.
class TestFirmwareUpdateReplies : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<BoxCloser> m_boxes;
    std::unique_ptr<MainWindow> m_window;

    template <typename T>
    T *w(const char *name) const { return widget<T>(m_window.get(), name); }

    // Only the original size goes to ProcessMsg while eight non-zero bytes follow in the buffer,
    // so a handler reading past the stated length would pick up the trailing text and fail the
    // checks.
    void deliver(uint cmd, QByteArray payload)
    {
        const int size = payload.size();
        payload.append("TRAILING", 8);
        m_window->ProcessMsg(cmd, reinterpret_cast<uint8_t *>(payload.data()), uint(size));
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
    }

    // Each test starts from an empty INI file and a new window; the log is cleared after
    // construction so start-up lines do not count against the exact log comparisons.
    void init()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        m_boxes.reset(new BoxCloser);
        logLines().clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_boxes.reset();
        hidstub::reset();
    }

    // Three of the replies fill one line edit each; cmdINFO_IMG1 has none and is checked only
    // through its log line. %1 stands for the payload size, %2 for the rendered version text.
    void versionTexts_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("log");
        QTest::newRow("cmdINFO_BOOT") << uint(cmdINFO_BOOT) << "lineEditBlValue" << "ProcessMsg-> cmdINFO_BOOT size: %1";
        QTest::newRow("cmdINFO_APP") << uint(cmdINFO_APP) << "lineEditAppValue" << "ProcessMsg-> cmdINFO_APP size: %1";
        QTest::newRow("cmdINFO_IMG1") << uint(cmdINFO_IMG1) << "" << "ProcessMsg->cmdINFO_IMG1    : %2";
        QTest::newRow("cmdINFO_IMG2") << uint(cmdINFO_IMG2) << "lineEditFlashValue"
                                      << "ProcessMsg->cmdINFO_IMG2    : %2";
    }
    void versionTexts()
    {
        QFETCH(uint, cmd);
        QFETCH(QString, field);
        QFETCH(QString, log);
        const QStringList fields{"lineEditBlValue", "lineEditAppValue", "lineEditFlashValue"};
        QStringList before;
        for (const QString &f : fields)
            before << w<QLineEdit>(qPrintable(f))->text();

        deliver(cmd, infoBlock());
        QString text;
        for (int i = 0; i < fields.size(); ++i) {
            const QString now = w<QLineEdit>(qPrintable(fields.at(i)))->text();
            if (fields.at(i) == field)
                text = now;
            else
                QCOMPARE(now, before.at(i));
        }
        // With no field, the rendered text is recovered from the single log line, after the part
        // of the pattern that precedes %2.
        if (field.isEmpty()) {
            const QString prefix = log.left(log.indexOf(QLatin1String("%2")));
            QCOMPARE(logLines().size(), 1);
            QVERIFY(logLines().first().startsWith(prefix));
            text = logLines().first().mid(prefix.size());
        }
        QVERIFY2(text.contains(QLatin1String("1.05 build at: 08/05/2026")), qPrintable(text));
        // Boot and app replies log the size, e.g. "ProcessMsg-> cmdINFO_APP size: 40"; image
        // replies log the rendered version text.
        const QString line = log.contains(QLatin1String("%1")) ? log.arg(40) : QString(log).replace("%2", text);
        QVERIFY2(logged(line), qPrintable(logLines().join('\n')));

        // A block of another length is shown as such, also when the length
        // is 40 in its low 8 bits.
        for (int length : {39, 41, 296, 552, 808}) {
            // 296, 552 and 808 are 40 plus 256, 512 and 768, so their low byte is 0x28 = 40; a
            // length check on the low 8 bits alone would take them as valid.
            const QByteArray block = length < 40 ? infoBlock().left(length) : infoBlock() + QByteArray(length - 40, '\0');
            deliver(cmd, block);
            if (!field.isEmpty())
                QCOMPARE(w<QLineEdit>(qPrintable(field))->text(), QStringLiteral(" invalid length received!"));
            else
                QCOMPARE(logLines().last(), QStringLiteral("ProcessMsg->cmdINFO_IMG1    :  invalid length received!"));
            deliver(cmd, infoBlock());
        }
    }

    // A 4-byte address is logged in hex without leading zeros, so 0x00040000 becomes 0x40000; 3 or
    // 8 bytes produce no log line at all.
    void bootloaderAddress()
    {
        QByteArray a(4, '\0');
        putU32(a, 0, 0x00040000);
        deliver(cmdFwGetBLDaddr, a);
        QCOMPARE(logLines(), QStringList{"ProcessMsg->cmdFwGetBLDaddr : 0x40000"});
        logLines().clear();
        deliver(cmdFwGetBLDaddr, a.left(3));
        deliver(cmdFwGetBLDaddr, a + a);
        QCOMPARE(logLines(), QStringList());
    }

    void spiInformation()
    {
        deliver(cmdINFO_SPI, spiInfo());
        const QString row(93, QLatin1Char('='));
        QStringList expected{"ProcessMsg->cmdINFO_SPI", row, "memory max address : 0x3ffffff", row};
        // Ids 0xEF, 0x01 and 0xC2 and capacity codes 0x17, 0x14 and 0x16 have names; 0x42 and 0x33
        // are shown as raw hex.
        const char *const manufacturers[] = {"spi manufacturer: Winbond", "spi manufacturer: Cypress/Spansion",
                                             "spi manufacturer: 0x42", "spi manufacturer: Macronix"};
        const char *const capacities[] = {"spi capacity    : 16MB", "spi capacity    : 2MB", "spi capacity    : 0x33",
                                          "spi capacity    : 8MB"};
        for (int c = 0; c < 4; ++c) {
            expected << manufacturers[c] << capacities[c]
                     << QStringLiteral("spi max address : 0x") + QString::number(0x00FFFFFFu >> c, 16)
                     << QStringLiteral("spi max sectors : ") + QString::number(0x100 * (0x10 + c))
                     << QStringLiteral("spi unique id   : 0x%1").arg(0x0123456789ABCDEFull + (quint64(c) << 32), 0, 16)
                     << row;
        }
        QCOMPARE(logLines(), expected);

        logLines().clear();
        // Four bytes short of 0x68 = 104: the whole reply is rejected with both sizes logged, and
        // no chip lines appear.
        deliver(cmdINFO_SPI, spiInfo().left(100));
        QCOMPARE(logLines(), (QStringList{"ProcessMsg->cmdINFO_SPI invalid size received", "received size      : 100",
                                          "SpiMemoryInfo size : 0x68"}));
    }

    // Outside a staging no packet reply is awaited, whatever its size or
    // status: each is logged as such and changes nothing.
    void packetRepliesOutsideAStaging()
    {
        const QByteArray payloads[] = {QByteArray("\x01\x00", 2), QByteArray(), QByteArray("\x01", 1),
                                       QByteArray("\x00", 1)};
        QStringList expected;
        for (uint c : {uint(cmdFwDataPacket3), uint(cmdFwDataPacket8), uint(cmdFwDataPacket0)}) {
            for (const QByteArray &payload : payloads) {
                deliver(c, payload);
                // The number in the log is the code's offset from cmdFwDataPacket0, so 3 and 8 for
                // the first two loops.
                expected << QStringLiteral("SpiPacketReply-> cmdFwDataPacket%1 reply not awaited, ignored")
                                .arg(c - cmdFwDataPacket0);
            }
        }
        QCOMPARE(logLines(), expected);
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);
    }

    // Checksum and program replies with no update running: logged, and
    // neither the flash programmed nor a result claimed.
    void resultRepliesOutsideAnUpdate_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<QString>("line");
        QTest::newRow("checksum ok") << uint(cmdFwCheckSum) << "ProcessMsg->cmdFwCheckSum: 0x0";
        QTest::newRow("checksum fault") << uint(cmdFwCheckSum) << "ProcessMsg->cmdFwCheckSum: 0x1";
        QTest::newRow("program ok") << uint(cmdFwProgramStmFlash) << "ProcessMsg->cmdFwProgramStmFlash: 0x0";
        QTest::newRow("program fault") << uint(cmdFwProgramStmFlash) << "ProcessMsg->cmdFwProgramStmFlash: 0x1";
    }
    void resultRepliesOutsideAnUpdate()
    {
        QFETCH(uint, cmd);
        QFETCH(QString, line);
        // Waits until the connection sequence has sent GetEthParameters, so the reply arrives with
        // a unit connected but no update started.
        const int id = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(id), emu::code::GetEthParameters), 1, LongWait);
        logLines().clear();
        deliver(cmd, QByteArray(1, line.endsWith('1') ? '\x01' : '\x00'));
        QVERIFY(logged(line));
        QVERIFY(logged(line.left(line.indexOf(QLatin1String(": 0x"))) + QStringLiteral(": not awaited, ignored")));
        // Gives the event loop time, so any reaction queued by the reply would reach the stub
        // before the counts are checked.
        QTest::qWait(300);
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(countOf(hidstub::deliveredMessages(id), emu::code::FwProgramStmFlash), 0);
        QCOMPARE(countOf(hidstub::deliveredMessages(id), emu::code::Reboot), 0);
    }

    // The network group after an update follows the unit's generation.
    void locking_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("network");
        QTest::newRow("first generation") << int(emu::UnitKind::FirstGenApplication) << false;
        QTest::newRow("mkII") << int(emu::UnitKind::MkIIApplication) << true;
    }
    void locking()
    {
        QFETCH(int, kind);
        QFETCH(bool, network);
        hidstub::addDevice(emu::UnitKind(kind));
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        auto *bar = w<QProgressBar>("progressBarFirmwareUpdate");
        // Non-zero bar values before each call show that both UpdateStarted and UpdateFinished
        // reset the progress to 0.
        bar->setValue(40);
        m_window->UpdateStarted();
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(!w<QGroupBox>("groupBoxNetwork")->isEnabled());
        QCOMPARE(bar->value(), 0);
        bar->setValue(70);
        m_window->UpdateFinished();
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(w<QGroupBox>("groupBoxNetwork")->isEnabled(), network);
        QCOMPARE(bar->value(), 0);
    }

    // Cancelling the file dialog empties the file name; Update then warns.
    void cancelledDialog()
    {
        DialogStandIn dialog;
        dialog.install();
        hidstub::addDevice(emu::UnitKind::MkIIApplication);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        w<QLineEdit>("lineEditHexFileName")->setText(QStringLiteral("old.hex"));
        dialog.file = QString();
        m_window->on_pushButtonLoadHexFile_clicked();
        QCOMPARE(w<QLineEdit>("lineEditHexFileName")->text(), QString());
        m_window->on_pushButtonUpdateFirmware_clicked();
        QCOMPARE(m_boxes->texts(), QStringList{NoFileText});
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Caution"));
    }
};

WINDOWTEST_MAIN(TestFirmwareUpdateReplies)
#include "tst_firmwareupdate_replies.moc"
