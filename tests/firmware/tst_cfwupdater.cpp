/*
 * Tests the firmware updater from end to end. OpenFile turns an Intel HEX file built with objcopy
 * into a prepared image file in the working directory, and StartSpiUpdate stages that image page
 * by page to an emulated bootloader unit. The Bench harness records each SendFwPacket in a queue,
 * and Run plays that queue into the emulator: it calls PacketWritten for each packet and routes
 * the replies back through Dispatch. The test, not an event loop, therefore drives the order of
 * write, reply and next packet. Fault injection on chosen packets, a stalled or write-limited
 * link, and capture of log lines and message boxes let the tests check error counts, time-outs,
 * refusals and log text.
 */
#include "firmware/cfwupdater.h"

#include "hextestutil.h"
#include "tools/emulator/unitemulator.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace HexTest;

namespace {

// Application start in flash. Prepared images are laid out from here, and objcopy places test data
// at this address unless a test gives another start.
constexpr uint32_t FlashStart = 0x08000000;
// Bootloader address used by most tests. The prepared image fills the space from FlashStart up to
// it: 0x40000 bytes, which is 64 pages of 4 kB.
constexpr uint32_t Bootloader = 0x08040000;
// Written little-endian into bytes 4..7 of every test image.
constexpr uint32_t ResetVector = 0x08000189;
// Stored little-endian at bytes 22..23 of the information block.
constexpr uint16_t Date = 0x34A8;  // 08/05/2026
// Major byte 0x01 and minor byte 0x05. The prepared file name and the info text show them as 1 and
// 05.
constexpr uint16_t Version = 0x0105;

// One SendFwPacket call as the harness records it. QByteArray(data, size) copies the bytes, so the
// record does not depend on the updater's buffer after the call.
struct Packet
{
    uint8_t cmd = 0;
    QByteArray payload;
    // The updater's wait flag. Run stalls the link on a waited packet that gets no reply.
    bool wait = false;
};

// What the harness does to the unit's answer of one packet.
enum class Fault { None, Status, Longer, Empty, Withheld, Duplicated };

// The updater wired to an emulated mkII bootloader the way the main window
// does it: packets go into a queue that a link sends one by one, waiting for
// each reply it asked for; replies are handed back as the dispatcher does.
struct Bench
{
    cFwUpdater updater;
    // Emulated bootloader. Tests give it the same bootloader address as the updater before
    // OpenFile.
    emu::UnitEmulator unit{emu::UnitKind::MkIIBootloader};
    QVector<Packet> sent;   // every packet handed over, copied
    QVector<Packet> queue;  // not yet at the unit
    QStringList imageInfo;  // version texts of cmdINFO_IMG1/2 replies
    bool stalled = false;   // the link waits for a reply that never comes
    int writable = -1;      // packets the link still writes (-1: all), then none
    uint32_t page = 0;      // page index of the last cmdFwDataPacket0 at the unit
    // Called once for each page packet 0xBE..0xC6, with the page taken from the last 0xBE and the
    // part 0..8. Its answer arms a failure mode on the unit for that one packet only.
    std::function<Fault(uint32_t page, int part)> fault;
    // Hand packet replies over through CountError and SpiUpdateNextPage, as a
    // dispatcher does that checks the reply size itself.
    bool countingDispatcher = false;

    // Connects SendFwPacket directly, so each packet lands in sent and queue while the updater's
    // call is still running. Nothing reaches the unit until Run.
    Bench()
    {
        QObject::connect(&updater, &cFwUpdater::SendFwPacket,
                         [this](uint8_t cmd, uint8_t *data, int size, bool wait) {
                             Packet p{cmd, QByteArray(reinterpret_cast<const char *>(data), size), wait};
                             sent.append(p);
                             queue.append(p);
                         });
    }

    // Routes one unit reply to the updater as the window's dispatcher would: page packet replies
    // 0xBE..0xC6, image info 0xB5/0xB6, checksum 0xBC and program 0xBD. Replies with any other
    // command are dropped.
    void Dispatch(const emu::Message &m)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(m.payload.constData());
        const uint size = uint(m.payload.size());
        // In counting mode only replies of exactly one byte are acted on. A nonzero status counts
        // an error, and the last packet of a page, 0xC6 = 0xBE + 8, advances the page whatever its
        // status. Longer or empty replies call nothing here.
        if (m.cmd >= 0xBE && m.cmd <= 0xC6 && countingDispatcher) {
            if (size == 1) {
                if (p[0] != 0)
                    updater.CountError();
                if (m.cmd == 0xC6)
                    updater.SpiUpdateNextPage();
            }
        } else if (m.cmd >= 0xBE && m.cmd <= 0xC6) {
            // The default mode hands the raw reply, with its size, to the updater, so the updater
            // judges status and size itself.
            updater.SpiPacketReply(m.cmd, p, size);
        } else if (m.cmd == 0xB5 || m.cmd == 0xB6) {
            // The parsed version text is kept, so tests can compare it with the image's own
            // information block.
            imageInfo << updater.ParseFirmwareInfo(p, uint8_t(size));
        } else if (m.cmd == 0xBC) {
            // Checksum accepted with status 0: the harness queues the program command 0xBD itself,
            // with a 4-byte payload whose first byte is the image slot. A refused or empty
            // checksum reply counts one error and stops the update.
            if (size >= 1 && p[0] == 0) {
                QByteArray image(4, '\0');
                image[0] = char(updater.ImageNo());
                // The window sends the program command itself.
                sent.append(Packet{0xBD, image, false});
                // The same packet also goes into queue, so the running Run loop delivers it after
                // any packets still queued.
                queue.append(sent.last());
            } else {
                updater.CountError();
                updater.StopUpdate();
            }
        } else if (m.cmd == 0xBD) {
            // A missing or nonzero status counts one error. The update is stopped whatever the
            // status, since programming is the last step.
            if (size < 1 || p[0] != 0)
                updater.CountError();
            updater.StopUpdate();
        }
    }

