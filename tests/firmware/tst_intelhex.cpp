/*
 * Tests cIntelHex's reading of Intel HEX text and its image accessors. Files made by objcopy and
 * srec_cat from random binaries are compared with srec_cat's own 0xFF-padded binary. Hand-built
 * records pin down when a record continues a segment or opens one, how padding and overlaps are
 * treated, and which faults refuse a file at which line. Refusals must leave one empty segment.
 * Resident memory is measured through /proc/self/status, so large and hostile files are shown to
 * be read within bounds. Rows index Units, which pairs each updater's page size with its largest
 * image.
 */
#include "firmware/cbootloader.h"
#include "firmware/cfwupdater.h"
#include "firmware/cintelhex.h"

#include "hextestutil.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <iterator>

using namespace HexTest;

namespace {

// One expected segment: its start address and all its bytes, padding included.
struct Expected
{
    uint32_t start;
    QByteArray data;
};

// A figure of /proc/self/status in KiB: "VmRSS" now, "VmHWM" the peak
// since the last ResetPeak().
long StatusKb(const QByteArray &field)
{
    // Returns the first number after the field's colon, in KiB. It gives −1 when the file cannot
    // be opened or the field is absent.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon is matched too, so "VmRSS" cannot match a longer field name.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void ResetPeak()
{
    // Writing 5 to clear_refs resets the kernel's peak resident size, VmHWM. If the open fails,
    // the peak counts from process start and the measured growth only gets larger.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The largest image of each updater, with its page size.
struct Unit
{
    const char *name;
    uint32_t pageSize;
    uint32_t maxImage;
};
// Rows store an index into this array, so its order fixes the row names and data.
const Unit Units[] = {{"mkII", cFwUpdater::PageSize, cFwUpdater::SlotSize},
                      {"first generation", cBootloader::PageSize, cBootloader::ApplicationSize}};

// 100 MiB, the most a refused or bounded read may grow resident memory.
constexpr long ResidentLimitKb = 100 * 1024;

// One row per updater: an int column "unit", an index of Units.
void AddUnitRows()
{
    QTest::addColumn<int>("unit");
    for (int u = 0; u < int(std::size(Units)); ++u)
        QTest::addRow("%s", Units[u].name) << u;
}

// A refused file left nothing read, and reading it grew resident memory by
// less than the limit.
void VerifyRefusedFlat(const cIntelHex &hex, long before, long grown)
{
    // A refusal must drop any earlier image. One empty segment remains, where a fresh object has
    // none.
    QVERIFY(!hex.FileOpened());
    QCOMPARE(hex.SegmentCount(), 1);
    QCOMPARE(hex.SegmentLength(), 0u);
    // before > 0 also fails the check when /proc cannot be read, because StatusKb gave −1.
    QVERIFY2(before > 0 && grown < ResidentLimitKb,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
}

} // namespace
// Lets QList<Expected> serve as a QTest data column in segmentRules.
Q_DECLARE_METATYPE(QList<Expected>)

class TestIntelHex : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Set once in initTestCase and shared by later tests.
    QByteArray goodHex;   // objcopy output of goodBin at 0x08000000
    QByteArray goodBin;
    QByteArray zeroBin;   // data of the zero-length record variants
    QByteArray zeroHex;   // objcopy output of zeroBin at 0x08000000

    QString PathOf(const QString &name) const { return dir.filePath(name); }
    // Returns an empty path when the write fails, and OpenHexFile on it then fails the test.
    QString WriteHex(const QString &name, const QByteArray &text)
    {
        const QString path = PathOf(name);
        if (!WriteFile(path, text))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // 0x2000 random bytes, two 4 KiB pages.
        goodBin = RandomBytes(0x2000, 7);
        QVERIFY(WriteFile(PathOf("good.bin"), goodBin));
        HEXTEST_TOOL("objcopy", (QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000",
                                             PathOf("good.bin"), PathOf("good.hex")}));
        goodHex = ReadFile(PathOf("good.hex"));
        // The first record is the type 04 address record with upper half 0x0800. Its checksum F2
        // is the two's complement of 02 + 04 + 08 = 0x0E.
        QVERIFY(goodHex.startsWith(":020000040800F2"));

        // Not a whole number of pages or records, so padding and a short
        // last record follow the data.
        zeroBin = RandomBytes(0x3123, 32);
        QVERIFY(WriteFile(PathOf("zero.bin"), zeroBin));
        HEXTEST_TOOL("objcopy", (QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000",
                                             PathOf("zero.bin"), PathOf("zero.hex")}));
        zeroHex = ReadFile(PathOf("zero.hex"));
    }

    // Files made by binutils and srecord from random binaries: each reads as
    // one segment equal to the binary, padded with 0xFF to whole pages, which
    // is what srec_cat's own fill of the same file gives.
    void toolImages_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<uint32_t>("base");
        QTest::addColumn<int>("size");
        QTest::addColumn<uint32_t>("pageSize");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("mustContain");

