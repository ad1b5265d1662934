// Saving and restoring a unit's records as a settings file, from a window
// connected to the unit emulator over TCP.

#include "controller/crc8.h"
#include "controller/mainwindow.h"
#include "controller/settingsfile.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace windowtest;

namespace {

// The emulator server listens on this address in init, and OneUnitIni lists it as the only unit.
const char *const UnitAddress = "127.0.0.2";
// A single unit entry; connectUnit selects it by activating combo box row 0.
const QByteArray OneUnitIni = "[Network]\nsize=1\n1\\name=Bench\n1\\ip=127.0.0.2\n";

// The working and last-sent copies of all three records are joined, so one comparison catches a
// change to any of the six copies.
QByteArray storeBytes(const MainWindow &w)
{
    const UnitRecordStore &r = w.records();
    QByteArray b;
    b += RecordToByteArray(r.param.working) + RecordToByteArray(r.param.lastSent);
    b += RecordToByteArray(r.info.working) + RecordToByteArray(r.info.lastSent);
    b += RecordToByteArray(r.net.working) + RecordToByteArray(r.net.lastSent);
    return b;
}

// The last byte is set to the CRC of every byte before it, the same rule withCrcs uses. For a
// 360-byte parameter record that is the CRC of bytes 0..358, written at index 359. The record is
// taken by value, so the caller's bytes stay as they were.
QByteArray withCrc(QByteArray record)
{
    record[record.size() - 1] = char(Crc8(record.constData(), std::size_t(record.size() - 1)));
    return record;
}

// A 629-byte file is built by hand. The header and the version bytes 0x03 and 0x02 match what
// tst_settingsfile's layout test reads at offsets 0..2, 363 and 516. Each record gets a fresh CRC,
// so the file passes every check unless a test alters it afterwards.
QByteArray fileOf(const QByteArray &param, const QByteArray &info, const QByteArray &net)
{
    return QByteArray("\x55\x12\x08", 3) + withCrc(param) + '\x03' + withCrc(info) + '\x02' + withCrc(net);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Returns true only if the file opened and every byte was written. WriteOnly replaces any
    // earlier content.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so comparisons against it fail rather
    // than abort.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSettingsFileWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // cleanup destroys these in the order window, server, unit, so the window goes before the
    // server and emulator it talks to.
    std::unique_ptr<emu::UnitEmulator> m_unit;
    std::unique_ptr<emu::TcpServer> m_server;
    std::unique_ptr<MainWindow> m_window;
    // init clears this name, so a test that never sets it gets an empty name from both dialogs,
    // which the window logs as no file selected.
    QString m_answer; // the file name the dialogs give
    // Each dialog call adds one entry: whether the parent is the window, the save flag, title,
    // suggested name and filter, joined by '|'.
    QStringList m_asked;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QString resultText() const { return widget<QLabel>(m_window.get(), "labelResultText")->text(); }
    bool resultShown() const { return !widget<QLabel>(m_window.get(), "labelResultText")->isHidden(); }

    // Writes the ini, opens a fresh window, selects the unit, and waits until all three records
    // and the serial number request have arrived.
    void connectUnit()
    {
        writeIni(m_dir, OneUnitIni);
        m_window.reset(new MainWindow);
        emit widget<QComboBox>(m_window.get(), "comboBoxIpList")->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().info.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(m_unit->received(), emu::code::GetMicSerialNumber), 1, LongWait);
        // Let the first saving ticks pass.
        QVERIFY(waitForTicks([this] { return m_unit->received(); }, 1));
        // Clearing the emulator's message log and the captured log makes later counts start from
        // zero, after connection traffic.
        m_unit->clearReceived();
        logLines().clear();
    }

