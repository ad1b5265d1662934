/*
 * Tests cBootloader against an emulated first-generation bootloader reached through the hidapi
 * stub. Each Rig resets the stub, plugs a device whose written reports go to the emulator model,
 * records cBootloader's signals and clicks away its message boxes. Most tests build a HEX file
 * from a random image and call OpenFile, then StartUpdate. They drive the service by calling
 * TimeOut by hand until UpdateFinished, then compare the model's flash with preparedImage() and
 * the written reports with expectedCommands(). Failure tests bend the replies through the model's
 * settings or Rig::filter. g_log collects every log message and is cleared before each test, so
 * tests can check log lines.
 */
#include "firmware/cbootloader.h"

#include "hextestutil.h"
#include "tools/emulator/firstgenbootloader.h"
#include "tools/hidstub/hidstub.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace HexTest;
using Boot = emu::FirstGenBootloader;

namespace {

constexpr uint32_t Start = 0x08000000;
// 0xE0000 bytes is 56 pages of 0x4000, covering sectors 0 to 10; sector 11 starts right after at
// 0x080E0000.
constexpr int AppSize = 0xE0000;
constexpr int Page = 0x4000;
constexpr uint32_t ResetVector = 0x08000189;
// Pages of the generated image that hold only 0xFF: the first page of sector
// 5 and a page inside sector 10.
constexpr int BlankPages[] = {0x20000 / Page, 0xC8000 / Page};

// Filled by captureLog, which initTestCase installs as the message handler, and cleared by init()
// before each test function.
QStringList g_log;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

bool isBlankPage(int page)
{
    for (int p : BlankPages)
        if (p == page)
            return true;
    return false;
}

// An application image of the whole area: random code, reset vector
// 0x08000189, two blank pages and an information block for version 2.11,
// built 16/12/2026.
QByteArray applicationImage(quint32 seed)
{
    QByteArray bin = RandomBytes(AppSize, seed);
    for (int i = 0; i < 4; ++i)
        bin[4 + i] = char(ResetVector >> (8 * i));
    for (int p : BlankPages)
        bin.replace(p * Page, Page, QByteArray(Page, char(0xFF)));
    const int block = AppSize - 40;
    bin[block + 20] = 'O';
    bin[block + 21] = 'R';
    const uint16_t date = uint16_t(16 | (12 << 5) | (26 << 9));
    bin[block + 22] = char(date & 0xFF);
    bin[block + 23] = char(date >> 8);
    bin[block + 24] = char(11);
    bin[block + 25] = char(2);
    return bin;
}

// What the unit's application area must hold after the update: the vector
// table patched to the bootloader, the jump stub to the original reset
// handler and the checksum word that makes the XOR of all words 0.
QByteArray preparedImage(QByteArray bin)
{
    // Replaces the first two vector words.
    const QByteArray vectors = QByteArray::fromHex("FCFF0220" "01000E00");
    bin.replace(0, 8, vectors);
    // Overwrites only the first 20 bytes of the information block, so the marker, date and version
    // at offsets 20 to 25 survive. QByteArray::fromHex skips the spaces, so the replacement is
    // exactly 20 bytes and the image size does not change.
    bin.replace(AppSize - 40, 20, QByteArray::fromHex("4FF6FC70C2F2020085 46 40F28910C0F600000047"));
    uint32_t x = 0;
    // XORs every word except the last one, then stores the result as the last word. XOR over the
    // whole area then becomes 0, which wholeUpdate checks with XorOfWords.
    for (int i = 0; i < AppSize - 4; i += 4)
        x ^= LoadU32(bin, i);
    for (int i = 0; i < 4; ++i)
        bin[AppSize - 4 + i] = char(x >> (8 * i));
    return bin;
}

QByteArray commandReport(uint8_t cmd, uint32_t arg1 = 0, uint32_t arg2 = 0)
{
    // A leading report ID 0 makes the result byte-equal to what cBootloader writes. The failure
    // filters use this to recognise one exact command report.
    return QByteArray(1, '\0') + Boot::command(cmd, arg1, arg2);
}

struct Command
{
    uint8_t cmd;
    uint32_t arg1;
    uint32_t arg2;
    bool operator==(const Command &o) const { return cmd == o.cmd && arg1 == o.arg1 && arg2 == o.arg2; }
};

// QtTest calls this overload to print Commands when a QCOMPARE fails, and it frees the qstrdup'ed
// string itself.
char *toString(const Command &c)
{
    return qstrdup(qPrintable(QStringLiteral("{0x%1, 0x%2, 0x%3}")
                                  .arg(c.cmd, 0, 16)
                                  .arg(c.arg1, 0, 16)
                                  .arg(c.arg2, 0, 16)));
}

// The command reports among the written reports (data reports skipped by
// the length of the write they follow); false when a report is malformed.
bool commandsOf(const QVector<QByteArray> &written, QVector<Command> &commands, QString &error)
{
    for (int i = 0; i < written.size(); ++i) {
        const QByteArray &r = written.at(i);
        // A command report is 65 bytes: report ID 0, 0x02, the command, 0x11, 0x08, arg1 and arg2
        // as little-endian words at 5 and 9, then 52 zero bytes.
        if (r.size() != 65 || r.at(0) != 0 || uint8_t(r.at(1)) != 0x02 || uint8_t(r.at(3)) != 0x11
            || uint8_t(r.at(4)) != 0x08 || r.mid(13) != QByteArray(52, '\0')) {
            error = QStringLiteral("report %1 malformed: %2").arg(i).arg(QString::fromLatin1(r.toHex()));
            return false;
        }
        const Command c{uint8_t(r.at(2)), LoadU32(r, 5), LoadU32(r, 9)};
        commands.append(c);
        // A write of arg2 bytes is followed by ceil(arg2 / 64) data reports, which are not
        // commands. For a 0x4000 page that is 256 reports to skip.
        if (c.cmd == Boot::Write)
            i += int((c.arg2 + 63) / 64);
    }
    return true;
}

// The command sequence of a complete, successful update of applicationImage().
QVector<Command> expectedCommands()
{
    QVector<Command> c{{Boot::InfoBoot, 0, 0}, {Boot::InfoApp, 0, 0}, {Boot::State, 0, 0}, {Boot::Sync, 0, 0}};
    int sector = -1;
    for (int page = 0; page < AppSize / Page; ++page) {
        const uint32_t offset = uint32_t(page * Page);
        // Sectors 0 to 3 are 16 KiB, sector 4 is 64 KiB, and the rest are 128 KiB. For example,
        // offset 0xC8000 gives 5 + 0xA8000 / 0x20000 = 10. The erase argument is the sector number
        // times 8.
        const int s = offset < 0x10000 ? int(offset / 0x4000) : offset < 0x20000 ? 4 : 5 + int((offset - 0x20000) / 0x20000);
        // Each sector is erased once, just before its first page, and each erase is followed by a
        // Sync. For this area that is 11 erases, sectors 0 to 10.
        if (s != sector) {
            sector = s;
            c.append({Boot::Erase, 0, uint32_t(s * 8)});
            c.append({Boot::Sync, 0, 0});
        }
        // A blank page still gets its Sync below but no write. With two blank pages, 54 writes are
        // expected, matching writtenPages().size() in wholeUpdate.
        if (!isBlankPage(page))
            c.append({Boot::Write, offset, uint32_t(Page)});
        c.append({Boot::Sync, 0, 0});
    }
    c.append({Boot::Checksum, 0, 0});
    c.append({Boot::InfoApp, 0, 0});
    c.append({Boot::State, 0, 0});
    c.append({Boot::Run, 0, 0});
    return c;
}

// Failure paths of the update.
enum Scenario {
    // The declaration order matters: failures() tests the ranges EraseError..WriteReplyWithoutByte
    // and Unplugged..ReadFails with comparisons. The rows store the values as int.
    NoReplyInfoBoot, NoReplyErase, NoReplyWrite, NoReplyChecksum, NoReplyConfirmState,
    EraseError, WriteError, LaterEraseError, WriteReplyWithoutByte,
    ChecksumMismatch, ShortChecksumReply,
    Unplugged, DataWriteFails, ReadFails,
    NoBootloader,
};

struct BoxSeen
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    // Whether the update was still running, and whether the model had already been asked to start
    // the application, at the moment the box was seen.
    bool updateRunning;
    bool runWritten;
};