    // Sends everything queued, as long as the unit answers and the link writes.
    void Run()
    {
        // Stops when the queue is empty, when a waited packet got no reply, or once the write
        // budget is used up. Packets left in queue stay there, and tests read them as never
        // written.
        while (!queue.isEmpty() && !stalled && writable != 0) {
            // The value -1 never reaches 0, so it means no limit. A positive budget counts down by
            // one per packet.
            if (writable > 0)
                --writable;
            const Packet p = queue.takeFirst();
            // PacketWritten is called before the unit sees the packet, as a link that reports its
            // writes would do. A packet that never gets here is never reported as written.
            updater.PacketWritten(p.cmd);
            Fault f = Fault::None;
            if (p.cmd >= 0xBE && p.cmd <= 0xC6) {
                // Only packet 0 of a page carries the header. Its page index at offset 8 is kept,
                // so parts 1..8 of that page are matched against the same page number.
                if (p.cmd == 0xBE)
                    page = qFromLittleEndian<uint32_t>(p.payload.constData() + 8);
                // The part runs from 0 for 0xBE up to 8 for 0xC6.
                if (fault)
                    f = fault(page, p.cmd - 0xBE);
            }
            // Each fault arms one unit failure mode for this command: status 1, a reply one byte
            // longer, one byte shorter, or no reply at all. Duplicated needs no unit mode and is
            // applied at dispatch.
            switch (f) {
            case Fault::Status: unit.setStatusReply(p.cmd, 1); break;
            case Fault::Longer: unit.setReplySizeDelta(p.cmd, 1); break;
            case Fault::Empty: unit.setReplySizeDelta(p.cmd, -1); break;
            case Fault::Withheld: unit.withholdReplies(p.cmd, 1); break;
            default: break;
            }
            const QVector<emu::Message> replies = unit.handleMessage(p.cmd, p.payload);
            // The mode is cleared right after, so the fault touches this packet only and later
            // packets of the same command are answered normally.
            if (f != Fault::None)
                unit.clearFailureModes();
            // A waited packet with no reply models a blocked link. Breaking here leaves stalled
            // set, so later Run calls send nothing and only the updater's reply time-out can end
            // the update.
            if (replies.isEmpty() && p.wait) {
                stalled = true;
                break;
            }
            // Replies are dispatched inside the loop, so any packet the updater emits in response
            // is appended to queue and sent in this same Run.
            for (const emu::Message &m : replies) {
                Dispatch(m);
                // Sending the same reply a second time is the Duplicated fault.
                if (f == Fault::Duplicated)
                    Dispatch(m);
            }
        }
    }

    // Counts packets of one command among everything sent, including the 0xBD the harness adds
    // itself. Each comparison adds 0 or 1.
    int Count(uint8_t cmd) const
    {
        int n = 0;
        for (const Packet &p : sent)
            n += p.cmd == cmd;
        return n;
    }
};

// An application image: random code, the reset vector at S+4 and the
// information block (identification, date, version) in its last 40 bytes.
QByteArray MakeImage(int size, quint32 seed, uint16_t version = Version)
{
    QByteArray bytes = RandomBytes(size, seed);
    // Reset vector stored little-endian at bytes 4..7: byte i holds bits 8i..8i+7.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char(ResetVector >> (8 * i));
    // The information block is the last 40 bytes. Only bytes 20..25 are set here and the rest
    // stays random; CheckPrepared compares bytes 20..35 with the prepared block.
    const int block = size - 40;
    bytes[block + 20] = 'O';
    bytes[block + 21] = 'V';
    bytes[block + 22] = char(Date & 0xFF);
    bytes[block + 23] = char(Date >> 8);
    // Version stored little-endian, so 0x0105 gives the bytes 05 01. The prepared file name is
    // built from these two bytes.
    bytes[block + 24] = char(version & 0xFF);
    bytes[block + 25] = char(version >> 8);
    return bytes;
}

// Closes every modal message box as soon as it is shown and keeps its text.
class BoxCloser : public QObject
{
public:
    QStringList texts;
    QStringList titles;

    // Polls every 5 ms because a modal box runs its own event loop and blocks the code that opened
    // it. The timer fires inside that loop, records the text and title, and closes the box with Ok
    // so the caller can return.
    BoxCloser()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                titles << box->windowTitle();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

// A message handler is a plain function pointer with no context, so the capture target is this
// global. Null means no LogCapture is alive, and messages are then dropped.
QStringList *capturedLines = nullptr;

// The message type is ignored, so debug lines and warnings both land in the list.
void Capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLines)
        capturedLines->append(message);
}

// Collects the log lines written while it lives.
struct LogCapture
{
    QStringList lines;
    QtMessageHandler old;
    // Installs the handler and keeps the previous one so it can be restored. Two LogCaptures must
    // not overlap, since the destructor of either one clears capturedLines.
    LogCapture() : old(qInstallMessageHandler(Capture)) { capturedLines = &lines; }
    ~LogCapture()
    {
        qInstallMessageHandler(old);
        capturedLines = nullptr;
    }
};

} // namespace