    int setCount() const
    {
        // Counts every set command of the three kinds, used to prove that nothing was sent.
        return countOf(m_unit->received(), emu::code::SetParameters)
               + countOf(m_unit->received(), emu::code::SetInformation)
               + countOf(m_unit->received(), emu::code::SetEthParameters);
    }

private slots:
    // Installed once for the whole run. The lambda reads m_window and m_answer at each call, so
    // every test's own values apply.
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        MainWindow::Dialogs dialogs;
        dialogs.fileName = [this](QWidget *parent, bool save, const QString &title, const QString &name,
                                  const QString &filter) {
            // The two flags come out as 1 or 0, giving entries such as 1|1|Save settings file|...
            // .
            m_asked << QStringLiteral("%1|%2|%3|%4|%5").arg(parent == m_window.get()).arg(save).arg(title, name, filter);
            return m_answer;
        };
        MainWindow::setDialogs(dialogs);
    }

    void init()
    {
        logLines().clear();
        m_asked.clear();
        m_answer.clear();
        // Each test gets a new emulator, so changes one test sends never reach the next.
        m_unit.reset(new emu::UnitEmulator(emu::UnitKind::MkIIApplication));
        // The unit's records carry stale CRCs and set reserved bytes.
        QByteArray p = m_unit->parameters();
        p[42] = char(0xA5);
        p[358] = char(0x5A);
        // Byte 359 is the parameter CRC. Inverting all its bits makes it disagree with the
        // record's contents.
        p[359] = char(p.at(359) ^ 0xFF);
        QVERIFY(m_unit->setParameters(p));
        QByteArray i = m_unit->information();
        i[0] = char(0x11);
        i[100] = char(0x22);
        QVERIFY(m_unit->setInformation(i));
        QByteArray n = m_unit->network();
        n[0] = char(0x33);
        n[105] = char(0x44);
        QVERIFY(m_unit->setNetwork(n));
        m_server.reset(new emu::TcpServer(m_unit.get()));
        // Listening on the client's default port at UnitAddress lets the window reach the emulator
        // without any port setting.
        QVERIFY2(m_server->listen(QHostAddress(QLatin1String(UnitAddress)), cTcpClient::DefaultPort),
                 qPrintable(m_server->errorString()));
    }

    void cleanup()
    {
        // Teardown order: window first, then the HID stub state, the server and finally the
        // emulator.
        m_window.reset();
        hidstub::reset();
        m_server.reset();
        m_unit.reset();
    }

    // The file holds the working copies byte for byte with fresh CRCs, which
    // go into the working copies too; the saving tick then sends each copy
    // whose CRC was stale, and nothing else. A second save gives the same file.
    void saveWritesTheWorkingCopies()
    {
        connectUnit();
        const QByteArray param = RecordToByteArray(m_window->records().param.working);
        const QByteArray info = RecordToByteArray(m_window->records().info.working);
        const QByteArray net = RecordToByteArray(m_window->records().net.working);
        // After connecting, the working copy equals the unit's bytes, so it still holds the stale
        // parameter CRC.
        QCOMPARE(param, m_unit->parameters());

        m_answer = path("unit.s89");
        m_window->on_pushButtonSaveSettings_clicked();
        // The save dialog is parented to the window, with save flag 1, the suggested name *.s89
        // and the settings filter.
        QCOMPARE(m_asked, QStringList{QStringLiteral("1|1|Save settings file|*.s89|Settings file (*.s89)")});
        const QByteArray file = readFile(m_answer);
        QCOMPARE(file, fileOf(param, info, net));
        // The logged CRC is the parameter CRC byte of the written file, at offset 362.
        QVERIFY(logged(QString::asprintf("on_pushButtonSaveSettings_clicked->  crc: 0x%02x", uint8_t(file.at(362)))));
        QVERIFY(!resultShown());
        // Saving writes the fresh CRCs back into the working copies, not only into the file.
        QCOMPARE(RecordToByteArray(m_window->records().param.working), withCrc(param));
        QCOMPARE(RecordToByteArray(m_window->records().info.working), withCrc(info));
        QCOMPARE(RecordToByteArray(m_window->records().net.working), withCrc(net));

        // Only the parameter record had a stale CRC.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(m_unit->received(), emu::code::SetParameters), 1, LongWait);
        QVERIFY(waitForTicks([this] { return m_unit->received(); }));
        QTest::qWait(50);
        QCOMPARE(m_unit->receivedWith(emu::code::SetParameters).first().payload, withCrc(param));
        // Both branches give 1 plus one for each of the information and network records whose CRC
        // withCrc changed. The count therefore holds whichever of those records had stale CRCs.
        QCOMPARE(setCount(), withCrc(info) == info && withCrc(net) == net ? 1 : 1 + (withCrc(info) != info)
                                                                                  + (withCrc(net) != net));

        m_window->on_pushButtonSaveSettings_clicked();
        // The working copies already carry fresh CRCs, so a second save gives the same bytes.
        QCOMPARE(readFile(m_answer), file);
    }

    // A complete file replaces the three working copies exactly, the last-sent
    // copies stay, and the saving tick sends the three records as loaded.
    void loadReplacesTheWorkingCopies()
    {
        connectUnit();
        QByteArray param = m_unit->parameters();
        // Changes in a threshold, in reserved bytes and in the address setting show that the whole
        // record is loaded, not selected fields.
        param[19] = char(80);    // a threshold
        param[43] = char(0x77);  // reserved
        QByteArray info = m_unit->information();
        info[120] = char(0x66);  // reserved
        QByteArray net = m_unit->network();
        net[3] = char(0);        // fixed address
        net[106] = char(0x55);   // reserved
        const QByteArray file = fileOf(param, info, net);
        QVERIFY(writeFile(path("load.s89"), file));
        // A copy of the store, so the last-sent copies can be checked after the load.
        const UnitRecordStore before = m_window->records();

        m_answer = path("load.s89");
        m_window->on_pushButtonLoadSettings_clicked();
        // Opening uses save flag 0 and its own title, with the same name and filter.
        QCOMPARE(m_asked, QStringList{QStringLiteral("1|0|Open settings file|*.s89|Settings file (*.s89)")});
        const UnitRecordStore &r = m_window->records();
        QCOMPARE(RecordToByteArray(r.param.working), withCrc(param));
        QCOMPARE(RecordToByteArray(r.info.working), withCrc(info));
        QCOMPARE(RecordToByteArray(r.net.working), withCrc(net));
        QCOMPARE(RecordToByteArray(r.param.lastSent), RecordToByteArray(before.param.lastSent));
        QCOMPARE(resultText(), QStringLiteral("Network configuration succesfull restored from file: ") + m_answer);
        QVERIFY(logged(QStringLiteral("on_pushButtonLoadSettings_clicked -> parameter structure succesfull restored")));
        QVERIFY(logged(QStringLiteral("on_pushButtonLoadSettings_clicked -> info structure succesfull restored")));
        QVERIFY(logged(QStringLiteral(
            "on_pushButtonLoadSettings_clicked -> network configuration structure succesfull restored")));
        // The CRC line is logged exactly once per load.
        QCOMPARE(loggedCount(QString::asprintf("on_pushButtonLoadSettings_clicked->  crc: 0x%02x", uint8_t(file.at(362)))),
                 1);

        QTRY_COMPARE_WITH_TIMEOUT(m_unit->parameters(), withCrc(param), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_unit->information(), withCrc(info), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_unit->network(), withCrc(net), LongWait);

        // Saved again: the same file.
        QTRY_VERIFY_WITH_TIMEOUT(r.param.received() && r.net.received(), LongWait);
        m_answer = path("again.s89");
        m_window->on_pushButtonSaveSettings_clicked();
        // The working copies now equal the loaded records with their CRCs, so saving reproduces
        // the loaded file byte for byte.
        QCOMPARE(readFile(m_answer), file);
    }

    // A file loaded while the user is typing into a spin box: the typing
    // ends unfinished, the box shows the file's value, the unit gets the
    // file's record, and leaving the box later sends nothing of the typing.
    void loadEndsTheEditUnderWay()
    {
        connectUnit();
        m_window->show();
        m_window->activateWindow();
        // The window must be active for the focus and key clicks to reach the spin box.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), LongWait));
        auto *box = widget<QSpinBox>(m_window.get(), "spinBoxSanctionDelay");
        QCOMPARE(box->value(), 30);
        focusControl(m_window.get(), box);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("123"));
        // The box shows its suffix "s" after the typed digits; the typed value is still
        // unfinished.
        QCOMPARE(box->text(), QStringLiteral("123s"));

        QByteArray param = m_unit->parameters();
        // 75 << 4 = 1200 = 0x04B0, stored low byte first as b0 04.
        const QByteArray fileDelay("\xb0\x04", 2); // 75 s, stored << 4
        param.replace(emu::param::SanctionDelay, 2, fileDelay);
        QVERIFY(writeFile(path("delay.s89"), fileOf(param, m_unit->information(), m_unit->network())));
        m_answer = path("delay.s89");
        m_window->on_pushButtonLoadSettings_clicked();
        // QTRY is used because the box may show the loaded value only after the event loop has
        // run.
        QTRY_COMPARE(box->text(), QStringLiteral("75s"));
        QTRY_COMPARE_WITH_TIMEOUT(m_unit->parameters(), withCrc(param), LongWait);
        QVERIFY(box->hasFocus());

        // Left with Tab, given the focus again and left again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!box->hasFocus());
        focusControl(m_window.get(), box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!box->hasFocus());
        // Three ticks pass so any send caused by leaving the box would have been made.
        QVERIFY(waitForTicks([this] { return m_unit->received(); }, 3));
        const QVector<emu::Message> sets = m_unit->receivedWith(emu::code::SetParameters);
        // The only set command is the one from the load, so the typed 123 was never sent.
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets.first().payload, withCrc(param));
        QCOMPARE(m_unit->parameters(), withCrc(param));
        QCOMPARE(box->value(), 75);
    }

    // A file that fails a check changes no record copy and sends nothing;
    // the warning and the result text say why.
    void refusedFileChangesNothing_data()
    {
        // A value of -1 in the value column flips bit 0 of the byte at offset instead of writing a
        // value.
        QTest::addColumn<int>("offset"); // -1: none
        QTest::addColumn<int>("value");
        // The file is doubled until it reaches this size and then cut to it. 4096 comes from 629 →
        // 1258 → 2516 → 5032, cut to 4096. 630 comes from 1258, cut to 630.
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("warning"); // %1: the file's CRC byte
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << -1 << 0 << 0 << "on_pushButtonLoadSettings_clicked-> File size invalid: 0"
                               << "Settings not restored, file has invalid size.";
        QTest::newRow("628 bytes") << -1 << 0 << 628 << "on_pushButtonLoadSettings_clicked-> File size invalid: 628"
                                   << "Settings not restored, file has invalid size.";
        QTest::newRow("630 bytes") << -1 << 0 << 630 << "on_pushButtonLoadSettings_clicked-> File size invalid: 630"
                              << "Settings not restored, file has invalid size.";
        QTest::newRow("long") << -1 << 0 << 4096 << "on_pushButtonLoadSettings_clicked-> File size invalid: 4096"
                              << "Settings not restored, file has invalid size.";
        QTest::newRow("magic") << 0 << 0xAA << 629 << "on_pushButtonLoadSettings_clicked-> Magic number invalid"
                               << "Settings not restored, no magic number detected.";
        QTest::newRow("structure 19") << 1 << 19 << 629 << "on_pushButtonLoadSettings_clicked-> Data is from a newer version"
                                      << "Settings not restored, file has newer structure version.";
        QTest::newRow("parameter version") << 2 << 9 << 629
                                           << "on_pushButtonLoadSettings_clicked-> Wrong typeParamData version"
                                           << "Settings not restored due to invalid structure version.";
        // Offset 100 lies inside the parameter record (3..362), so its CRC no longer matches.
        QTest::newRow("parameter crc") << 100 << -1 << 629
                                       << "on_pushButtonLoadSettings_clicked-> CRC error in parameter structure "
                                          "detected, crc file: 0x%1"
                                       << "Settings not restored due to crc fault.";
        QTest::newRow("information version") << 363 << 4 << 629
                                             << "on_pushButtonLoadSettings_clicked-> Wrong typeInfoData version"
                                             << "Information not restored due to invalid structure version.";
        // Offset 400 lies inside the information record (364..515).
        QTest::newRow("information crc") << 400 << -1 << 629
                                         << "on_pushButtonLoadSettings_clicked-> CRC error in info structure "
                                            "detected, crc file: 0x%1"
                                         << "Information not restored due to crc fault.";
        QTest::newRow("network version") << 516 << 1 << 629
                                         << "on_pushButtonLoadSettings_clicked-> Wrong typeNetconfData version"
                                         << "Network configuration not restored due to invalid structure version.";
        // Byte 628 is the network record's own CRC byte.
        QTest::newRow("network crc") << 628 << -1 << 629
                                     << "on_pushButtonLoadSettings_clicked-> CRC error in network configuration "
                                        "structure detected, crc file: 0x%1"
                                     << "Network configuration not restored due to crc fault.";
    }
    void refusedFileChangesNothing()
    {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(int, size);
        QFETCH(QString, warning);
        QFETCH(QString, result);
        connectUnit();
        QByteArray param = m_unit->parameters();
        // The file's parameters then differ from the unit's record, so a file that was wrongly
        // accepted would change the working copy and cause a set command.
        param[19] = char(81);
        QByteArray file = fileOf(param, m_unit->information(), m_unit->network());
        if (offset >= 0)
            file[offset] = value >= 0 ? char(value) : char(file.at(offset) ^ 0x01);
        while (file.size() < size)
            file += file;
        file.truncate(size);
        // The CRC byte of the block that fails.
        const int crcAt = offset >= 516 ? 628 : offset >= 363 ? 515 : 362;
        QVERIFY(writeFile(path("bad.s89"), file));
        const QByteArray before = storeBytes(*m_window);

        m_answer = path("bad.s89");
        m_window->on_pushButtonLoadSettings_clicked();
        QCOMPARE(storeBytes(*m_window), before);
        if (warning.contains(QLatin1String("%1")))
            warning = warning.arg(uint8_t(file.at(crcAt)), 2, 16, QLatin1Char('0'));
        QVERIFY2(logged(warning), qPrintable(warning));
        QCOMPARE(resultText(), result);
        QVERIFY(!logged(QStringLiteral("on_pushButtonLoadSettings_clicked -> parameter structure succesfull restored")));
        // Waiting a tick checks that the refusal does not send anything later.
        QVERIFY(waitForTicks([this] { return m_unit->received(); }));
        QTest::qWait(50);
        QCOMPARE(setCount(), 0);
        QCOMPARE(storeBytes(*m_window), before);
    }

    // A cancelled dialog does nothing but log.
    void cancelledDialogs()
    {
        connectUnit();
        const QByteArray before = storeBytes(*m_window);
        // A snapshot of the directory, so the test can show that neither cancelled dialog created
        // a file.
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
        m_window->on_pushButtonSaveSettings_clicked();
        m_window->on_pushButtonLoadSettings_clicked();
        QVERIFY(logged(QStringLiteral("on_pushButtonSaveSettings_clicked-> no file selected")));
        QVERIFY(logged(QStringLiteral("on_pushButtonLoadSettings_clicked-> no file selected")));
        QCOMPARE(storeBytes(*m_window), before);
        QVERIFY(!resultShown());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), files);
    }

    // A target that cannot be written is reported, keeps what it held and
    // leaves the working copies as they were.
    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("directory");
        QTest::addColumn<QString>("result");
        // A directory at the target name makes opening the file for writing fail.
        QTest::newRow("directory") << "folder.s89" << true << "Settings not saved, could not open file: ";
        // A name of the longest length a directory entry may have: the file
        // exists, but the temporary file cannot be renamed over it.
        QTest::newRow("no room for the temporary file") << QString(251, QLatin1Char('s')) + QStringLiteral(".s89")
                                                        << false << "Settings not saved, could not write file: ";
        // The folder is never created, so the file cannot be opened and must not appear
        // afterwards.
        QTest::newRow("missing folder") << "missing/unit.s89" << false << "Settings not saved, could not open file: ";
    }
    void unwritableTarget()
    {
        QFETCH(QString, name);
        QFETCH(bool, directory);
        QFETCH(QString, result);
        connectUnit();
        const QString target = m_dir.filePath(name);
        const QByteArray old = "an older settings file";
        // Depending on the row, a directory, an older file with known bytes, or nothing at all
        // occupies the target before the save.
        if (directory)
            QVERIFY(QDir(m_dir.path()).mkdir(name));
        else if (!name.contains(QLatin1Char('/')))
            QVERIFY(writeFile(target, old));
        const QByteArray before = storeBytes(*m_window);

        m_answer = target;
        m_window->on_pushButtonSaveSettings_clicked();
        // The result text ends with the full target path.
        QCOMPARE(resultText(), result + target);
        QCOMPARE(storeBytes(*m_window), before);
        // Each branch checks that the target is as it was: still a directory, still the old bytes,
        // or still absent.
        if (directory)
            QVERIFY(QFileInfo(target).isDir());
        else if (!name.contains(QLatin1Char('/')))
            QCOMPARE(readFile(target), old);
        else
            QVERIFY(!QFileInfo::exists(target));
        // A failed save triggers no set command, checked after a tick has passed.
        QVERIFY(waitForTicks([this] { return m_unit->received(); }));
        QTest::qWait(50);
        QCOMPARE(setCount(), 0);
    }
};

WINDOWTEST_MAIN(TestSettingsFileWindow)
#include "tst_settingsfile_window.moc"