        const QStringList none;
        // mustContain proves the converter wrote the record kind the row is about. ":020000022000"
        // is a type 02 base of 0x2000 × 16 = 0x20000, which the 0x10000 + 0x13000 span reaches.
        // ":FF" marks a record of 255 data bytes.
        QTest::newRow("objcopy 16-byte, type 04, start 05")
            << "objcopy" << none << 0x08000000u << 0x21000 << 0x1000u << "" << QByteArray(":04000005");
        QTest::newRow("objcopy 16-byte, 1 MiB, 16 KiB pages")
            << "objcopy" << none << 0x08000000u << 0x100000 << 0x4000u << "" << QByteArray(":020000040801");
        QTest::newRow("objcopy 16-byte, type 02, start 03")
            << "objcopy" << none << 0x10000u << 0x13000 << 0x1000u << "" << QByteArray(":020000022000");
        QTest::newRow("srec_cat 32-byte, type 04")
            << "srec_cat" << none << 0x08000000u << 0x11000 << 0x4000u << "" << QByteArray(":20");
        QTest::newRow("srec_cat 255-byte, type 04")
            << "srec_cat" << QStringList{"-obs=255"} << 0x08000000u << 0x20000 << 0x1000u << ""
            << QByteArray(":FF");
        QTest::newRow("srec_cat 255-byte, type 04, start 05")
            << "srec_cat" << QStringList{"-obs=255", "-execution-start-address=0x08000189"} << 0x08000000u
            << 0x4000 << 0x1000u << "" << QByteArray(":0400000508000189");
        QTest::newRow("srec_cat 32-byte, type 02")
            << "srec_cat" << QStringList{"-address-length=3"} << 0x10000u << 0x12000 << 0x1000u << ""
            << QByteArray(":020000022000");
        QTest::newRow("srec_cat 255-byte, type 02, start 05")
            << "srec_cat" << QStringList{"-obs=255", "-address-length=3", "-execution-start-address=0x10000"}
            << 0x10000u << 0x11000 << 0x4000u << "" << QByteArray(":020000021000");
        QTest::newRow("objcopy, lower-case digits")
            << "objcopy" << none << 0x08000000u << 0x3000 << 0x1000u << "lower" << QByteArray(":020000040800f2");
        QTest::newRow("srec_cat, CR LF line ends")
            << "srec_cat" << none << 0x08000000u << 0x3000 << 0x1000u << "crlf" << QByteArray("\r\n");
    }

    void toolImages()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, options);
        QFETCH(uint32_t, base);
        QFETCH(int, size);
        QFETCH(uint32_t, pageSize);
        QFETCH(QString, variant);
        QFETCH(QByteArray, mustContain);

        const QByteArray bin = RandomBytes(size, quint32(size) ^ base ^ quint32(options.size()));
        const QString binPath = PathOf("image.bin");
        const QString hexPath = PathOf("image.hex");
        QVERIFY(WriteFile(binPath, bin));
        // Removed first so that a file left by an earlier row cannot be read if the tool writes
        // none.
        QFile::remove(hexPath);
        if (tool == "objcopy") {
            HEXTEST_TOOL("objcopy",
                         (QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", Hex(base), binPath, hexPath}));
        } else {
            HEXTEST_TOOL("srec_cat", (QStringList{binPath, "-binary", "-offset", Hex(base), "-o", hexPath, "-intel"}
                                      + options));
        }
        QByteArray text = ReadFile(hexPath);
        // These variants rewrite the tool's text so the reader must take lower-case digits and CR
        // LF ends.
        if (variant == "lower")
            text = text.toLower();
        else if (variant == "crlf")
            text.replace("\n", "\r\n");
        QVERIFY(WriteFile(hexPath, text));
        QVERIFY2(text.contains(mustContain), "the converter did not write the records this row is about");

        // Rounds up to whole pages: 0x11000 with 0x4000 pages gives 0x14000.
        const int padded = int((uint32_t(size) + pageSize - 1) / pageSize * pageSize);
        const QString flatPath = PathOf("flat.bin");
        QFile::remove(flatPath);
        // srec_cat fills base to base + padded with 0xFF and shifts the result to offset 0, giving
        // the expected bytes independently of cIntelHex.
        HEXTEST_TOOL("srec_cat", (QStringList{hexPath, "-intel", "-fill", "0xFF", Hex(base), Hex(base + uint32_t(padded)),
                                              "-offset", "-" + Hex(base), "-o", flatPath, "-binary"}));
        const QByteArray oracle = ReadFile(flatPath);
        QCOMPARE(oracle.size(), padded);
        QVERIFY(oracle.startsWith(bin));

        cIntelHex hex;
        QVERIFY2(hex.OpenHexFile(hexPath, pageSize), qPrintable(hex.ErrorString()));
        QVERIFY(hex.FileOpened());
        QVERIFY(hex.ErrorString().isEmpty());
        QCOMPARE(hex.SegmentCount(), 1);
        QCOMPARE(hex.SegmentStart(), base);
        QCOMPARE(int(hex.SegmentLength()), padded);
        QCOMPARE(hex.SegmentPages(), uint32_t(padded) / pageSize);
        QVERIFY(hex.Segments().first().data == oracle);

        // Served page by page, every chunk a full page at consecutive addresses.
        QByteArray served;
        uint32_t address = 0;
        const uint8_t *data = nullptr;
        uint32_t length = 0;
        // With true, paging runs across segments; a return of 0 ends the loop.
        while ((length = hex.GetNextPage(address, data, true)) != 0) {
            QCOMPARE(length, pageSize);
            QCOMPARE(address, base + uint32_t(served.size()));
            served.append(reinterpret_cast<const char *>(data), int(length));
        }
        QVERIFY(served == oracle);
    }

    void segmentRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<Expected>>("expected");

        // All rows read with 0x1000 pages. The expected lists show that a segment closed by a
        // forward gap is padded to whole pages, one closed by a backward record keeps its length,
        // and the last is padded at the end record.
        const QByteArray a = RandomBytes(0x100, 1);
        const QByteArray b = RandomBytes(0x10, 2);
        const QByteArray ff(0x2000, char(0xFF));

        // 0x1800 lies in the page right after a's padded page, so the gap becomes 0xFF and the
        // segment grows to 0x2000.
        QTest::newRow("record at 0x1800 continues the segment")
            << (DataRecords(0, a) + DataRecord(0x1800, b) + EndRecord())
            << QList<Expected>{{0, a + ff.left(0x1800 - 0x100) + b + ff.left(0x2000 - 0x1810)}};
        // 0x2000 leaves a whole empty page after the first page, so a new segment starts there.
        QTest::newRow("record at 0x2000 opens a new segment")
            << (DataRecords(0, a) + DataRecord(0x2000, b) + EndRecord())
            << QList<Expected>{{0, a + ff.left(0x1000 - 0x100)}, {0x2000, b + ff.left(0x1000 - 0x10)}};
        // The new segment starts at the page boundary 0x2000 below the record, filling 0x468 bytes
        // before it.
        QTest::newRow("unaligned record after a page gap opens an aligned segment")
            << (DataRecords(0, a) + DataRecord(0x2468, b) + EndRecord())
            << QList<Expected>{{0, a + ff.left(0x1000 - 0x100)}, {0x2000, ff.left(0x468) + b + ff.left(0x1000 - 0x478)}};
        QTest::newRow("backward record opens a new segment")
            << (DataRecords(0x1000, a) + DataRecord(0x0800, b) + EndRecord())
            << QList<Expected>{{0x1000, a}, {0, ff.left(0x800) + b + ff.left(0x1000 - 0x810)}};
        // Repeating the same bytes is allowed, but it still opens a new segment holding only those
        // 16 bytes.
        QTest::newRow("repeated record with the same bytes keeps the earlier ones")
            << (DataRecords(0, a) + DataRecord(0, a.left(16)) + EndRecord())
            << QList<Expected>{{0, a}, {0, a.left(16) + ff.left(0x1000 - 0x10)}};
        const QByteArray x = RandomBytes(8, 6);
        // The record at 0xF8 repeats a's last 8 bytes and writes x into 0x100 to 0x107, which held
        // only fill. The one at 0xFC repeats bytes of both earlier records, so all three are
        // accepted.
        QTest::newRow("fill bytes are not data: backward records into a gap")
            << (DataRecords(0, a) + DataRecord(0x200, b) + DataRecord(0xF8, a.right(8) + x)
                + DataRecord(0xFC, a.right(4) + x.left(4)) + EndRecord())
            << QList<Expected>{{0, a + ff.left(0x100) + b},
                               {0, ff.left(0xF8) + a.right(8) + x},
                               {0, ff.left(0xFC) + a.right(4) + x.left(4) + ff.left(0x1000 - 0x104)}};
        // The first segment is not page-aligned: it starts at 0x08000123 and is padded to 0x1000
        // bytes from there.
        QTest::newRow("first segment starts at the first data address")
            << (LinearRecord(0x0800) + DataRecord(0x0123, b) + EndRecord())
            << QList<Expected>{{0x08000123, b + ff.left(0x1000 - 0x10)}};
        // A type 02 value is multiplied by 16: 0x1000 × 16 = 0x10000.
        QTest::newRow("type 02 with 0x1000 puts the data 0x10000 higher")
            << (Record(0x02, 0, QByteArray::fromHex("1000")) + DataRecord(0x0000, b) + EndRecord())
            << QList<Expected>{{0x10000, b + ff.left(0x1000 - 0x10)}};
        QTest::newRow("two end records pad once")
            << (DataRecord(0, b) + EndRecord() + EndRecord()) << QList<Expected>{{0, b + ff.left(0x1000 - 0x10)}};
        QTest::newRow("type 03 is ignored, blank and comment lines are skipped")
            << (QByteArray("\n# built by hand\n") + Record(0x03, 0, QByteArray::fromHex("00001000")) + "\n"
                + DataRecord(0, b) + EndRecord())
            << QList<Expected>{{0, b + ff.left(0x1000 - 0x10)}};
        // One empty segment at 0, with no page of fill.
        QTest::newRow("end record before any data pads nothing")
            << EndRecord() << QList<Expected>{{0, QByteArray()}};
        // Earlier data are compared where they lie, whichever segment holds them.
        QTest::newRow("record repeating data of an earlier segment")
            << (DataRecords(0, a) + DataRecord(0x2000, b) + DataRecord(0x40, a.mid(0x40, 16)) + EndRecord())
            << QList<Expected>{{0, a + ff.left(0x1000 - 0x100)},
                               {0x2000, b},
                               {0, ff.left(0x40) + a.mid(0x40, 16) + ff.left(0x1000 - 0x50)}};
        // 0x1000 lies below the first segment, so a new one starts there. The repeat at 0x1010
        // then continues it, matching the earlier bytes.
        QTest::newRow("data just below earlier data, then those repeated")
            << (DataRecord(0x1010, b) + DataRecord(0x1000, a.left(16)) + DataRecord(0x1010, b) + EndRecord())
            << QList<Expected>{{0x1010, b}, {0x1000, a.left(16) + b + ff.left(0x1000 - 0x20)}};
    }

    void segmentRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<Expected>, expected);

        const QString path = WriteHex("rules.hex", text);
        cIntelHex hex;
        QVERIFY2(hex.OpenHexFile(path, 0x1000), qPrintable(hex.ErrorString()));
        QCOMPARE(hex.SegmentCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const HexSegment &segment = hex.Segments().at(i);
            QCOMPARE(segment.start, expected.at(i).start);
            QCOMPARE(segment.data.size(), expected.at(i).data.size());
            QVERIFY2(segment.data == expected.at(i).data, qPrintable(QStringLiteral("segment %1").arg(i)));
            // Integer division, so an unpadded 0x100-byte segment counts 0 pages.
            QCOMPARE(segment.pages, uint32_t(segment.data.size() / 0x1000));
        }
    }

    // Zero-length data records carry nothing: wherever they stand, the file
    // reads as the same file without them, for each updater's page size and
    // bound, and as objcopy reads it.
    void zeroLengthRecords_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("objcopyTakes");
        // Variants are named by the helper; those naming the address space are not converted by
        // objcopy here.
        const QList<ZeroLengthVariant> variants = ZeroLengthVariants(zeroHex, 0x08000000, uint32_t(zeroBin.size()));
        QCOMPARE(variants.size(), 9);
        for (int u = 0; u < int(std::size(Units)); ++u) {
            for (const ZeroLengthVariant &v : variants)
                QTest::addRow("%s, %s", Units[u].name, qPrintable(v.name))
                    << u << v.text << !v.name.contains("address space");
        }
    }

    void zeroLengthRecords()
    {
        QFETCH(int, unit);
        QFETCH(QByteArray, text);
        QFETCH(bool, objcopyTakes);
        const Unit &u = Units[unit];
        // Guards that the variant really holds a zero-length record line.
        QVERIFY(text.contains("\n:00"));

        cIntelHex plain;
        // The file without zero-length records, read with the same page size and bound, is the
        // reference.
        QVERIFY(plain.OpenHexFile(WriteHex("plain.hex", zeroHex), u.pageSize, u.maxImage));
        QCOMPARE(plain.SegmentCount(), 1);
        const QString path = WriteHex("zero-length.hex", text);
        cIntelHex hex;
        QVERIFY2(hex.OpenHexFile(path, u.pageSize, u.maxImage), qPrintable(hex.ErrorString()));
        QCOMPARE(hex.SegmentCount(), plain.SegmentCount());
        const HexSegment &segment = hex.Segments().first();
        QCOMPARE(segment.start, plain.Segments().first().start);
        QCOMPARE(segment.data.size(), plain.Segments().first().data.size());
        QVERIFY(segment.data == plain.Segments().first().data);
        QCOMPARE(segment.pages, plain.Segments().first().pages);
        // fileLength is the count of data bytes, 0x3123, before the page padding.
        QCOMPARE(segment.fileLength, uint32_t(zeroBin.size()));
        QVERIFY(segment.data.startsWith(zeroBin));
        QCOMPARE(segment.data.mid(zeroBin.size()), QByteArray(segment.data.size() - zeroBin.size(), char(0xFF)));

        if (objcopyTakes) {
            const QString out = PathOf("zero-length.bin");
            QFile::remove(out);
            HEXTEST_TOOL("objcopy", (QStringList{"-I", "ihex", "-O", "binary", path, out}));
            QVERIFY(ReadFile(out) == zeroBin);
        }
    }

    // Corrupt variants of a good file are refused, naming the line, and
    // nothing of them is used, not even what was read before the fault.
    void corruptFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");

        // objcopy ends its lines with CR LF; the variants work on bare lines.
        QList<QByteArray> lines = QByteArray(goodHex).replace('\r', "").split('\n');
        if (lines.last().isEmpty())
            lines.removeLast();
        const auto join = [](const QList<QByteArray> &l) { return l.join('\n') + '\n'; };
        // Flipping gives another valid hex digit, so the line stays well-formed and only its value
        // or checksum goes wrong.
        const auto flip = [](char c) { return c == '0' ? '1' : '0'; };

        QList<QByteArray> v = lines;
        v[4][12] = flip(v[4][12]);
        QTest::newRow("data digit flipped") << join(v) << 5;
        // A well-formed file ends with its end-of-file record: the 16 bytes
        // after it would otherwise become the image's information block.
        v = lines;
        v.append(DataRecord(0x2000, QByteArray(16, char(0x11))).trimmed());
        QTest::newRow("data record after the end-of-file record") << join(v) << v.size();
        v = lines;
        v.append(LinearRecord(0x0801).trimmed());
        v.append(DataRecord(0x0000, QByteArray(16, char(0x11))).trimmed());
        QTest::newRow("address and data records after the end-of-file record") << join(v) << v.size();
        v = lines;
        v[9][v[9].size() - 1] = flip(v[9][v[9].size() - 1]);
        QTest::newRow("checksum digit flipped") << join(v) << 10;
        v = lines;
        v[0][5] = flip(v[0][5]);
        QTest::newRow("address record digit flipped") << join(v) << 1;
        v = lines;
        // Two digits removed drops a whole byte; one leaves an odd digit count; left(5) keeps only
        // the colon, the count and part of the address.
        v[6].chop(2);
        QTest::newRow("line cut short by a byte") << join(v) << 7;
        v = lines;
        v[6].chop(1);
        QTest::newRow("line cut short by a digit") << join(v) << 7;
        v = lines;
        v[6] = v[6].left(5);
        QTest::newRow("line cut inside the header") << join(v) << 7;
        v = lines;
        v.removeLast();
        // A missing end record is reported at the last line, with or without a final line end.
        QTest::newRow("end record missing") << join(v) << v.size();
        v = lines;
        v.removeLast();
        QTest::newRow("end record missing, no final line end") << v.join('\n') << v.size();
        v = lines;
        // Inserted at character 12, which shifts the rest: 'G' is not a hex digit, '7' makes the
        // digit count odd, and a blank breaks the digits.
        v[2].insert(12, 'G');
        QTest::newRow("stray letter") << join(v) << 3;
        v = lines;
        v[2].insert(12, '7');
        QTest::newRow("stray digit") << join(v) << 3;
        v = lines;
        v[2].insert(12, ' ');
        QTest::newRow("stray blank") << join(v) << 3;
        v = lines;
        v[2].append(' ');
        QTest::newRow("stray blank at the line end") << join(v) << 3;
        v = lines;
        v[3].prepend('x');
        QTest::newRow("stray character before the colon") << join(v) << 4;
        v = lines;
        v.insert(1, Record(0x06, 0, QByteArray()).trimmed());
        QTest::newRow("record type 06") << join(v) << 2;
        v = lines;
        v.insert(1, Record(0xFF, 0, QByteArray()).trimmed());
        QTest::newRow("record type FF") << join(v) << 2;
        v = lines;
        // Inserting before the last two lines puts the record at 1-based line v.size() − 2. Under
        // the current 0x0800 base it overlaps goodBin at 0x10.
        v.insert(v.size() - 2, DataRecord(0x0010, QByteArray(16, char(0x5A))).trimmed());
        QTest::newRow("data overlapping earlier data with other bytes") << join(v) << v.size() - 2;
        v = lines;
        // Nine bytes at 0x18: the first eight match goodBin and only the one at 0x20 is
        // complemented, so each byte is compared.
        v.insert(v.size() - 2, DataRecord(0x0018, goodBin.mid(0x18, 8) + QByteArray(1, char(~goodBin.at(0x20)))).trimmed());
        QTest::newRow("overlap differing only in its last byte") << join(v) << v.size() - 2;
        v = lines;
        // A type 04 record with one data byte instead of two.
        v.insert(1, Record(0x04, 0, QByteArray(1, char(8))).trimmed());
        QTest::newRow("address record with one data byte") << join(v) << 2;
        v = lines;
        v.insert(v.size() - 1, Record(0x01, 0, QByteArray(1, char(0))).trimmed());
        QTest::newRow("end record with a data byte") << join(v) << v.size() - 1;
        v = lines;
        // 0xFFFF0000 + 0xFFF8 + 16 = 0x100000008, past 32 bits.
        v.insert(v.size() - 2, LinearRecord(0xFFFF).trimmed());
        v.insert(v.size() - 2, DataRecord(0xFFF8, QByteArray(16, char(0x11))).trimmed());
        QTest::newRow("data beyond the address space") << join(v) << v.size() - 2;

        // A zero-length data record is checked like any other.
        v = lines;
        v.insert(3, QByteArray(":0000000001"));
        QTest::newRow("zero-length record, checksum wrong") << join(v) << 4;
        v = lines;
        v.insert(3, QByteArray(":00000000"));
        QTest::newRow("zero-length record without its checksum") << join(v) << 4;
        v = lines;
        v.insert(3, QByteArray(":000000000000"));
        QTest::newRow("zero-length record with a stray byte") << join(v) << 4;
        v = lines;
        v.insert(3, QByteArray(":00001G0000"));
        QTest::newRow("zero-length record with a stray letter") << join(v) << 4;
        v = lines;
        v.insert(3, QByteArray(" :0000000000"));
        QTest::newRow("zero-length record behind a blank") << join(v) << 4;
        v = lines;
        v.append(DataRecord(0x2000, QByteArray()).trimmed());
        QTest::newRow("zero-length record after the end-of-file record") << join(v) << v.size();

        // Bytes stored by a backward record count as data like the first ones.
        const QByteArray a = RandomBytes(0x100, 1);
        const QByteArray x = RandomBytes(8, 6);
        QByteArray y = x.left(4);
        y[3] = char(~y.at(3));
        QTest::newRow("overlap with data of a backward record")
            << (DataRecords(0, a) + DataRecord(0x200, a.left(16)) + DataRecord(0xF8, a.right(8) + x)
                + DataRecord(0xFC, a.right(4) + y) + EndRecord())
            << 19;
        QTest::newRow("overlap with data of an earlier segment")
            << (DataRecords(0, a) + DataRecord(0x2000, x) + DataRecord(0x40, a.mid(0x40, 15) + char(~a.at(0x4F)))
                + EndRecord())
            << 18;
    }

    void corruptFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);

        // Opening the good file first checks that a refusal discards an image already read.
        const QString good = WriteHex("good.hex", goodHex);
        const QString bad = WriteHex("bad.hex", text);
        for (const Unit &unit : Units) {
            cIntelHex hex;
            QVERIFY(hex.OpenHexFile(good, unit.pageSize, unit.maxImage));
            // 0x2000 bytes, or one page if the page is larger.
            QCOMPARE(hex.SegmentLength(), std::max(0x2000u, unit.pageSize));

            QVERIFY(!hex.OpenHexFile(bad, unit.pageSize, unit.maxImage));
            QVERIFY(!hex.FileOpened());
            QCOMPARE(hex.ErrorLine(), line);
            QVERIFY2(hex.ErrorString().startsWith(QStringLiteral("Line %1: ").arg(line)),
                     qPrintable(hex.ErrorString()));
            QCOMPARE(hex.SegmentCount(), 1);
            QCOMPARE(hex.SegmentLength(), 0u);
            QCOMPARE(hex.SegmentPages(), 0u);
            uint32_t address = 0;
            const uint8_t *data = nullptr;
            // After the refusal no page is served and no word is read.
            QCOMPARE(hex.GetNextPage(address, data, true), 0u);
            uint32_t value = 0;
            QVERIFY(!hex.ReadU32(0x08000000, value));
        }
    }

    // Files that would make a huge image (sparse records whose gap fills
    // and padding grow it page by page) or wrap the address space: refused
    // at the line that would pass the updater's largest image, before the
    // image grows beyond it.
    void hostileFiles_data()
    {
        QTest::addColumn<int>("unit");
        // 0 stands for the address-wrap file.
        QTest::addColumn<int>("megabytes"); // sparse file of this size; 0: address wrap
        for (int u = 0; u < int(std::size(Units)); ++u) {
            for (int mb : {2, 4, 8, 16})
                QTest::addRow("%s, sparse %d MB", Units[u].name, mb) << u << mb;
            QTest::addRow("%s, address wrap past 4 GiB", Units[u].name) << u << 0;
        }
    }
    void hostileFiles()
    {
        QFETCH(int, unit);
        QFETCH(int, megabytes);
        const Unit &u = Units[unit];
        const QString path = PathOf("hostile.hex");
        int line = 0;
        QString reason;
        if (megabytes == 0) {
            // Linear base 0xFFFF0000 + segment base 0xF0000 = 0x1000E0000.
            QVERIFY(WriteFile(path, LinearRecord(0xFFFF) + Record(0x02, 0, QByteArray::fromHex("F000"))
                                        + DataRecord(0x0000, RandomBytes(16, 3)) + EndRecord()));
            line = 3;
            reason = "the address 0x1000e0000 lies past the end of the address space";
        } else {
            // The helper returns the line where the refusal is expected.
            line = WriteSparseFile(path, qint64(megabytes) << 20, u.pageSize, u.maxImage);
            QVERIFY(line > 0);
            QVERIFY(QFileInfo(path).size() >= qint64(megabytes) << 20);
            // The limit appears in decimal in the message.
            reason = QStringLiteral("the image would grow past %1 bytes, the most this unit can take").arg(u.maxImage);
        }

        // Measured from the memory already resident: the sanitizers keep
        // freed blocks of earlier tests resident in their quarantine.
        ResetPeak();
        const long before = StatusKb("VmRSS");
        cIntelHex hex;
        QVERIFY(!hex.OpenHexFile(path, u.pageSize, u.maxImage));
        const long grown = StatusKb("VmHWM") - before;
        QCOMPARE(hex.ErrorLine(), line);
        QCOMPARE(hex.ErrorString(), QStringLiteral("Line %1: %2").arg(line).arg(reason));
        VerifyRefusedFlat(hex, before, grown);
        QFile::remove(path);
    }

    // An image of exactly the largest size is read; one page more is not.
    void largestImage_data() { AddUnitRows(); }
    void largestImage()
    {
        QFETCH(int, unit);
        const Unit &u = Units[unit];
        const QByteArray bin = RandomBytes(int(u.maxImage), 21);
        // A linear record before each 64 KiB block, then 32-byte records. The leading extra linear
        // record is overridden at once.
        QByteArray text = LinearRecord(0x0800);
        for (uint32_t offset = 0; offset < u.maxImage; offset += 0x10000) {
            text += LinearRecord(uint16_t(0x0800 + (offset >> 16)));
            text += DataRecords(0, bin.mid(int(offset), 0x10000), 32);
        }
        cIntelHex hex;
        QVERIFY(WriteFile(PathOf("max.hex"), text + EndRecord()));
        QVERIFY2(hex.OpenHexFile(PathOf("max.hex"), u.pageSize, u.maxImage), qPrintable(hex.ErrorString()));
        QVERIFY(hex.Segments().first().data == bin);
        // One byte more needs a page more: refused at that record.
        const int lines = text.count('\n');
        QVERIFY(WriteFile(PathOf("max.hex"), text + LinearRecord(uint16_t(0x0800 + (u.maxImage >> 16)))
                                                 + DataRecord(uint16_t(u.maxImage & 0xFFFF), "x") + EndRecord()));
        QVERIFY(!hex.OpenHexFile(PathOf("max.hex"), u.pageSize, u.maxImage));
        QCOMPARE(hex.ErrorLine(), lines + 2);
    }

    // Refused before a byte is read: an empty file, and one larger than the
    // HEX text of the updater's largest image can be (here good records
    // followed by a hole of zeros, which would read as one comment line and
    // be accepted), also one past 2 GiB.
    void refusedBeforeReading_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("size"); // -1: one byte over the bound
        for (int u = 0; u < int(std::size(Units)); ++u) {
            QTest::addRow("%s, empty", Units[u].name) << u << qint64(0);
            QTest::addRow("%s, one byte over the bound", Units[u].name) << u << qint64(-1);
            QTest::addRow("%s, 3 GiB", Units[u].name) << u << (qint64(3) << 30);
        }
    }
    void refusedBeforeReading()
    {
        QFETCH(int, unit);
        QFETCH(qint64, size);
        const Unit &u = Units[unit];
        // The file-size bound for this unit's largest image. The −1 row becomes bound + 1.
        const uint64_t bound = cIntelHex::MaxFileSize(u.maxImage);
        if (size < 0)
            size = qint64(bound) + 1;
        const QString path = PathOf("refused.hex");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (size > 0) {
                QVERIFY(f.write(goodHex) == goodHex.size());
                // resize pads with zeros, which the file system can keep as a hole.
                QVERIFY(f.resize(size)); // sparse: the hole takes no room on disk
            }
        }
        QCOMPARE(QFileInfo(path).size(), size);

        cIntelHex hex;
        // Opening the good file first checks that the refusal clears its image.
        QVERIFY(hex.OpenHexFile(WriteHex("good.hex", goodHex), u.pageSize, u.maxImage));
        ResetPeak();
        const long before = StatusKb("VmRSS");
        QVERIFY(!hex.OpenHexFile(path, u.pageSize, u.maxImage));
        const long grown = StatusKb("VmHWM") - before;
        QCOMPARE(hex.ErrorLine(), 0);
        if (size == 0)
            QCOMPARE(hex.ErrorString(), QStringLiteral("The file is empty"));
        else
            QCOMPARE(hex.ErrorString(), QStringLiteral("The file of %1 bytes is larger than the HEX text of any "
                                                       "image this unit can take (at most %2 bytes)")
                                            .arg(size)
                                            .arg(bound));
        VerifyRefusedFlat(hex, before, grown);
        QFile::remove(path);
    }

    // Well-formed files are never refused by the bound: one of exactly the
    // bound (good records, then zeros up to it, read in pieces with flat
    // memory) is read, and so is the densest text a well-formed file can
    // have: every byte in a record of its own behind both address records,
    // with CR LF line ends.
    void boundAdmitsWellFormedFiles_data() { AddUnitRows(); }
    void boundAdmitsWellFormedFiles()
    {
        QFETCH(int, unit);
        const Unit &u = Units[unit];
        const QString path = PathOf("bound.hex");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.write(goodHex) == goodHex.size());
            // Exactly the bound, which must still be read.
            QVERIFY(f.resize(qint64(cIntelHex::MaxFileSize(u.maxImage))));
        }
        ResetPeak();
        const long before = StatusKb("VmRSS");
        {
            cIntelHex hex;
            QVERIFY2(hex.OpenHexFile(path, u.pageSize, u.maxImage), qPrintable(hex.ErrorString()));
            QCOMPARE(hex.Segments().first().data.left(goodBin.size()), goodBin);
        }
        const long grown = StatusKb("VmHWM") - before;
        QVERIFY2(before > 0 && grown < ResidentLimitKb,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
        QFile::remove(path);

        // Each byte costs a linear record of 17 characters, a type 02 record of 17 and a one-byte
        // data record of 15, all with CR LF. That is 49 in total, the densest text the bound must
        // admit.
        constexpr uint32_t Image = 0x10000;
        const QByteArray bin = RandomBytes(int(Image), 31);
        QByteArray text;
        for (uint32_t i = 0; i < Image; ++i)
            text += LinearRecord(0x0800) + Record(0x02, 0, QByteArray(2, '\0'))
                    + DataRecord(uint16_t(i), bin.mid(int(i), 1));
        text += EndRecord();
        text.replace("\n", "\r\n");
        QVERIFY(uint64_t(text.size()) >= uint64_t(Image) * 49);
        QVERIFY(WriteFile(path, text));
        cIntelHex hex;
        // The largest image passed is 0x10000, so the bound is computed from that image size.
        QVERIFY2(hex.OpenHexFile(path, u.pageSize, Image), qPrintable(hex.ErrorString()));
        QCOMPARE(hex.Segments().first().data, bin);
        QFile::remove(path);
    }

    // A file of exactly the bound that is lines throughout: the good image's
    // records spread over it between runs of blank lines, LF and CR LF mixed.
    // It is read with resident memory growing by less than twice its size,
    // and a fault in its last data record is named by that record's line.
    void fileAtTheBoundIsReadWithBoundedMemory_data() { AddUnitRows(); }
    void fileAtTheBoundIsReadWithBoundedMemory()
    {
        QFETCH(int, unit);
        const Unit &u = Units[unit];
        const qint64 bound = qint64(cIntelHex::MaxFileSize(u.maxImage));

        // Split on '\n' only, so each record keeps its CR.
        QList<QByteArray> records = goodHex.split('\n');
        if (records.last().isEmpty())
            records.removeLast();
        const qint64 padding = bound - goodHex.size();
        // gap is the padding per record; blanks is made long enough for any run taken from it.
        const qint64 gap = padding / records.size();
        const QByteArray blanks = QByteArray("\n\r\n").repeated(int(gap / 3) + records.size());

        const QString path = PathOf("atbound.hex");
        qint64 lastDataOffset = -1; // of the last data record's final checksum digit
        int lastDataLine = 0;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            int line = 0;
            for (int i = 0; i < records.size(); ++i) {
                // The first run takes the remainder, padding − gap × (records − 1), so the file
                // totals exactly the bound.
                QByteArray run = blanks.left(int(i == 0 ? padding - gap * (records.size() - 1) : gap));
                // A run ending in a bare CR would join the record's line. Turning it into LF keeps
                // the size and the line count.
                if (run.endsWith('\r'))
                    run[run.size() - 1] = '\n';
                line += run.count('\n');
                const QByteArray record = records.at(i) + '\n';
                QCOMPARE(f.write(run + record), qint64(run.size() + record.size()));
                ++line;
                // Characters 7 and 8 hold the record type; 00 is data. The offset backs up over
                // the line end, 2 bytes for CR LF, to the final checksum digit.
                if (record.mid(7, 2) == "00") {
                    lastDataLine = line;
                    lastDataOffset = f.pos() - 1 - (record.endsWith("\r\n") ? 2 : 1);
                }
            }
        }
        QCOMPARE(QFileInfo(path).size(), bound);
        QVERIFY(lastDataLine > 0);

        ResetPeak();
        const long before = StatusKb("VmRSS");
        {
            cIntelHex hex;
            QVERIFY2(hex.OpenHexFile(path, u.pageSize, u.maxImage), qPrintable(hex.ErrorString()));
            QCOMPARE(hex.SegmentCount(), 1);
            QCOMPARE(hex.Segments().first().data.left(goodBin.size()), goodBin);
        }
        const long grown = StatusKb("VmHWM") - before;
        // The limit is twice the file's size in KiB.
        QVERIFY2(before > 0 && grown < 2 * bound / 1024,
                 qPrintable(QStringLiteral("resident memory grew by %1 KiB reading %2 KiB").arg(grown).arg(bound / 1024)));

        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Flipping that digit must give a checksum error named at the line of the last data
            // record.
            QVERIFY(f.seek(lastDataOffset));
            char digit = 0;
            QVERIFY(f.getChar(&digit));
            QVERIFY(f.seek(lastDataOffset));
            QVERIFY(f.putChar(digit == '0' ? '1' : '0'));
        }
        cIntelHex hex;
        QVERIFY(!hex.OpenHexFile(path, u.pageSize, u.maxImage));
        QCOMPARE(hex.ErrorString(), QStringLiteral("Line %1: checksum error").arg(lastDataLine));
        QFile::remove(path);
    }

    void fileWithoutRecordsIsRefused()
    {
        // Without an end-of-file record there is no telling whether the file is whole.
        const QString path = WriteHex("empty.hex", "no records here\n\n");
        cIntelHex hex;
        QVERIFY(!hex.OpenHexFile(path, 0x1000));
        // The text has two lines. With no end record, the refusal names the last one.
        QCOMPARE(hex.ErrorLine(), 2);
        QCOMPARE(hex.SegmentCount(), 1);
        QCOMPARE(hex.SegmentLength(), 0u);
    }

    void missingFile()
    {
        cIntelHex hex;
        QVERIFY(hex.OpenHexFile(WriteHex("good.hex", goodHex), 0x1000));
        // The failed open logs this debug line; ignoreMessage expects it.
        QTest::ignoreMessage(QtDebugMsg, "IntelHex-> Can't open hex file");
        QVERIFY(!hex.OpenHexFile(PathOf("does-not-exist.hex"), 0x1000));
        QVERIFY(!hex.FileOpened());
        QVERIFY(!hex.ErrorString().isEmpty());
        QCOMPARE(hex.SegmentCount(), 1);
        QCOMPARE(hex.SegmentLength(), 0u);
    }

    void accessors()
    {
        // 8 bytes at 0x1000, page size 8 so nothing is padded.
        const QByteArray bytes = QByteArray::fromHex("0102030405060708");
        cIntelHex hex;
        // Page size 8, so the 8 bytes are one whole page and nothing is padded.
        QVERIFY(hex.OpenHexFile(WriteHex("small.hex", DataRecord(0x1000, bytes) + EndRecord()), 8));
        QCOMPARE(hex.SegmentLength(), 8u);

        uint32_t v32 = 0;
        uint16_t v16 = 0;
        QVERIFY(hex.ReadU32(0x1000, v32));
        // Words are read low byte first.
        QCOMPARE(v32, 0x04030201u);
        QVERIFY(hex.ReadU16(0x1006, v16));
        QCOMPARE(v16, uint16_t(0x0807));
        // 0x1007 + 2 runs past the data's end, and 0x0FFF lies before its start.
        QVERIFY(!hex.ReadU16(0x1007, v16));
        QVERIFY(!hex.ReadU32(0x0FFF, v32));
        // Only the first word: the final word, which holds the checksum in prepared images, is
        // left out.
        QCOMPARE(hex.SegmentChecksum(), 0x04030201u);

        QVERIFY(hex.WriteU32(0x1004, 0xAABBCCDD));
        // Writes that cross the end or wrap past 0xFFFFFFFF fail and change nothing, as the next
        // comparison shows.
        QVERIFY(!hex.WriteU32(0x1006, 0x11223344));
        QVERIFY(!hex.WriteU16(0x1007, 0x5566));
        QVERIFY(!hex.WriteU32(0xFFFFFFFE, 0x11223344));
        QCOMPARE(hex.Segments().first().data, QByteArray::fromHex("01020304DDCCBBAA"));

        uint32_t checksum = 0x5A5A5A5A;
        // The end is exclusive: 0x1000 to 0x1008 covers two words.
        QVERIFY(hex.RangeChecksum(0x1000, 0x1008, checksum));
        QCOMPARE(checksum, 0x04030201u ^ 0xAABBCCDDu);
        QVERIFY(hex.RangeChecksum(0x1004, 0x1006, checksum));
        QCOMPARE(checksum, 0xAABBCCDDu);
        checksum = 0x5A5A5A5A;
        // An empty range, one past the data or one starting before it fails and leaves checksum
        // untouched.
        QVERIFY(!hex.RangeChecksum(0x1004, 0x1004, checksum));
        QVERIFY(!hex.RangeChecksum(0x1000, 0x1009, checksum));
        QVERIFY(!hex.RangeChecksum(0x0FFC, 0x1004, checksum));
        QCOMPARE(checksum, 0x5A5A5A5Au);

        // Six bytes: a range ending at the data's end must not read a word past it.
        QVERIFY(hex.OpenHexFile(WriteHex("six.hex", DataRecord(0x1000, bytes.left(6)) + EndRecord()), 2));
        QCOMPARE(hex.SegmentLength(), 6u);
        QVERIFY(!hex.RangeChecksum(0x1000, 0x1006, checksum));
        QVERIFY(hex.RangeChecksum(0x1000, 0x1004, checksum));
        QCOMPARE(checksum, 0x04030201u);
        QCOMPARE(hex.SegmentChecksum(), 0x04030201u);
    }

    void pagesAcrossSegments()
    {
        const QByteArray a = RandomBytes(0x1800, 3);
        const QByteArray b = RandomBytes(0x10, 4);
        cIntelHex hex;
        // a covers pages 0 and 0x1000, the second half-filled and padded; b starts a second
        // segment at 0x4000.
        QVERIFY(hex.OpenHexFile(WriteHex("two.hex", DataRecords(0, a) + DataRecord(0x4000, b) + EndRecord()), 0x1000));
        QCOMPARE(hex.SegmentCount(), 2);

        uint32_t address = 0;
        const uint8_t *data = nullptr;
        QCOMPARE(hex.GetNextPage(address, data, false), 0x1000u);
        QCOMPARE(address, 0u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 0x1000), a.left(0x1000));
        QCOMPARE(hex.GetNextPage(address, data, false), 0x1000u);
        QCOMPARE(address, 0x1000u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 0x800), a.mid(0x1000));
        // With false, paging stops at the segment's end and returns 0. The next call with true
        // moves on to the next segment.
        QCOMPARE(hex.GetNextPage(address, data, false), 0u);
        QCOMPARE(hex.GetNextPage(address, data, true), 0x1000u);
        QCOMPARE(address, 0x4000u);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(data), 0x10), b);
        // SegmentStart follows the segment being paged.
        QCOMPARE(hex.SegmentStart(), 0x4000u);
        QCOMPARE(hex.GetNextPage(address, data, true), 0u);

        cIntelHex fresh;
        // A fresh object has no segments; a failed open instead leaves one empty segment.
        QCOMPARE(fresh.GetNextPage(address, data, true), 0u);
        QCOMPARE(fresh.SegmentCount(), 0);
        QVERIFY(!fresh.WriteU32(0, 0));
        QVERIFY(!fresh.RelocateInfoBlock(0x1000));
    }

    void relocateInfoBlock_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<uint32_t>("endAddress");
        QTest::addColumn<bool>("accepted");

        // Accepted rows make the data end at endAddress: the last 40 bytes move there and 0xFF
        // fills the gap they leave.
        QTest::newRow("moved below the bootloader") << 0x21000 << 0x08040000u << true;
        QTest::newRow("already ending there") << 0x40000 << 0x08040000u << true;
        QTest::newRow("exactly 40 bytes past the end") << 0x21000 << 0x08021028u << true;
        // A shift under the block's length moves the block over itself.
        QTest::newRow("39 bytes past the end") << 0x21000 << 0x08021027u << true;
        QTest::newRow("1 byte past the end") << 0x21000 << 0x08021001u << true;
        // An end address inside or below the image is refused and nothing changes.
        QTest::newRow("inside the image") << 0x21000 << 0x08020000u << false;
        QTest::newRow("below the image") << 0x21000 << 0x00040000u << false;
        // The block is the end of the file's data; the end-of-file padding
        // after it is not moved.
        QTest::newRow("data end 0x123 past a page boundary") << 0x21123 << 0x08040000u << true;
        QTest::newRow("padding ending at the end address") << 0x3F123 << 0x08040000u << true;
    }

    void relocateInfoBlock()
    {
        QFETCH(int, size);
        QFETCH(uint32_t, endAddress);
        QFETCH(bool, accepted);

        const QByteArray bin = RandomBytes(size, 11);
        QVERIFY(WriteFile(PathOf("reloc.bin"), bin));
        HEXTEST_TOOL("objcopy", (QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000",
                                             PathOf("reloc.bin"), PathOf("reloc.hex")}));
        cIntelHex hex;
        QVERIFY(hex.OpenHexFile(PathOf("reloc.hex"), 0x1000));
        if (!accepted) {
            QVERIFY(!hex.RelocateInfoBlock(endAddress));
            QVERIFY(hex.Segments().first().data == bin);
            QCOMPARE(hex.SegmentPages(), uint32_t(size / 0x1000));
            return;
        }
        QVERIFY(hex.RelocateInfoBlock(endAddress));
        // For example 0x08021027 gives 0x21027 bytes and, by integer division, 0x21 pages.
        const int length = int(endAddress - 0x08000000u);
        const QByteArray &data = hex.Segments().first().data;
        QCOMPARE(data.size(), length);
        QCOMPARE(hex.SegmentPages(), uint32_t(length / 0x1000));
        // Everything before the block and the block itself are kept, and only the gap between them
        // is 0xFF.
        QVERIFY(data.left(size - 40) == bin.left(size - 40));
        QVERIFY(data.right(40) == bin.right(40));
        if (length > size)
            QVERIFY(data.mid(size - 40, length - size) == QByteArray(length - size, char(0xFF)));
    }

    void relocateNeedsTheLastSegment()
    {
        cIntelHex hex;
        const QByteArray a = RandomBytes(0x1000, 5);
        QVERIFY(hex.OpenHexFile(WriteHex("two.hex", DataRecords(0, a) + DataRecord(0x8000, a.left(16)) + EndRecord()),
                                0x1000));
        // With two segments the relocation is refused, and both stay as read: a, and one padded
        // page.
        QVERIFY(!hex.RelocateInfoBlock(0x4000));
        QCOMPARE(hex.Segments().at(0).data, a);
        QCOMPARE(hex.Segments().at(1).data.size(), 0x1000);
    }
};

QTEST_GUILESS_MAIN(TestIntelHex)
#include "tst_intelhex.moc"