// One emulated bootloader behind the hidapi stand-in, a cBootloader, a record
// of its signals, and a closer for its message boxes.
struct Rig
{
    Boot model;
    int id = 0;
    cBootloader boot;
    QStringList events;
    QList<int> progress;
    QVector<BoxSeen> boxes;
    // Lets a test change the replies (or the device) as reports are written.
    std::function<void(const QByteArray &written, QVector<QByteArray> &replies)> filter;
    // Clicks OK on any visible modal QMessageBox every millisecond. The timer fires in whatever
    // event loop is running while the box is up, so a test is not blocked by the box.
    QTimer closer;

    explicit Rig(bool plugged = true)
    {
        // Clears devices and written reports left by an earlier test before this rig adds its own
        // device.
        hidstub::reset();
        if (plugged)
            plug();
        QObject::connect(&boot, &cBootloader::setProgressBar, [this](int v) { progress.append(v); });
        QObject::connect(&boot, &cBootloader::IsConnected, [this] { events.append("connected"); });
        QObject::connect(&boot, &cBootloader::IsDisConnected, [this] { events.append("disconnected"); });
        QObject::connect(&boot, &cBootloader::BootloaderInfo, [this](const QString &t) { events.append("boot " + t); });
        QObject::connect(&boot, &cBootloader::ApplicationInfo, [this](const QString &t) { events.append("app " + t); });
        QObject::connect(&boot, &cBootloader::UpdateStarted, [this] { events.append("started"); });
        QObject::connect(&boot, &cBootloader::UpdateFinished, [this] { events.append("finished"); });
        closer.setInterval(1);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Snapshots the state at the moment the box appears. wholeUpdate uses it to check that
            // cmdRUN is written only after the box is dismissed.
            boxes.append({box->icon(), box->windowTitle(), box->text(), boot.UpdateRunning(),
                          model.applicationStartRequested()});
            events.append("box");
            box->button(QMessageBox::Ok)->click();
        });
        closer.start();
    }

    void plug()
    {
        hidstub::DeviceInfo info;
        info.vendorId = 0x16D0;
        info.productId = 0x0E9A;
        info.serial = QStringLiteral("BL000017");
        info.manufacturer = QStringLiteral("Orvik");
        info.product = QStringLiteral("Orvik bootloader");
        id = hidstub::addDevice(info, emu::UnitKind::FirstGenApplication);
        // Every report cBootloader writes is answered by the model. The filter, when set, may then
        // edit those replies or act on the stub device before they are returned.
        hidstub::setRawHandler(id, [this](const QByteArray &written) {
            QVector<QByteArray> replies = model.handleReport(written);
            if (filter)
                filter(written, replies);
            return replies;
        });
    }

    // Service ticks by hand (the timer is not running) until done() holds.
    bool tickUntil(const std::function<bool()> &done, int maxTicks = 2000)
    {
        // done() is checked before each tick, so ticks counts only the ticks the condition needed.
        // After maxTicks the result is whatever done() gives then.
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            boot.TimeOut();
            ++ticks;
        }
        return done();
    }
    void tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            boot.TimeOut();
            ++ticks;
        }
    }
    bool finished() const { return events.contains("finished"); }
    QVector<QByteArray> written() const { return hidstub::writtenReports(id); }
    int countCommand(uint8_t cmd) const
    {
        // A malformed report stops the parse. The error is ignored here, so the count covers only
        // the commands parsed before it.
        QVector<Command> c;
        QString e;
        commandsOf(written(), c, e);
        return int(std::count_if(c.begin(), c.end(), [cmd](const Command &x) { return x.cmd == cmd; }));
    }

    // The number of TimeOut calls made through tickUntil and tick; wholeUpdate compares it with
    // the command count.
    int ticks = 0;
};

} // namespace