// Every slot shares dir for its hex and bin inputs, and uses work as the current directory, where
// prepared images are written.
class TestFwUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QTemporaryDir work; // the working directory, where prepared images go

    // Writes bin to dir and converts it with objcopy to Intel HEX whose addresses begin at start.
    // Returns an empty string on any failure, so a caller's check for a non-empty path fails the
    // test. Reusing a name overwrites the earlier files.
    QString HexFile(const QByteArray &bin, uint32_t start = FlashStart, const QString &name = "app")
    {
        const QString binPath = dir.filePath(name + ".bin");
        const QString hexPath = dir.filePath(name + ".hex");
        if (!WriteFile(binPath, bin))
            return QString();
        const QString error =
            RunTool("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", Hex(start), binPath, hexPath});
        if (!error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return QString();
        }
        return hexPath;
    }

    // Prepared images land in the current directory, which initTestCase points at work. The name
    // carries version 1.05 from Version.
    static QString PreparedPath() { return QDir::current().absoluteFilePath("ORVIK_FW_1_05.bin"); }

    // The image as the unit must receive it: the block moved right below
    // the bootloader, the stub and vector table patched, the checksum set.
    static void CheckPrepared(const QByteArray &prepared, const QByteArray &original, uint32_t bootloader)
    {
        // With the usual Bootloader this is 0x40000 bytes, so the prepared file must fill the
        // whole space below the bootloader.
        const int length = int(bootloader - FlashStart);
        QCOMPARE(prepared.size(), length);
        const int oldBlock = original.size() - 40;
        QCOMPARE(LoadU32(prepared, 0), 0x2000FFFCu);
        QCOMPARE(LoadU32(prepared, 4), bootloader - FlashStart + 1);
        // Everything between the vector table and the old block is unchanged code.
        QCOMPARE(prepared.mid(8, oldBlock - 8), original.mid(8, oldBlock - 8));
        // When the image did not already end at the bootloader, the old block and any gap up to
        // the new block must be 0xFF. For a 0x40000-byte image the two blocks coincide and this
        // check is skipped.
        if (length != original.size())
            QCOMPARE(prepared.mid(oldBlock, length - 40 - oldBlock), QByteArray(length - 40 - oldBlock, char(0xFF)));
        const QByteArray block = prepared.right(40);
        QCOMPARE(block.left(10), QByteArray::fromHex("4FF6FC70C2F200008546"));
        QCOMPARE(block.mid(10, 10), QByteArray::fromHex("40F28910C0F600000047"));  // R = 0x08000189
        // Bytes 20..35 of the block, which hold the identification, date and version, are copied
        // unchanged.
        QCOMPARE(block.mid(20, 16), original.right(40).mid(20, 16));
        // The checksum makes the XOR of all 32-bit words of the image zero. logLines expects the
        // last word in the log as the checksum value.
        QCOMPARE(XorOfWords(prepared), 0u);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(work.isValid());
        // Every test's prepared images go to work, which cleanup empties after each slot.
        QVERIFY(QDir::setCurrent(work.path()));
        // Registered so that QSignalSpy can record the arguments of SendFwPacket.
        qRegisterMetaType<uint8_t>("uint8_t");
        qRegisterMetaType<uint8_t *>("uint8_t*");
    }

    // Empties the test's own working directory (the prepared-image files).
    void cleanup()
    {
        QDir cwd(work.path());
        // Directories are removed too, since preparedFileNotWritable creates a directory with the
        // prepared file's name.
        for (const QFileInfo &entry : cwd.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
            if (entry.isDir())
                QDir(entry.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(entry.absoluteFilePath());
        }
    }

    void properties()
    {
        cFwUpdater updater;
        // A fresh updater has no bootloader address, uses slot 1 and has nothing prepared.
        QCOMPARE(updater.BootloaderAddress(), 0u);
        QCOMPARE(updater.ImageNo(), 1);
        QVERIFY(!updater.IsUpdateRunning());
        QVERIFY(!updater.FileOpened());

        // An address given as an offset comes back with the flash start added: 0x00040000 reads as
        // 0x08040000, through the setter and through the Qt property alike.
        updater.setBootloaderAddress(0x00040000);
        QCOMPARE(updater.BootloaderAddress(), 0x08040000u);
        QVERIFY(updater.setProperty("BootloaderAddress", 0x00050000u));
        QCOMPARE(updater.property("BootloaderAddress").toUInt(), 0x08050000u);

        // Only slots 0 and 1 are accepted. Setting 2 or -1 leaves the current value.
        updater.setImageNo(2);
        QCOMPARE(updater.ImageNo(), 1);
        updater.setImageNo(-1);
        QCOMPARE(updater.ImageNo(), 1);
        updater.setImageNo(0);
        QCOMPARE(updater.ImageNo(), 0);

        // Nothing prepared: FileOpened cannot be forced on, and a start does nothing.
        updater.setFileOpened(true);
        QVERIFY(!updater.FileOpened());
        QSignalSpy started(&updater, &cFwUpdater::UpdateStarted);
        QSignalSpy packets(&updater, &cFwUpdater::SendFwPacket);
        updater.StartSpiUpdate();
        QVERIFY(!updater.IsUpdateRunning());
        QCOMPARE(started.count(), 0);
        QCOMPARE(packets.count(), 0);

        const uint8_t block[40] = {};
        // One byte short of the 40-byte information block is rejected with this text.
        QCOMPARE(updater.ParseFirmwareInfo(block, 39), QStringLiteral(" invalid length received!"));
    }

    // The block is moved right below the bootloader; an image already ending
    // there keeps it in place. The prepared file holds S up to B.
    void prepare_data()
    {
        QTest::addColumn<int>("size");
        // The block at 0x20FD8 moves to 0x3FFD8, 40 bytes below 0x40000.
        QTest::newRow("0x21000 bytes, moved") << 0x21000;
        // The image already ends at 0x40000, so the block stays where it is and there is no 0xFF
        // gap to check.
        QTest::newRow("ends at the bootloader") << 0x40000;
        QTest::newRow("one page below the bootloader") << 0x3F000;
        // The block is the end of the file's data, not of its padding.
        QTest::newRow("data end 0x123 past a page boundary") << 0x21123;
        // Rounding 0x3F123 up to a whole page gives 0x40000, so the padding reaches the bootloader
        // while the data do not.
        QTest::newRow("padding reaching the bootloader") << 0x3F123;
    }

    void prepare()
    {
        QFETCH(int, size);
        // The size doubles as the seed, so each row gets different code.
        const QByteArray original = MakeImage(size, uint32_t(size));
        const QString hex = HexFile(original);
        QVERIFY(!hex.isEmpty());

        cFwUpdater updater;
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(hex));
        QVERIFY(updater.FileOpened());
        QVERIFY(!updater.IsUpdateRunning());

        const QByteArray prepared = ReadFile(PreparedPath());
        CheckPrepared(prepared, original, Bootloader);
        // The hex and bin inputs live in dir, so the prepared file must be the only file in the
        // working directory.
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{"ORVIK_FW_1_05.bin"});
        // The checked span is bounded by 0x21000 - 40 = 0x20FD8 and 0x40000 - 40 = 0x3FFD8.
        if (size == 0x21000) {
            // Old place of the block and everything up to the new one: 0xFF.
            QCOMPARE(prepared.mid(0x20FD8, 0x3FFD8 - 0x20FD8), QByteArray(0x3FFD8 - 0x20FD8, char(0xFF)));
        }
    }

    // Zero-length data records leave the prepared image as the file's data
    // make it: the same bytes, information block and file name as the same
    // file without them, and the unit is given exactly that image.
    void zeroLengthRecords_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("text");
        // For each size, ZeroLengthVariants builds rows from the text of the plain hex file. The
        // test slot writes that plain file again under the same name.
        for (int size : {0x21000, 0x21123}) {
            const QString hex = HexFile(MakeImage(size, uint32_t(size)), FlashStart, "zero-plain");
            QVERIFY(!hex.isEmpty());
            for (const ZeroLengthVariant &v : ZeroLengthVariants(ReadFile(hex), FlashStart, uint32_t(size)))
                QTest::addRow("0x%x bytes, %s", size, qPrintable(v.name)) << size << v.text;
        }
    }

    void zeroLengthRecords()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, text);
        const QByteArray original = MakeImage(size, uint32_t(size));

        // The same image without zero-length records gives the expected prepared bytes. Its file
        // is then removed, so the second OpenFile has to write it anew.
        cFwUpdater plain;
        plain.setBootloaderAddress(Bootloader);
        QVERIFY(plain.OpenFile(HexFile(original, FlashStart, "zero-plain")));
        const QByteArray expected = ReadFile(PreparedPath());
        CheckPrepared(expected, original, Bootloader);
        QVERIFY(QFile::remove(PreparedPath()));

        const QString path = dir.filePath("zero-length.hex");
        QVERIFY(WriteFile(path, text));
        BoxCloser closer;
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY2(updater.OpenFile(path), qPrintable(updater.ErrorString()));
        QVERIFY(closer.texts.isEmpty());
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{"ORVIK_FW_1_05.bin"});
        const QByteArray prepared = ReadFile(PreparedPath());
        // Comparing the 40-byte block as hex first gives a readable failure when only the
        // information block differs.
        QCOMPARE(prepared.right(40).toHex(), expected.right(40).toHex());
        QVERIFY(prepared == expected);

        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 0u);
        QCOMPARE(bench.unit.programmedImage(), expected);
        // The unit's info reply for the staged slot must parse to the image's own version and
        // build date.
        QCOMPARE(bench.imageInfo, QStringList{"1.05 build at: 08/05/2026"});
    }

    void preparedFileName_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("1.05") << 0x0105 << "ORVIK_FW_1_05.bin";
        // Each version byte is printed in decimal: 0x0A0C gives major 10 and minor 12.
        QTest::newRow("10.12") << 0x0A0C << "ORVIK_FW_10_12.bin";
        QTest::newRow("0.00") << 0x0000 << "ORVIK_FW_0_00.bin";
    }

    void preparedFileName()
    {
        QFETCH(int, version);
        QFETCH(QString, name);
        const QString hex = HexFile(MakeImage(0x8000, 7, uint16_t(version)));
        QVERIFY(!hex.isEmpty());
        cFwUpdater updater;
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(hex));
        // PreparedImagePath is static and depends only on the version and the current directory.
        QCOMPARE(cFwUpdater::PreparedImagePath(uint16_t(version)), QDir::current().absoluteFilePath(name));
        QVERIFY(QFileInfo::exists(QDir::current().absoluteFilePath(name)));
    }

    // A second image of the same version replaces the file.
    void preparedFileReplaced()
    {
        cFwUpdater updater;
        updater.setBootloaderAddress(Bootloader);
        const QByteArray first = MakeImage(0x21000, 1);
        // The second image has a different size and seed, so anything left over from the first
        // image would fail CheckPrepared.
        const QByteArray second = MakeImage(0x30000, 2);
        QVERIFY(updater.OpenFile(HexFile(first, FlashStart, "first")));
        QVERIFY(updater.OpenFile(HexFile(second, FlashStart, "second")));
        CheckPrepared(ReadFile(PreparedPath()), second, Bootloader);
        QCOMPARE(QDir::current().entryList(QDir::Files), QStringList{"ORVIK_FW_1_05.bin"});
    }

    void logLines()
    {
        const QString hex = HexFile(MakeImage(0x21000, 21));
        QVERIFY(!hex.isEmpty());
        QStringList lines;
        QByteArray prepared;
        {
            LogCapture log;
            Bench bench;
            bench.unit.setBootloaderAddress(Bootloader);
            bench.updater.setBootloaderAddress(Bootloader);
            QVERIFY(bench.updater.OpenFile(hex));
            prepared = ReadFile(PreparedPath());
            bench.updater.StartSpiUpdate();
            bench.Run();
            lines = log.lines;
        }
        // Separator lines are 93 characters of = or of -.
        const QString equals(93, '='), dashes(93, '-');
        // 0x8020fff is 0x08000000 + 0x21000 - 1, the end of the data. After relocation the end is
        // 0x803ffff, which gives 262144 bytes and 64 sectors of 4 kB. The checksum shown is the
        // prepared file's last word.
        const QStringList open = {
            "endian platform (0=big, 1=little): 1",
            equals,
            "OpenFile->filename      : " + hex,
            equals,
            " Application stx addr   : 0x8000000",
            " Application etx addr   : 0x8020fff",
            " Bootloader  stx addr   : 0x8040000",
            dashes,
            " relocate application firmware information",
            " Application stx addr   : 0x8000000",
            " Application etx addr   : 0x803ffff",
            dashes,
            " Total segments         : 1",
            " Bytes to write         : 262144",
            " Total sectors (4kB)    : 64",
            " Checksum value         : 0x" + QString::number(LoadU32(prepared, prepared.size() - 4), 16),
            " Build date             : 08/05/2026",
            " Major version          : 1",
            " Minor version          : 05",
            dashes,
        };
        QCOMPARE(lines.mid(0, open.size()), open);
        QStringList staging = lines.mid(open.size());
        // One percentage line for each of the 64 pages, then the done line.
        QCOMPARE(staging.size(), 65);
        // For the first page, 1 * 100 / 64 gives 1 with integer division.
        QCOMPARE(staging.at(0), QStringLiteral("percentage: 1"));
        QCOMPARE(staging.at(63), QStringLiteral("percentage: 100"));
        QCOMPARE(staging.at(64), QStringLiteral("spi update done, number of errors: 0"));

        LogCapture log;
        BoxCloser closer;
        cFwUpdater updater;
        // A bootloader at 0x08020000 leaves 0x20000 bytes, less than the 0x21000-byte image, so
        // OpenFile fails and logs the error. closer closes any box that is shown.
        updater.setBootloaderAddress(0x08020000);
        QVERIFY(!updater.OpenFile(hex));
        QVERIFY(log.lines.contains("Error: insufficient application flash memory in cpu!"));
    }

    // A whole staging against the emulated bootloader: every page in order,
    // the staged and programmed image byte for byte the prepared file.
    void wholeUpdate_data()
    {
        QTest::addColumn<int>("imageNo");
        QTest::newRow("slot 1 (default)") << 1;
        QTest::newRow("slot 0") << 0;
    }

    void wholeUpdate()
    {
        QFETCH(int, imageNo);
        const QByteArray original = MakeImage(0x21000, 42);
        const QString hex = HexFile(original);
        QVERIFY(!hex.isEmpty());

        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        // Slot 1 is the default, so only slot 0 needs to be set.
        if (imageNo == 0)
            updater.setImageNo(0);
        QVERIFY(updater.OpenFile(hex));
        const QByteArray prepared = ReadFile(PreparedPath());

        QSignalSpy started(&updater, &cFwUpdater::UpdateStarted);
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        QSignalSpy progress(&updater, &cFwUpdater::setProgressBar);
        updater.StartSpiUpdate();
        QCOMPARE(started.count(), 1);
        QVERIFY(updater.IsUpdateRunning());
        // Starting uses up the prepared image, so FileOpened is false while staging runs.
        QVERIFY(!updater.FileOpened());
        // The start queues the whole first page, nine packets, at once; Run then answers them.
        QCOMPARE(bench.sent.size(), 9);
        bench.Run();

        QVERIFY(!bench.stalled);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 0u);
        QVERIFY(!updater.IsUpdateRunning());
        QCOMPARE(bench.unit.stagedPageCount(imageNo), 64);
        QCOMPARE(bench.unit.stagedImage(imageNo), prepared);
        QCOMPARE(bench.unit.programmedImage(), prepared);

        // 64 pages of nine packets, then the image information, checksum, program.
        QCOMPARE(bench.sent.size(), 64 * 9 + 3);
        // Page addresses begin at 0x120000 for slot 0 and at 0x190000 for slot 1, and each page
        // adds 0x1000.
        const uint32_t base = imageNo == 0 ? 0x120000 : 0x190000;
        for (int i = 0; i < 64 * 9; ++i) {
            const Packet &p = bench.sent.at(i);
            QCOMPARE(int(p.cmd), 0xBE + i % 9);
            // Packet 0 is 512 bytes and parts 1..8 are 450 bytes each. After the 16-byte header of
            // packet 0 the sizes leave 496 + 8 × 450 = 4096 bytes per page.
            QCOMPARE(p.payload.size(), i % 9 == 0 ? 512 : 450);
            QVERIFY(p.wait);
            if (i % 9 == 0) {
                const uint32_t page = uint32_t(i / 9);
                QCOMPARE(LoadU32(p.payload, 0), base + page * 0x1000);
                // Every page header carries the total page count, 64.
                QCOMPARE(LoadU32(p.payload, 4), 64u);
                QCOMPARE(LoadU32(p.payload, 8), page);
                QCOMPARE(LoadU32(p.payload, 12), uint32_t(imageNo));
            }
        }
        const Packet &info = bench.sent.at(64 * 9);
        // 0xB5 asks for slot 0's info and 0xB6 for slot 1's, both with an empty payload.
        QCOMPARE(int(info.cmd), imageNo == 0 ? 0xB5 : 0xB6);
        QVERIFY(info.payload.isEmpty());
        QVERIFY(info.wait);
        QCOMPARE(int(bench.sent.at(64 * 9 + 1).cmd), 0xBC);
        // The checksum command is not waited on. Its reply alone makes the harness send 0xBD.
        QVERIFY(!bench.sent.at(64 * 9 + 1).wait);
        QCOMPARE(int(bench.sent.at(64 * 9 + 2).cmd), 0xBD);
        QCOMPARE(bench.imageInfo, QStringList{"1.05 build at: 08/05/2026"});

        // Page 3 of slot 1: 00 30 19 00, 64 pages, index 3, image 1.
        if (imageNo == 1)
            QCOMPARE(bench.sent.at(27).payload.left(16).toHex(), QByteArray("003019004000000003000000" "01000000"));

        QCOMPARE(progress.count(), 64);
        for (int i = 0; i < 64; ++i)
            QCOMPARE(progress.at(i).at(0).toInt(), (i + 1) * 100 / 64);
        QCOMPARE(progress.at(0).at(0).toInt(), 1);
        QCOMPARE(progress.at(1).at(0).toInt(), 3);
        QCOMPARE(progress.last().at(0).toInt(), 100);

        // The prepared image is consumed: nothing more to start.
        updater.StartSpiUpdate();
        // A second start neither signals nor sends anything.
        QCOMPARE(started.count(), 1);
        QCOMPARE(bench.sent.size(), 64 * 9 + 3);
    }

    // Any fault in a packet's answer ends the staging after that page: the
    // image information is asked for, no checksum, no programming, and the
    // update finishes with the faults counted.
    void packetFault_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("part");

        QTest::newRow("status 1, page 10, packet 8") << int(Fault::Status) << 10 << 8;
        QTest::newRow("status 1, page 10, packet 3") << int(Fault::Status) << 10 << 3;
        QTest::newRow("status 1, page 0, packet 0") << int(Fault::Status) << 0 << 0;
        QTest::newRow("status 1, last page, packet 8") << int(Fault::Status) << 63 << 8;
        QTest::newRow("2-byte reply, page 10, packet 3") << int(Fault::Longer) << 10 << 3;
        QTest::newRow("2-byte reply, page 10, packet 8") << int(Fault::Longer) << 10 << 8;
        QTest::newRow("empty reply, page 5, packet 0") << int(Fault::Empty) << 5 << 0;
        QTest::newRow("empty reply, page 5, packet 8") << int(Fault::Empty) << 5 << 8;
        QTest::newRow("reply twice, page 10, packet 4") << int(Fault::Duplicated) << 10 << 4;
    }

    void packetFault()
    {
        QFETCH(int, fault);
        QFETCH(int, page);
        QFETCH(int, part);

        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 3))));
        // Faults only the one packet named by the row. The row's values are captured by reference.
        bench.fault = [&](uint32_t p, int n) {
            return int(p) == page && n == part ? Fault(fault) : Fault::None;
        };
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();

        QVERIFY(!bench.stalled);
        QCOMPARE(finished.count(), 1);
        // The exact error count is not fixed here, only that it is nonzero.
        QVERIFY(finished.at(0).at(0).toUInt() >= 1u);
        QVERIFY(!updater.IsUpdateRunning());
        QVERIFY(!updater.FileOpened());
        QCOMPARE(bench.Count(0xBE), page + 1);  // no page after the faulty one
        // The faulty page's remaining packets were already queued when that page started, so 0xC6
        // is counted for it too.
        QCOMPARE(bench.Count(0xC6), page + 1);
        // The last packet sent is the info request for slot 1, the default.
        QCOMPARE(int(bench.sent.last().cmd), 0xB6);
        QCOMPARE(bench.Count(0xBC), 0);
        QCOMPARE(bench.Count(0xBD), 0);
        QVERIFY(bench.unit.programmedImage().isEmpty());

        // Late answers change nothing.
        const uint8_t ok = 0;
        // A reply for a page's last packet after the update ended must not restart staging or
        // finish a second time.
        updater.SpiPacketReply(0xC6, &ok, 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(int(bench.sent.last().cmd), 0xB6);
    }

    // The same through CountError and SpiUpdateNextPage alone.
    void countingDispatcher_data()
    {
        QTest::addColumn<int>("faultPage");  // -1: none
        QTest::newRow("no fault") << -1;
        QTest::newRow("fault on page 10") << 10;
    }

    void countingDispatcher()
    {
        QFETCH(int, faultPage);
        Bench bench;
        bench.countingDispatcher = true;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 14))));
        const QByteArray prepared = ReadFile(PreparedPath());
        bench.fault = [&](uint32_t p, int n) {
            // Part 2 is command 0xC0. Its status 1 makes Dispatch call CountError once, so the
            // finish reports exactly one error.
            return int(p) == faultPage && n == 2 ? Fault::Status : Fault::None;
        };
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!updater.IsUpdateRunning());
        if (faultPage < 0) {
            QCOMPARE(finished.at(0).at(0).toUInt(), 0u);
            QCOMPARE(bench.unit.programmedImage(), prepared);
        } else {
            QCOMPARE(finished.at(0).at(0).toUInt(), 1u);
            QCOMPARE(bench.Count(0xBE), faultPage + 1);
            QCOMPARE(bench.Count(0xBC), 0);
            QVERIFY(bench.unit.programmedImage().isEmpty());
        }
    }

    // An unanswered packet: the updater gives up after its reply time-out.
    // A packet that waits in its link longer than the reply time is timed
    // from its write: the staging goes on once the link writes it.
    void packetTimedFromItsWrite()
    {
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 4))));
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        // The link is busy with other frames for longer than the reply time.
        QVERIFY(!finished.wait(cFwUpdater::ReplyTimeoutMs + 1000));
        QVERIFY(updater.IsUpdateRunning());
        // Now the link writes everything, and the staging completes with no errors.
        bench.Run();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 0u);
        QVERIFY(!bench.unit.programmedImage().isEmpty());
    }

    // A packet the link never writes: the reply time does not count for
    // it, the write time does, and the update then ends as failed.
    void packetNeverWritten_data()
    {
        QTest::addColumn<int>("written"); // packets the link writes first
        QTest::addColumn<QString>("line");
        QTest::newRow("first packet")
            << 0 << "SpiUpdate-> cmdFwDataPacket0 of page 0 not written to the link within 30000 ms";
        // Twelve packets are written, with nine per page: all of page 0, then 0xBE..0xC0 of page
        // 1, so cmdFwDataPacket3 of page 1 is the first stuck packet.
        QTest::newRow("packet 3 of page 1")
            << cFwUpdater::PacketsPerPage + 3
            << "SpiUpdate-> cmdFwDataPacket3 of page 1 not written to the link within 30000 ms";
    }

    void packetNeverWritten()
    {
        QFETCH(int, written);
        QFETCH(QString, line);
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 4))));
        bench.writable = written;
        LogCapture log;
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();
        QVERIFY(!bench.stalled);
        // Left in the queue is the rest of the page being sent: 9 - 0 = 9 for the first row and 9
        // - 3 = 6 for the second.
        QCOMPARE(bench.queue.size(), cFwUpdater::PacketsPerPage - written % cFwUpdater::PacketsPerPage);
        // 12 / 9 + 1 = 2 pages are begun in the second row, and 0 / 9 + 1 = 1 in the first.
        QCOMPARE(bench.Count(0xBE), written / cFwUpdater::PacketsPerPage + 1);

        // Past the reply time-out nothing has finished, since a packet that was never written is
        // not timed for its reply.
        QVERIFY(!QTest::qWaitFor([&] { return finished.count() > 0; }, cFwUpdater::ReplyTimeoutMs + 1000));
        QVERIFY(updater.IsUpdateRunning());
        // The write time-out then ends the update. The extra 10 s only bounds the wait.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, cFwUpdater::WriteTimeoutMs + 10000);
        QVERIFY(finished.at(0).at(0).toUInt() >= 1u);
        QVERIFY(!updater.IsUpdateRunning());
        QCOMPARE(log.lines.filter(QStringLiteral(" not written to the link ")), QStringList{line});
        QVERIFY(log.lines.contains(QStringLiteral("SpiUpdate-> update failed: a packet was not sent")));
        // No reply time-out was logged for the unwritten packet.
        QVERIFY(log.lines.filter(QStringLiteral("no reply to")).isEmpty());
        QCOMPARE(bench.Count(0xBC), 0);
        QVERIFY(bench.unit.programmedImage().isEmpty());
    }

    void withheldReply_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("part");
        QTest::newRow("page 0, packet 0") << 0 << 0;
        QTest::newRow("page 10, packet 8") << 10 << 8;
    }

    void withheldReply()
    {
        QFETCH(int, page);
        QFETCH(int, part);

        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 4))));
        bench.fault = [&](uint32_t p, int n) {
            return int(p) == page && n == part ? Fault::Withheld : Fault::None;
        };
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();
        // The withheld reply belonged to a waited packet, so Run stopped with packets still
        // pending.
        QVERIFY(bench.stalled);
        QCOMPARE(finished.count(), 0);
        QVERIFY(updater.IsUpdateRunning());

        // Only the updater's reply time-out can end the update now.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, cFwUpdater::ReplyTimeoutMs + 3000);
        QVERIFY(finished.at(0).at(0).toUInt() >= 1u);
        QVERIFY(!updater.IsUpdateRunning());
        QCOMPARE(bench.Count(0xBE), page + 1);
        QCOMPARE(bench.Count(0xBC), 0);
        QVERIFY(bench.unit.programmedImage().isEmpty());
    }

    // The dispatcher's side: checksum or program faults end the update with
    // an error; nothing is programmed after a checksum fault.
    void unitRefusesImage_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("status");
        QTest::newRow("checksum fault") << 0xBC << 1;
        QTest::newRow("erase fault") << 0xBD << 2;
        QTest::newRow("unknown program fault") << 0xBD << 7;
    }

    void unitRefusesImage()
    {
        QFETCH(int, cmd);
        QFETCH(int, status);
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        // This status reply is armed before the start and stays for the whole run, unlike the
        // one-shot page faults.
        bench.unit.setStatusReply(uint8_t(cmd), uint8_t(status));
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 5))));
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        updater.StartSpiUpdate();
        bench.Run();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 1u);
        QVERIFY(!updater.IsUpdateRunning());
        // A checksum fault stops the update before the harness queues 0xBD. A program fault means
        // 0xBD was sent once.
        QCOMPARE(bench.Count(0xBD), cmd == 0xBD ? 1 : 0);
        QVERIFY(bench.unit.programmedImage().isEmpty());
    }

    // A unit that reports another bootloader address than the one the image
    // was prepared for, before or during the staging: nothing more is staged.
    void bootloaderMoved_data()
    {
        QTest::addColumn<int>("afterPackets");  // -1: before the start
        QTest::newRow("before the start") << -1;
        QTest::newRow("after the first reply") << 1;
        QTest::newRow("on page 20") << 20 * 9 + 4;
    }

    void bootloaderMoved()
    {
        QFETCH(int, afterPackets);
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 6))));
        QSignalSpy started(&updater, &cFwUpdater::UpdateStarted);
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        int packets = 0;
        if (afterPackets < 0) {
            // Changed before the start: StartSpiUpdate still signals UpdateStarted, but no page is
            // staged.
            updater.setBootloaderAddress(0x00030000);
        } else {
            // The fault hook runs once per page packet and serves here only as a counter. At
            // packet afterPackets + 1 the address changes while staging is running.
            bench.fault = [&](uint32_t, int) {
                if (++packets == afterPackets + 1)
                    updater.setBootloaderAddress(0x00030000);
                return Fault::None;
            };
        }
        updater.StartSpiUpdate();
        bench.Run();
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 1u);
        QVERIFY(!updater.IsUpdateRunning());
        QVERIFY(!updater.FileOpened());
        // For the page 20 row, 184 / 9 + 1 = 21 pages were begun; for the first-reply row, 1 / 9 +
        // 1 = 1.
        QCOMPARE(bench.Count(0xBE), afterPackets < 0 ? 0 : afterPackets / 9 + 1);
        QCOMPARE(bench.Count(0xBC), 0);
        QVERIFY(bench.unit.programmedImage().isEmpty());

        // The same address again changes nothing.
        updater.setBootloaderAddress(0x00030000);
        QCOMPARE(finished.count(), 1);
    }

    // Files that cannot be staged are refused; a previously prepared image is
    // dropped with them, so nothing can be started afterwards.
    void refusedFile_data()
    {
        QTest::addColumn<QByteArray>("hexText");  // empty: build from an image
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<uint32_t>("bootloader");
        QTest::addColumn<QString>("box");         // expected error box text, if any
        QTest::addColumn<QString>("reason");      // ErrorString()
        QTest::addColumn<uint32_t>("start");      // of an image built here

        const QString tooLarge = "ERROR! - Insufficient application flash memory for loaded image";
        // "-" marks a path that does not exist.
        QTest::newRow("no such file") << QByteArray("-") << 0 << Bootloader << QString() << "Can't open hex file"
                                      << FlashStart;
        QTest::newRow("bad record checksum") << QByteArray(":0400000001020304F0\n:00000001FF\n") << 0 << Bootloader
                                             << QString() << "Line 1: checksum error" << FlashStart;
        QTest::newRow("no data") << QByteArray(":00000001FF\n") << 0 << Bootloader << QString()
                                 << "The file holds no data" << FlashStart;
        // Data at 0x08000000..0x08001fff plus 64 bytes at 0x08030000 make two ranges, and the
        // updater refuses the file.
        QTest::newRow("two segments")
            << (LinearRecord(0x0800) + DataRecords(0, MakeImage(0x2000, 8)) + LinearRecord(0x0803)
                + DataRecords(0, QByteArray(64, 'x')) + EndRecord())
            << 0 << Bootloader << QString()
            << "The file holds 2 separate address ranges: 0x08000000-0x08001fff, 0x08030000-0x0803003f" << FlashStart;
        // A zero-length record where a third range would start adds none.
        QTest::newRow("two segments, a zero-length record between them")
            << (LinearRecord(0x0800) + DataRecords(0, MakeImage(0x2000, 8)) + DataRecord(0x8000, QByteArray())
                + LinearRecord(0x0803) + DataRecords(0, QByteArray(64, 'x')) + EndRecord())
            << 0 << Bootloader << QString()
            << "The file holds 2 separate address ranges: 0x08000000-0x08001fff, 0x08030000-0x0803003f" << FlashStart;
        QTest::newRow("two segments, a zero-length record at address 0 first")
            << (DataRecord(0, QByteArray()) + LinearRecord(0x0800) + DataRecords(0, MakeImage(0x2000, 8))
                + LinearRecord(0x0803) + DataRecords(0, QByteArray(64, 'x')) + EndRecord())
            << 0 << Bootloader << QString()
            << "The file holds 2 separate address ranges: 0x08000000-0x08001fff, 0x08030000-0x0803003f" << FlashStart;
        QTest::newRow("no data, only a zero-length record")
            << (LinearRecord(0x0800) + DataRecord(0, QByteArray()) + EndRecord()) << 0 << Bootloader << QString()
            << "The file holds no data" << FlashStart;
        // 0x41000 = 266240 bytes, which reaches 0x1000 bytes past 0x08040000.
        QTest::newRow("reaches into the bootloader")
            << QByteArray() << 0x41000 << Bootloader << tooLarge
            << "The image of 266240 bytes from 0x08000000 does not fit below the bootloader at 0x08040000" << FlashStart;
        QTest::newRow("bootloader address not reported") << QByteArray() << 0x21000 << 0u << tooLarge
                                                         << "The unit has not reported its bootloader address"
                                                         << FlashStart;
        // 0x08080000 - 0x08000000 = 0x80000 = 524288 bytes, which is above the 458752-byte slot.
        QTest::newRow("larger than an image slot")
            << QByteArray() << 0x21000 << 0x08080000u << tooLarge
            << "The space below the bootloader at 0x08080000 is larger than an image slot of 458752 bytes" << FlashStart;
        // 0x40800 is not a multiple of 0x1000, and this refusal shows no box.
        QTest::newRow("bootloader not on a page boundary")
            << QByteArray() << 0x21000 << 0x08040800u << QString()
            << "The space below the bootloader is not made of whole 4 kB pages" << FlashStart;
        // The vector patch and the unit's copy to the application start are
        // right only for an image that starts there.
        for (uint32_t start : {0x08004000u, 0x08010000u, 0x07FF0000u}) {
            const QString text = QStringLiteral("The image starts at 0x%1, not at the application start 0x08000000")
                                     .arg(start, 8, 16, QLatin1Char('0'));
            QTest::addRow("image at 0x%08x", start)
                << QByteArray() << 0x21000 << Bootloader << "ERROR! - " + text << text << start;
        }
    }

    void refusedFile()
    {
        QFETCH(QByteArray, hexText);
        QFETCH(int, imageSize);
        QFETCH(uint32_t, bootloader);
        QFETCH(QString, box);
        QFETCH(QString, reason);
        QFETCH(uint32_t, start);

        BoxCloser closer;
        Bench bench;
        cFwUpdater &updater = bench.updater;
        // A good image is prepared first, so the test can show that a refused file drops it.
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 9), FlashStart, "good")));
        QVERIFY(updater.FileOpened());
        // The prepared file is removed, so the later check that it does not exist shows the
        // refused open wrote nothing.
        QFile::remove(PreparedPath());

        QString path = dir.filePath("bad.hex");
        if (hexText == "-")
            path = dir.filePath("missing.hex");
        else if (!hexText.isEmpty())
            QVERIFY(WriteFile(path, hexText));
        else
            path = HexFile(MakeImage(imageSize, 10), start, "bad");

        cFwUpdater fresh;
        cFwUpdater *target = &updater;
        // A bootloader of 0 in the row selects the fresh updater, which never got an address.
        if (bootloader == 0)
            target = &fresh;  // a unit that has not reported its address
        else
            updater.setBootloaderAddress(bootloader);

        QVERIFY(!target->OpenFile(path));
        QVERIFY(!target->FileOpened());
        QCOMPARE(target->ErrorString(), reason);
        QVERIFY(!QFileInfo::exists(PreparedPath()));
        if (box.isEmpty()) {
            QVERIFY(closer.texts.isEmpty());
        } else {
            QCOMPARE(closer.texts, QStringList{box});
            QCOMPARE(closer.titles, QStringList{"Error"});
        }

        // These spies watch target, which may be the fresh updater.
        QSignalSpy started(target, &cFwUpdater::UpdateStarted);
        QSignalSpy packets(target, &cFwUpdater::SendFwPacket);
        target->StartSpiUpdate();
        QCOMPARE(packets.count(), 0);
        QCOMPARE(started.count(), 0);
        QVERIFY(!target->IsUpdateRunning());
    }

    // The prepared-image file cannot be written: the error is shown, the
    // image refused, and an earlier file of that name stays as it was.
    void preparedFileNotWritable()
    {
        BoxCloser closer;
        // A directory with the prepared file's name makes the write fail.
        QVERIFY(QDir::current().mkdir("ORVIK_FW_1_05.bin"));
        cFwUpdater updater;
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(!updater.OpenFile(HexFile(MakeImage(0x21000, 11))));
        QVERIFY(!updater.FileOpened());
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY2(closer.texts.at(0).startsWith("ERROR! - The prepared firmware image could not be written to "),
                 qPrintable(closer.texts.at(0)));
        // The earlier entry is still a directory afterwards.
        QVERIFY(QFileInfo(PreparedPath()).isDir());
    }

    // A new file cannot replace the image while it is being staged.
    void openWhileStaging()
    {
        Bench bench;
        cFwUpdater &updater = bench.updater;
        bench.unit.setBootloaderAddress(Bootloader);
        updater.setBootloaderAddress(Bootloader);
        QVERIFY(updater.OpenFile(HexFile(MakeImage(0x21000, 12), FlashStart, "a")));
        const QByteArray prepared = ReadFile(PreparedPath());
        updater.StartSpiUpdate();
        // Refused while staging runs; the queued packets of the first image are not affected.
        QVERIFY(!updater.OpenFile(HexFile(MakeImage(0x30000, 13), FlashStart, "b")));
        // The slot is locked as well and stays 1.
        updater.setImageNo(0);
        QCOMPARE(updater.ImageNo(), 1);
        QSignalSpy finished(&updater, &cFwUpdater::UpdateFinished);
        bench.Run();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toUInt(), 0u);
        // The unit ends up with the first image.
        QCOMPARE(bench.unit.programmedImage(), prepared);
    }
};

// QTEST_MAIN builds the application object and runs the slots of TestFwUpdater in declaration
// order, calling cleanup after each test function.
QTEST_MAIN(TestFwUpdater)
#include "tst_cfwupdater.moc"