class TestCBootloader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QByteArray bin;      // applicationImage()
    QByteArray expected; // preparedImage(bin)
    QString hexFile;     // bin as objcopy writes it
    QByteArray sector11; // the bootloader's sector as the model starts with it

    QString makeHex(const QString &name, const QByteArray &bytes, uint32_t start, const QString &tool = "objcopy",
                    const QStringList &extra = {})
    {
        // The image is written to a .bin file and converted by an external tool. On any failure a
        // warning is logged and an empty path is returned, which callers turn into a test failure.
        const QString binPath = dir.filePath(name + ".bin");
        const QString hexPath = dir.filePath(name + ".hex");
        if (!WriteFile(binPath, bytes))
            return QString();
        QString error;
        if (tool == "objcopy")
            error = RunTool("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", Hex(start), binPath, hexPath});
        else
            error = RunTool("srec_cat", QStringList{binPath, "-binary", "-offset", Hex(start), "-o", hexPath, "-intel"}
                                            + extra);
        if (!error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return QString();
        }
        return hexPath;
    }

    // The model starts with its own application and a bootloader pattern in
    // sector 11, which the update must leave alone.
    void prime(Rig &rig)
    {
        // Copies the model's current flash and puts the sector 11 pattern at offset AppSize. The
        // tests later compare flash.mid(AppSize) with it to show the update left that sector
        // alone.
        QByteArray flash = rig.model.flash();
        flash.replace(AppSize, sector11.size(), sector11);
        rig.model.setFlash(flash);
    }

    void verifyNoRun(Rig &rig)
    {
        QVERIFY(!rig.model.applicationStartRequested());
        // id stays 0 when no device was ever plugged (the NoBootloader case). Then there are no
        // written reports to check.
        if (rig.id != 0)
            QCOMPARE(rig.countCommand(Boot::Run), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qInstallMessageHandler(captureLog);
        bin = applicationImage(0x5EED);
        expected = preparedImage(bin);
        // Uses a different seed from the image, so the sector 11 pattern cannot match application
        // bytes by chance.
        sector11 = RandomBytes(0x20000, 0xB00);
        hexFile = makeHex("app", bin, Start);
        QVERIFY(!hexFile.isEmpty());
    }

    void init() { g_log.clear(); }

    // A whole update from HEX files of three record layouts: the flash ends up
    // byte-exact, every command in order, one service tick per command.
    void wholeUpdate_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("objcopy, 16-byte records") << "objcopy" << QStringList();
        QTest::newRow("srec_cat, 32-byte records") << "srec_cat" << QStringList();
        QTest::newRow("srec_cat, 255-byte records") << "srec_cat" << QStringList{"-obs=255"};
    }

    void wholeUpdate()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, extra);
        // The name includes the extra-argument count, so the two srec_cat rows write different
        // files.
        const QString file = tool == "objcopy" ? hexFile : makeHex("app_" + QString::number(extra.size()), bin, Start, tool, extra);
        QVERIFY(!file.isEmpty());

        Rig rig;
        prime(rig);
        const QString oldApp = "1.03 build at: 14/03/2025";
        QVERIFY(rig.boot.OpenFile(file));
        // cBootloader logs the reset vector and the final checksum word when it reads a file.
        // These lines show it applied the same preparation as preparedImage().
        QVERIFY(g_log.contains(" Application address   : 0x08000189"));
        QVERIFY(g_log.contains(QStringLiteral(" Checksum value        : 0x%1")
                                   .arg(LoadU32(expected, AppSize - 4), 8, 16, QLatin1Char('0'))));
        rig.boot.StartUpdate();
        QVERIFY(rig.boot.UpdateRunning());
        QVERIFY(rig.tickUntil([&] { return rig.finished(); }));
        const int ticks = rig.ticks;

        // Flash: the prepared image, sector 11 untouched.
        const QByteArray flash = rig.model.flash();
        QVERIFY2(flash.left(AppSize) == expected, "application area differs from the prepared image");
        QVERIFY(flash.mid(AppSize) == sector11);
        QCOMPARE(XorOfWords(flash.left(AppSize)), 0u);

        // Commands and their report bytes.
        QVector<Command> commands;
        QString error;
        QVERIFY2(commandsOf(rig.written(), commands, error), qPrintable(error));
        QCOMPARE(commands, expectedCommands());
        // Erase arguments for sectors 0 to 10, each sector number times 8.
        QCOMPARE(rig.model.erasedSectors(), (QVector<int>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80}));
        QCOMPARE(rig.model.writtenPages().size(), AppSize / Page - 2);
        QVERIFY(rig.model.applicationStartRequested());

        // One tick opens the device, then one per awaited reply: a page's data
        // reports cost none.
        QCOMPARE(ticks, 1 + commands.size() - 1);

        // Signals, and the success box shown after the checksum was confirmed.
        QCOMPARE(rig.events,
                 (QStringList{"started", "connected", "boot 2.07 build at: 02/06/2021", "app " + oldApp,
                              "app 2.11 build at: 16/12/2026", "box", "finished"}));
        QCOMPARE(rig.boxes.size(), 1);
        QCOMPARE(rig.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(rig.boxes[0].title, QString("Update finised"));
        QCOMPARE(rig.boxes[0].text, QString("Update succesfull, new application is started...."));
        QVERIFY(!rig.boxes[0].updateRunning);
        QVERIFY(!rig.boxes[0].runWritten); // cmdRUN follows the box
        QVERIFY(!rig.boot.UpdateRunning());

        // Progress rises to 100, then returns to 0.
        QVERIFY(rig.progress.size() > 100);
        QCOMPARE(rig.progress.last(), 0);
        QCOMPARE(rig.progress.at(rig.progress.size() - 2), 100);
        // Progress must never fall before the final reset to 0.
        for (int i = 1; i < rig.progress.size() - 1; ++i)
            QVERIFY(rig.progress[i] >= rig.progress[i - 1]);
    }

    // Zero-length data records change nothing: the file is taken, and the
    // unit is programmed with the image of the same file without them.
    void zeroLengthRecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Starting from the objcopy file, each variant adds zero-length data records at different
        // places, plus one with all of them and one past 4 GiB.
        for (const ZeroLengthVariant &v : ZeroLengthVariants(ReadFile(hexFile), Start, AppSize))
            QTest::addRow("%s", qPrintable(v.name)) << v.text;
    }

    void zeroLengthRecords()
    {
        QFETCH(QByteArray, text);
        const QString path = dir.filePath("zero-length.hex");
        QVERIFY(WriteFile(path, text));

        Rig rig;
        prime(rig);
        QVERIFY2(rig.boot.OpenFile(path), qPrintable(rig.boot.ErrorString()));
        // The segment must keep exactly AppSize bytes: no zero-length record may widen it.
        QVERIFY(g_log.contains(QStringLiteral(" Segment size          : %1").arg(AppSize)));
        QVERIFY(g_log.contains(QStringLiteral(" Checksum value        : 0x%1")
                                   .arg(LoadU32(expected, AppSize - 4), 8, 16, QLatin1Char('0'))));
        rig.boot.StartUpdate();
        QVERIFY(rig.tickUntil([&] { return rig.finished(); }));
        const QByteArray flash = rig.model.flash();
        QVERIFY2(flash.left(AppSize) == expected, "application area differs from the prepared image");
        QVERIFY(flash.mid(AppSize) == sector11);
        QVector<Command> commands;
        QString error;
        QVERIFY2(commandsOf(rig.written(), commands, error), qPrintable(error));
        QCOMPARE(commands, expectedCommands());
        QCOMPARE(rig.boxes.size(), 1);
        QCOMPARE(rig.boxes[0].icon, QMessageBox::Warning);
    }

    // The same update driven by the service timer, ending with the unit
    // leaving its bootloader.
    void updateOnServiceTimer()
    {
        Rig rig;
        prime(rig);
        // The model signals when it is asked to start the application. Unplugging then mimics the
        // unit leaving its bootloader, so disconnection is the last event.
        QObject::connect(&rig.model, &Boot::applicationStarted, [&] { hidstub::unplug(rig.id); });
        QVERIFY(rig.boot.OpenFile(hexFile));
        // Here the real service timer drives the update, so QTRY macros wait in real time; the
        // long timeout covers the whole update at the timer's pace.
        rig.boot.setPollUsbEnabled(true);
        QTRY_VERIFY(rig.boot.Connected());
        rig.boot.StartUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(rig.finished(), 240000);
        QTRY_VERIFY(!rig.boot.Connected());
        QVERIFY(rig.model.flash().left(AppSize) == expected);
        QCOMPARE(rig.events.last(), QString("disconnected"));
        QCOMPARE(rig.boxes.size(), 1);
        QCOMPARE(rig.boxes[0].icon, QMessageBox::Warning);
    }

    // Exact bytes of each command report, and of a data report.
    void commandReports_data()
    {
        // Indices follow expectedCommands(): 0 to 3 are the opening queries and Sync, 4 is the
        // erase of sector 0, 5 its Sync, and 6 the first page write.
        QTest::addColumn<int>("index"); // in the command sequence of a whole update
        QTest::addColumn<QByteArray>("report");
        const QByteArray tail(52, '\0');
        auto row = [&](const char *name, int index, const char *head) {
            QTest::newRow(name) << index << QByteArray::fromHex(head) + tail;
        };
        row("cmdINFO_BOOT", 0, "00 02 F1 11 08 00000000 00000000");
        row("cmdINFO_APP", 1, "00 02 F2 11 08 00000000 00000000");
        row("cmdSTATE", 2, "00 02 F3 11 08 00000000 00000000");
        row("cmdSYNC", 3, "00 02 F0 11 08 00000000 00000000");
        row("cmdERASE sector 0", 4, "00 02 F7 11 08 00000000 00000000");
        // arg2 0x4000 appears little-endian as 00 40 00 00.
        row("cmdWRITE 0x08000000", 6, "00 02 F6 11 08 00000000 00400000");
        const QVector<Command> seq = expectedCommands();
        const auto find = [&](const Command &c) { return int(seq.indexOf(c)); };
        QTest::newRow("cmdERASE sector 5") << find({Boot::Erase, 0, 40})
                                           << QByteArray::fromHex("00 02 F7 11 08 00000000 28000000") + tail;
        QTest::newRow("cmdWRITE 0x08024000") << find({Boot::Write, 0x24000, 0x4000})
                                             << QByteArray::fromHex("00 02 F6 11 08 00400200 00400000") + tail;
        QTest::newRow("cmdCHECKSUM") << find({Boot::Checksum, 0, 0})
                                     << QByteArray::fromHex("00 02 F5 11 08 00000000 00000000") + tail;
        QTest::newRow("cmdRUN") << seq.size() - 1 << QByteArray::fromHex("00 02 F8 11 08 00000000 00000000") + tail;
    }

    void commandReports()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, report);
        // The static locals keep one update's reports for all data rows, so the update runs only
        // for the first row that finds them empty.
        static QVector<QByteArray> written;
        static QVector<int> commandAt; // index into written of each command report
        if (written.isEmpty()) {
            Rig rig;
            QVERIFY(rig.boot.OpenFile(hexFile));
            rig.boot.StartUpdate();
            QVERIFY(rig.tickUntil([&] { return rig.finished(); }));
            written = rig.written();
            for (int i = 0; i < written.size(); ++i) {
                commandAt.append(i);
                // Skips arg2 / 64 data reports after each write, so commandAt[n] is the position
                // of the n-th command report among all written reports.
                if (uint8_t(written[i].at(2)) == Boot::Write)
                    i += int(LoadU32(written[i], 9) / 64);
            }
        }
        QVERIFY(index >= 0 && index < commandAt.size());
        QCOMPARE(written.at(commandAt[index]).toHex(' '), report.toHex(' '));

        // A write is followed by 256 data reports: report ID 0, then 64 image bytes.
        if (uint8_t(report.at(2)) == Boot::Write) {
            const int offset = int(LoadU32(report, 5));
            for (int k = 0; k < Page / 64; ++k) {
                // The data reports follow their write command directly, and they carry the
                // prepared image, not the raw file bytes.
                const QByteArray data = written.at(commandAt[index] + 1 + k);
                QCOMPARE(data.size(), 65);
                QCOMPARE(int(data.at(0)), 0);
                QVERIFY(data.mid(1) == expected.mid(offset + 64 * k, 64));
            }
        }
    }

    void flashSectors_data()
    {
        QTest::addColumn<uint32_t>("address");
        QTest::addColumn<int>("code");
        QTest::newRow("start") << 0x08000000u << 0;
        QTest::newRow("end of sector 0") << 0x08003FFFu << 0;
        QTest::newRow("sector 1") << 0x08004000u << 8;
        QTest::newRow("sector 3") << 0x0800C000u << 24;
        QTest::newRow("sector 4 start") << 0x08010000u << 32;
        QTest::newRow("sector 4 end") << 0x0801FFFFu << 32;
        QTest::newRow("sector 5") << 0x08020000u << 40;
        QTest::newRow("sector 5 end") << 0x0803FFFFu << 40;
        QTest::newRow("sector 6") << 0x08040000u << 48;
        QTest::newRow("sector 9") << 0x080A0000u << 72;
        QTest::newRow("sector 10 end") << 0x080DFFFFu << 80;
        QTest::newRow("sector 11") << 0x080E0000u << 88;
        // 0x080FFFFF is the last byte of the 128 KiB sector 11. Everything from 0x08100000 upward
        // gives -1.
        QTest::newRow("last byte") << 0x080FFFFFu << 88;
        QTest::newRow("above the flash") << 0x08100000u << -1;
        QTest::newRow("far above") << 0xFFFFFFFFu << -1;
    }

    void flashSectors()
    {
        QFETCH(uint32_t, address);
        QFETCH(int, code);
        QCOMPARE(cBootloader::GetFlashSector(address), code);
    }

    // Every failure ends the update with a critical box and UpdateFinished;
    // the application is never started and nothing more is written.
    void failures_data()
    {
        QTest::addColumn<int>("scenarioRow");
        QTest::addColumn<QString>("reason"); // text between "Update failed, " and ". Try again"
        QTest::addColumn<QString>("logLine");
        // Whether cmdCHECKSUM was written before the failure; failures() checks the count of
        // checksum commands against it.
        QTest::addColumn<bool>("checksumWritten");

        const QString noReply = "no reply from the bootloader";
        const QString lost = "connection to the bootloader lost";
        const QString flash = "flash erase/write error(s) detected";
        QTest::newRow("no reply to cmdINFO_BOOT") << int(NoReplyInfoBoot) << noReply << "" << false;
        QTest::newRow("no reply to the first cmdERASE") << int(NoReplyErase) << noReply << "" << false;
        QTest::newRow("no reply to cmdWRITE") << int(NoReplyWrite) << noReply << "" << false;
        QTest::newRow("no reply to cmdCHECKSUM") << int(NoReplyChecksum) << noReply << "" << true;
        QTest::newRow("no reply to cmdSTATE after verification") << int(NoReplyConfirmState) << noReply << "" << true;
        QTest::newRow("erase error on sector 0")
            << int(EraseError) << flash << "UsbRead->cmdSYNC flash erase/write errors detected: 1" << false;
        QTest::newRow("write error on the first page")
            << int(WriteError) << flash << "UsbRead->cmdSYNC flash erase/write errors detected: 2" << false;
        QTest::newRow("erase error on sector 6, after pages were written")
            << int(LaterEraseError) << flash << "UsbRead->cmdSYNC flash erase/write errors detected: 3" << false;
        QTest::newRow("write reply without its error byte")
            << int(WriteReplyWithoutByte) << flash << "UsbRead->cmdSYNC flash erase/write errors detected: 1" << false;
        // An empty reason selects the checksum wording of the box text in failures().
        QTest::newRow("checksum mismatch") << int(ChecksumMismatch) << "" << "UsbRead->cmdCHECKSUM calculated checksum: 0x" << true;
        QTest::newRow("checksum reply too short") << int(ShortChecksumReply) << "" << "UsbRead->cmdCHECKSUM calculated checksum: 0x" << true;
        QTest::newRow("unplugged during programming") << int(Unplugged) << lost << "" << false;
        QTest::newRow("data report write fails") << int(DataWriteFails) << lost << "" << false;
        QTest::newRow("read fails during programming") << int(ReadFails) << lost << "" << false;
        QTest::newRow("bootloader never appears") << int(NoBootloader) << noReply << "" << false;
    }

    void failures()
    {
        QFETCH(int, scenarioRow);
        const auto scenario = Scenario(scenarioRow);
        QFETCH(QString, reason);
        QFETCH(QString, logLine);
        QFETCH(bool, checksumWritten);

        // Without a device, the rig never plugs one and the sector 11 pattern is not primed.
        Rig rig(scenario != NoBootloader);
        if (scenario != NoBootloader)
            prime(rig);
        // Counters for the filter below, which captures them by reference so they keep counting
        // across calls.
        int writes = 0;
        int erases = 0;
        switch (scenario) {
        case NoReplyInfoBoot: rig.model.withholdReplies(Boot::InfoBoot); break;
        case NoReplyErase: rig.model.withholdReplies(Boot::Erase, 1); break;
        case NoReplyWrite: rig.model.withholdReplies(Boot::Write, 1); break;
        case NoReplyChecksum: rig.model.withholdReplies(Boot::Checksum); break;
        case NoReplyConfirmState:
            // State replies are withheld only once the checksum command has been written. The
            // cmdSTATE at the start of the update is still answered, so the failure hits only the
            // confirming state query.
            rig.filter = [&](const QByteArray &w, QVector<QByteArray> &) {
                if (w == commandReport(Boot::Checksum))
                    rig.model.withholdReplies(Boot::State);
            };
            break;
        case EraseError: rig.model.setErrorByte(Boot::Erase, 1); break;
        case WriteError: rig.model.setErrorByte(Boot::Write, 2); break;
        case LaterEraseError:
        case WriteReplyWithoutByte:
            rig.filter = [&, scenario](const QByteArray &, QVector<QByteArray> &replies) {
                for (QByteArray &r : replies) {
                    // Sets the error byte of the seventh erase reply. Erases run in sector order,
                    // so that is sector 6, erase argument 48, which comes after pages were already
                    // written.
                    if (scenario == LaterEraseError && uint8_t(r.at(1)) == Boot::Erase && ++erases == 7)
                        r[4] = char(3);
                    // Zeroes byte 3 of the fourth write reply. That is the length byte, so the
                    // error byte after it is no longer part of the reply.
                    if (scenario == WriteReplyWithoutByte && uint8_t(r.at(1)) == Boot::Write && ++writes == 4)
                        r[3] = char(0);
                }
            };
            break;
        case ChecksumMismatch: rig.model.setChecksumReply(LoadU32(expected, AppSize - 4) ^ 0x100); break;
        case ShortChecksumReply:
            rig.filter = [&](const QByteArray &, QVector<QByteArray> &replies) {
                for (QByteArray &r : replies)
                    if (uint8_t(r.at(1)) == Boot::Checksum)
                        r[3] = char(2);
            };
            break;
        case Unplugged:
        case DataWriteFails:
        case ReadFails:
            // On the write command of the page at 0x08010000, the fifth page.
            rig.filter = [&, scenario](const QByteArray &w, QVector<QByteArray> &) {
                // Acts on the command report itself. The device is lost or the next write or read
                // fails while the data reports of that page are still to come.
                if (w != commandReport(Boot::Write, 0x10000, 0x4000))
                    return;
                if (scenario == Unplugged)
                    hidstub::unplug(rig.id);
                else if (scenario == DataWriteFails)
                    hidstub::failNextWrite(rig.id);
                else
                    hidstub::failNextRead(rig.id);
            };
            break;
        default: break;
        }

        QVERIFY(rig.boot.OpenFile(hexFile));
        rig.boot.StartUpdate();
        // Every scenario must still end. Without UpdateFinished, tickUntil gives up after 2000
        // ticks and the test fails.
        QVERIFY(rig.tickUntil([&] { return rig.finished(); }));

        QCOMPARE(rig.boxes.size(), 1);
        const BoxSeen box = rig.boxes[0];
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString("Update finised"));
        const QString power = ". Try again please..\nDo not switch off power during update";
        // Only the flash error and no-reply texts end with "!". The checksum text has no reason
        // part and ends right after the power warning.
        if (reason.isEmpty())
            QCOMPARE(box.text, "Update failed, checksum fault detected" + power);
        else
            QCOMPARE(box.text, "Update failed, " + reason + power + "!");
        if (!logLine.isEmpty())
            QVERIFY2(std::any_of(g_log.begin(), g_log.end(), [&](const QString &l) { return l.startsWith(logLine); }),
                     qPrintable(g_log.filter("UsbRead").join('\n')));

        QCOMPARE(rig.events.count("finished"), 1);
        QCOMPARE(rig.events.last(), QString("finished"));
        // Only the lost-connection scenarios are expected to drop the device.
        if (scenario >= Unplugged && scenario <= ReadFails) {
            QVERIFY(rig.events.contains("disconnected"));
            QVERIFY(!rig.boot.Connected());
        }
        QVERIFY(!rig.boot.UpdateRunning());
        QCOMPARE(rig.progress.last(), 0);
        verifyNoRun(rig);
        if (scenario != NoBootloader) {
            QCOMPARE(rig.countCommand(Boot::Checksum), checksumWritten ? 1 : 0);
            if (scenario >= EraseError && scenario <= WriteReplyWithoutByte) {
                // Nothing is erased or written after the failing step.
                QVector<Command> commands;
                QString error;
                QVERIFY2(commandsOf(rig.written(), commands, error), qPrintable(error));
                // The last command must be the failing erase or write. Anything after it would
                // mean programming went on past the error.
                QVERIFY(commands.last().cmd == Boot::Erase || commands.last().cmd == Boot::Write);
                if (scenario == EraseError)
                    QCOMPARE(commands.last(), (Command{Boot::Erase, 0, 0}));
                if (scenario == LaterEraseError)
                    QCOMPARE(commands.last(), (Command{Boot::Erase, 0, 48}));
            }
        }

        // Later ticks (and a replug) write nothing.
        const int before = scenario == NoBootloader ? 0 : rig.written().size();
        if (scenario == Unplugged)
            hidstub::replug(rig.id);
        // Enough ticks to run past any pending reply timeout, so a late retry or a second failure
        // box would show up here.
        rig.tick(cBootloader::ReplyTimeoutTicks + 5);
        if (scenario != NoBootloader)
            QCOMPARE(rig.written().size(), before);
        QCOMPARE(rig.boxes.size(), 1);
        QCOMPARE(rig.events.count("finished"), 1);
        verifyNoRun(rig);
        if (scenario == Unplugged)
            QCOMPARE(rig.events.count("connected"), 2);
    }
    // Files the updater must not program: OpenFile refuses them, and an update
    // started anyway writes nothing (not even an earlier good image).
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("goodFirst");

        QTest::newRow("missing file") << dir.filePath("missing.hex") << false;
        QByteArray broken = ReadFile(hexFile);
        // Flips one hex digit inside the data of the second line without updating its checksum.
        // Any digit other than '0' becomes '0', so the line always changes.
        broken[broken.indexOf('\n') + 12] = broken.at(broken.indexOf('\n') + 12) == '0' ? '1' : '0';
        QVERIFY(WriteFile(dir.filePath("broken.hex"), broken));
        QTest::newRow("record checksum wrong") << dir.filePath("broken.hex") << false;
        QTest::newRow("record checksum wrong, after a good file") << dir.filePath("broken.hex") << true;
        QTest::newRow("one page only") << makeHex("short", bin.left(Page), Start) << false;
        // Rows with goodFirst open the valid image first, showing that a refused file also drops
        // the image read before it.
        QTest::newRow("one page short of the area") << makeHex("short2", bin.left(AppSize - Page), Start) << true;
        QTest::newRow("reaching into sector 11") << makeHex("long", bin + QByteArray(Page, 'x'), Start) << false;
        QTest::newRow("placed at 0x08004000") << makeHex("moved", bin, Start + 0x4000) << false;
        QTest::newRow("placed at 0") << makeHex("low", bin, 0) << false;
        QByteArray twoRuns = ReadFile(hexFile);
        // Drops the end record so the extra run follows the image's data. The extra run is 64
        // bytes at 0x080E0000, the start of sector 11.
        twoRuns.replace(":00000001FF", QByteArray());
        twoRuns += LinearRecord(0x080E) + DataRecords(0, QByteArray(64, 'B')) + EndRecord();
        QVERIFY(WriteFile(dir.filePath("tworuns.hex"), twoRuns));
        QTest::newRow("data in sector 11 after the image") << dir.filePath("tworuns.hex") << false;
        QVERIFY(WriteFile(dir.filePath("empty.hex"), EndRecord()));
        QTest::newRow("no data records") << dir.filePath("empty.hex") << false;
    }

    void refusedFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, goodFirst);
        QVERIFY(!file.isEmpty());

        Rig rig;
        prime(rig);
        const QByteArray before = rig.model.flash();
        if (goodFirst)
            QVERIFY(rig.boot.OpenFile(hexFile));
        QVERIFY(!rig.boot.OpenFile(file));
        rig.boot.StartUpdate();
        // These ticks let the device connect. The update stays unstarted, so Connected() holds
        // while nothing is written.
        rig.tick(20);
        QVERIFY(rig.boot.Connected());
        QVERIFY(!rig.boot.UpdateRunning());
        QCOMPARE(rig.written().size(), 0);
        QVERIFY(!rig.events.contains("started"));
        QVERIFY(rig.boxes.isEmpty());
        QVERIFY(rig.model.flash() == before);
    }

    // Replies that do not answer the command just written are ignored: an
    // early checksum or state reply never ends the update as a success.
    void strayReplies()
    {
        Rig rig;
        prime(rig);
        QVERIFY(rig.boot.OpenFile(hexFile));

        // Before any update: nothing is written in answer.
        hidstub::pushReport(rig.id, rig.model.command(Boot::State));
        hidstub::pushReport(rig.id, rig.model.command(Boot::Sync));
        rig.tick(3);
        QCOMPARE(rig.written().size(), 0);

        rig.boot.StartUpdate();
        // From here on, replies are held back until releaseHeld, so the pushed stray reports are
        // read while the bootloader info reply is still awaited.
        hidstub::setReplyDelivery(rig.id, hidstub::Delivery::Held);
        rig.tick(2); // opens, writes cmdINFO_BOOT; its reply is held back
        QCOMPARE(rig.written().size(), 1);
        QByteArray checksum = rig.model.command(Boot::Checksum);
        // Byte 3 is the length, and the four bytes after it are the correct final checksum word,
        // so only the timing makes this reply stray.
        checksum[3] = char(4);
        for (int i = 0; i < 4; ++i)
            checksum[4 + i] = expected.at(AppSize - 4 + i);
        const QVector<QByteArray> stray{
            hidstub::inputReport(0xF4, 0x11, 0),
            hidstub::inputReport(0x10, 0x11, 0),
            hidstub::inputReport(0xF8, 0x11, 0),
            checksum,
            hidstub::inputReport(Boot::State, 0x11, 0),
            hidstub::inputReport(Boot::Sync, 0x11, 0),
            hidstub::inputReport(Boot::Erase, 0x11, 1, QByteArray(1, '\0')),
            hidstub::inputReport(Boot::InfoApp, 0x11, 40, QByteArray(40, 'x')),
            QByteArray::fromHex("02F1"), // too short to carry a length
        };
        for (const QByteArray &r : stray)
            hidstub::pushReport(rig.id, r);
        rig.tick(stray.size());
        QCOMPARE(rig.written().size(), 1);
        // "connected" comes before "started" because the ticks before StartUpdate had already
        // opened the device.
        QCOMPARE(rig.events, (QStringList{"connected", "started"}));
        QVERIFY(rig.boot.UpdateRunning());

        hidstub::setReplyDelivery(rig.id, hidstub::Delivery::Immediate);
        hidstub::releaseHeld(rig.id);
        QVERIFY(rig.tickUntil([&] { return rig.finished(); }));
        QVERIFY(rig.model.flash().left(AppSize) == expected);
        QCOMPARE(rig.boxes.size(), 1);
        QCOMPARE(rig.boxes[0].icon, QMessageBox::Warning);
    }

    // While an update runs the image stays as it is: another OpenFile or
    // StartUpdate is refused; after it, the image must be read again.
    void updateGuards()
    {
        Rig rig;
        prime(rig);
        // StartUpdate with no file read must do nothing, even with the device present.
        rig.boot.StartUpdate(); // nothing read yet
        rig.tick(3);
        QVERIFY(!rig.boot.UpdateRunning());
        QCOMPARE(rig.written().size(), 0);

        QVERIFY(rig.boot.OpenFile(hexFile));
        rig.boot.StartUpdate();
        // Stops once the third page is written, so the following OpenFile and StartUpdate calls
        // land mid-update.
        QVERIFY(rig.tickUntil([&] { return rig.model.writtenPages().size() == 3; }));
        QVERIFY(!rig.boot.OpenFile(makeHex("other", applicationImage(7), Start)));
        rig.boot.StartUpdate();
        QCOMPARE(rig.events.count("started"), 1);
        QVERIFY(rig.tickUntil([&] { return rig.finished(); }));
        // The flash holds the first image, so the refused OpenFile did not replace the image being
        // programmed.
        QVERIFY(rig.model.flash().left(AppSize) == expected);

        // The same image again without OpenFile: not started.
        const int written = rig.written().size();
        rig.boot.StartUpdate();
        rig.tick(5);
        QCOMPARE(rig.written().size(), written);
        QCOMPARE(rig.events.count("started"), 1);
    }

    // Finding the device: last listed entry with a serial number, open
    // failures retried, unplug and replug reported, scan and tick intervals.
    void deviceSearch()
    {
        Rig rig(false);
        // The only QTimer child of cBootloader is taken as its service timer. The rig's closer
        // timer is not a child of it.
        auto *timer = rig.boot.findChild<QTimer *>();
        QVERIFY(timer);
        rig.boot.setPollUsbEnabled(true);
        QVERIFY(timer->isActive());
        QTRY_VERIFY(hidstub::enumerateCalls() >= 1);
        QTRY_COMPARE(timer->interval(), cBootloader::SearchInterval);

        hidstub::DeviceInfo other;
        other.vendorId = 0x16D0;
        other.productId = 0x0E9A;
        other.serial = "OTHER";
        const int first = hidstub::addDevice(other, emu::UnitKind::FirstGenApplication);
        // Both listed entries refuse to open. Each scan must release its enumeration, which
        // liveEnumerations() checks after two more scans.
        hidstub::setOpenFails(first, true);
        rig.plug();
        hidstub::setOpenFails(rig.id, true);
        const int scans = hidstub::enumerateCalls();
        QTRY_VERIFY(hidstub::enumerateCalls() >= scans + 2);
        QVERIFY(!rig.boot.Connected());
        QCOMPARE(hidstub::liveEnumerations(), 0);

        hidstub::setOpenFails(rig.id, false);
        QTRY_VERIFY(rig.boot.Connected());
        // Only the entry plugged last, the rig's own, is opened. The "OTHER" entry is never tried,
        // even after the rig's entry opens.
        QCOMPARE(hidstub::openCount(rig.id), 1);
        QCOMPARE(hidstub::openCount(first), 0);
        QTRY_COMPARE(timer->interval(), cBootloader::ConnectedInterval);
        QVERIFY(g_log.contains("UsbRescan-> bootloader device connected!"));
        QVERIFY(g_log.contains(" Serial number : BL000017"));

        hidstub::unplug(rig.id);
        QTRY_VERIFY(!rig.boot.Connected());
        QVERIFY(g_log.contains("UsbDisableOnError-> bootloader device disconnected!"));
        hidstub::replug(rig.id);
        QTRY_VERIFY(rig.boot.Connected());
        QCOMPARE(rig.events, (QStringList{"connected", "disconnected", "connected"}));
        QCOMPARE(rig.written().size(), 0);

        rig.boot.setPollUsbEnabled(false);
        QVERIFY(!timer->isActive());
        // With polling off, the timer stays stopped even after a service tick is run by hand.
        rig.boot.TimeOut(); // a tick by hand does not restart it
        QVERIFY(!timer->isActive());
    }

    // The entry listed last has no serial number: it is not opened.
    void entryWithoutSerial()
    {
        Rig rig(false);
        hidstub::DeviceInfo info;
        info.vendorId = 0x16D0;
        info.productId = 0x0E9A;
        info.hasSerial = false;
        info.hasStrings = false;
        // Ticks are made by hand here: polling is never enabled. The entry carries neither a
        // serial number nor strings.
        const int id = hidstub::addDevice(info, emu::UnitKind::FirstGenApplication);
        rig.tick(3);
        QVERIFY(!rig.boot.Connected());
        QCOMPARE(hidstub::openCount(id), 0);
        QVERIFY(rig.events.isEmpty());
    }
};

// The message boxes the closer clicks need a QApplication, which QTEST_MAIN creates when the
// widgets module is linked.
QTEST_MAIN(TestCBootloader)
#include "tst_cbootloader.moc"
