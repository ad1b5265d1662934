// The unit emulator driven by messages, checked against literal codes, sizes
// and offsets.

#include "tools/emulator/unitemulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using emu::Message;
using emu::UnitEmulator;
using emu::UnitKind;


namespace {

// Tests UnitEmulator, a message-level model of the unit in its FirstGenApplication,
// MkIIApplication and MkIIBootloader kinds. Each test calls handleMessage with a command code and
// payload, then compares the returned Message vector, the emulator's accessors and its signals.
// The helpers at the top build byte arrays, read little-endian fields, and make records that
// differ in every byte. They also unwrap a single reply whose code matches the request, and build
// and stage firmware images packet by packet. Data-driven slots repeat checks across kinds, others
// switch on failure modes such as withheld, resized or forced-status replies, and timer-based
// slots wait on the running clock and a delayed restart.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

// The caller must keep off plus the field size within b.
uint32_t u32(const QByteArray &b, int off) { return qFromLittleEndian<quint32>(b.constData() + off); }
uint16_t u16(const QByteArray &b, int off) { return qFromLittleEndian<quint16>(b.constData() + off); }

QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// Copies the word's bits into a float with memcpy, which keeps the reinterpretation well defined
// where a pointer cast would not be.
float f32(const QByteArray &b, int off)
{
    const uint32_t u = u32(b, off);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A record with every byte changed from the emulator's own.
QByteArray flipped(const QByteArray &b)
{
    // Inverting every byte keeps the size, so set commands accept the result, and it differs from
    // the original at every position; tests use it to prove that a change took effect.
    QByteArray out = b;
    for (char &c : out)
        c = char(~uint8_t(c));
    return out;
}

// Besides exactly one reply, the reply code must equal the request code. Otherwise a warning is
// logged and a marker is returned that matches no expected payload.
QByteArray oneReply(UnitEmulator &unit, uint8_t cmd, const QByteArray &payload = {})
{
    const QVector<Message> r = unit.handleMessage(cmd, payload);
    if (r.size() != 1 || r.first().cmd != cmd) {
        qWarning("cmd 0x%02x: %d replies", cmd, int(r.size()));
        return QByteArray("<no single reply>");
    }
    return r.first().payload;
}

// A prepared image: XOR of all its words is 0, information block at the end.
QByteArray preparedImage(int pages, uint8_t major, uint8_t minor)
{
    // Bytes follow (i * 31 + 7) mod 256. For 3 pages the image is 12288 bytes, and the 40-byte
    // information block starts at 12248.
    QByteArray img(pages * 4096, '\0');
    for (int i = 0; i < img.size(); ++i)
        img[i] = char((i * 31 + 7) & 0xFF);
    const int block = img.size() - 40;
    img[block + 24] = char(minor);
    img[block + 25] = char(major);
    qToLittleEndian<quint32>(0, img.data() + img.size() - 4);
    // The last word becomes the XOR of every word before it, so the XOR over the whole image is 0.
    uint32_t x = 0;
    for (int off = 0; off < img.size() - 4; off += 4)
        x ^= u32(img, off);
    qToLittleEndian<quint32>(x, img.data() + img.size() - 4);
    return img;
}

// Stages one image as the updater does; returns the status bytes in order.
QByteArray stage(UnitEmulator &unit, const QByteArray &image, uint32_t imageNo)
{
    QByteArray statuses;
    const uint32_t pages = uint32_t(image.size() / 4096);
    // Image 0 is staged from 0x120000 and image 1 from 0x190000, each page 0x1000 further on.
    const uint32_t base = imageNo == 0 ? 0x120000 : 0x190000;
    for (uint32_t p = 0; p < pages; ++p) {
        const QByteArray page = image.mid(int(p) * 4096, 4096);
        // The 0xBE packet has a 16-byte header of address, page count, page index and image
        // number, then 496 data bytes, 512 in all.
        QByteArray first = le32(base + p * 0x1000) + le32(pages) + le32(p) + le32(imageNo) + page.left(496);
        statuses += oneReply(unit, 0xBE, first);
        // Packets 0xBF to 0xC6 carry 450 bytes each, so 496 + 8 * 450 = 4096 covers the page. Each
        // packet's one-byte status is appended, nine per page.
        for (int n = 1; n <= 8; ++n)
            statuses += oneReply(unit, uint8_t(0xBE + n), page.mid(496 + 450 * (n - 1), 450));
    }
    return statuses;
}

} // namespace

class TestUnitEmulator : public QObject
{
    Q_OBJECT

private slots:
    void replySizes_data();
    void replySizes();
    void setChangesNextGet_data();
    void setChangesNextGet();
    void refusedSetKeepsRecord_data();
    void refusedSetKeepsRecord();
    void factoryDefaults_data();
    void factoryDefaults();
    void defaultRecordsAtLiteralOffsets();
    void serialNumbers();
    void clockRuns();
    void withheldReplies();
    void wrongSizeReplies();
    void unsolicitedAndDropped();
    void receivedMessagesAreRecorded();
    void historyByList();
    void historyByDate();
    void sampleDeletion();
    void firmwareStaging();
    void firmwareStagingFaults();
    void restartSwitchesKind();
    void restartAfterRunningOn();
    void accessorsRefuseWrongSizes();
};

void TestUnitEmulator::replySizes_data()
{
    QTest::addColumn<UnitKind>("kind");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("replySize"); // -1: no reply

    const UnitKind fg = UnitKind::FirstGenApplication, mk = UnitKind::MkIIApplication, bl = UnitKind::MkIIBootloader;
    const QByteArray none;
    // The three sizes are for the first-generation application, the MkII application and the MkII
    // bootloader, in that order.
    struct Row { const char *name; int cmd; QByteArray payload; int fg, mk, bl; };
    const Row rows[] = {
        {"GetParameters", 0x14, none, 360, 360, -1},
        {"SetParameters", 0x15, QByteArray(360, '\0'), 1, 1, -1},
        {"FactoryParameters", 0x16, none, 1, 1, -1},
        {"GetInformation", 0x17, none, 152, 152, -1},
        {"SetInforMation", 0x18, QByteArray(152, '\0'), 1, 1, -1},
        {"FactoryInformation", 0x19, none, 1, 1, -1},
        {"GetEthParameters", 0x46, none, 24, 112, 112},
        {"SetEthParameters", 0x47, QByteArray(112, '\0'), 1, 1, 1},
        {"FactoryEthParameters", 0x48, none, 1, 1, 1},
        {"GetTimeDate", 0x1E, none, 8, 8, 8},
        {"SetTimeDate", 0x1F, bytes({0, 50, 2, 25, 7, 10, 0xEA, 0x07}), 1, 1, -1},
        {"GetLiveValues", 0x50, none, 48, 48, -1},
        {"EnableLiveMode", 0x51, none, 1, 1, -1},
        {"DisableLiveMode", 0x52, none, 1, 1, -1},
        {"GetdBAsample", 0x0E, none, 4, 4, -1},
        {"GetdBCsample", 0x0F, none, 4, 4, -1},
        {"GetdBsample", 0x10, none, 4, 4, -1},
        {"GetmVSample", 0x11, none, 4, 4, -1},
        {"CalibratePreAmp", 0x12, none, 4, 4, -1},
        {"CalibrateMicSens", 0x13, none, 4, 4, -1},
        {"GetPreAmpGain", 0x82, none, 4, 4, -1},
        {"GetMicSens", 0x83, none, 4, 4, -1},
        {"GetSerialNumberOrvik", 0x32, none, 6, 6, 9},
        {"GetMacAddress", 0x33, none, 18, 18, -1},
        {"SetSerialNumber", 0x34, QByteArray("123456\0\0", 8), 1, 1, -1},
        {"GetMicSerialNumber", 0x35, none, 6, 6, -1},
        {"SetMicSerialNumber", 0x36, QByteArray("M77\0\0\0\0\0", 8), 1, 1, -1},
        {"Debug", 0x04, none, 4, 4, -1},
        {"LedTest", 0x29, bytes({0x50}), 1, 1, -1},
        {"Reboot", 0x05, none, -1, -1, -1},
        {"StartBootloader", 0x07, none, -1, -1, -1},
        {"GetSampleDayList", 0xD2, none, -1, 12, -1},
        {"GetSampleDay", 0xCF, le32(0x00260407), -1, 4, -1},
        {"GraphLegend", 0x78, none, 32, 32, -1},
        {"ResetSampleCntr", 0xC9, none, 1, 1, -1},
        {"DeleteAllSamples", 0xD0, bytes({0x55}), 1, 1, -1},
        {"GetSampleToDay", 0xCE, none, 4, -1, -1},
        {"GetSampleFile", 0xCD, QByteArray("Samples_070426.spl"), 4, -1, -1},
        {"GetSamplesSectorCount", 0xCA, none, 4, 4, -1},
        {"GetCurSampleNo", 0xCB, none, 4, 4, -1},
        {"FwGetBLDaddr", 0xB4, none, -1, 4, 4},
        {"INFO_IMG1", 0xB5, none, -1, 40, 40},
        {"INFO_IMG2", 0xB6, none, -1, 40, 40},
        {"INFO_BOOT", 0xF1, none, 40, 40, 40},
        {"INFO_APP", 0xF2, none, 40, 40, 40},
        {"INFO_SPI", 0xFD, none, -1, 104, 104},
        {"FwCheckSum", 0xBC, none, -1, -1, 1},
        {"FwProgramStmFlash", 0xBD, le32(1), -1, -1, 1},
        {"FwDataPacket0", 0xBE, QByteArray(512, '\0'), -1, -1, 1},
        {"FwDataPacket1", 0xBF, QByteArray(450, '\0'), -1, -1, 1},
        {"FwDataPacket8", 0xC6, QByteArray(450, '\0'), -1, -1, 1},
        {"undefined 0x00", 0x00, none, -1, -1, -1},
        {"undefined 0xCC", 0xCC, none, -1, -1, -1},
        {"undefined 0xFF", 0xFF, none, -1, -1, -1},
        {"unit event 0x0C", 0x0C, none, -1, -1, -1},
    };
    // Each row becomes three test rows, one per kind.
    for (const Row &r : rows) {
        QTest::addRow("firstgen %s", r.name) << fg << r.cmd << r.payload << r.fg;
        QTest::addRow("mkii %s", r.name) << mk << r.cmd << r.payload << r.mk;
        QTest::addRow("bootloader %s", r.name) << bl << r.cmd << r.payload << r.bl;
    }
}

void TestUnitEmulator::replySizes()
{
    QFETCH(UnitKind, kind);
    QFETCH(int, cmd);
    QFETCH(QByteArray, payload);
    QFETCH(int, replySize);

    UnitEmulator unit(kind);
    // Only the first reply is checked, so commands answered with several messages pass on their
    // first.
    const QVector<Message> replies = unit.handleMessage(uint8_t(cmd), payload);
    if (replySize < 0) {
        QVERIFY(replies.isEmpty());
        return;
    }
    QVERIFY(!replies.isEmpty());
    QCOMPARE(int(replies.first().cmd), cmd);
    QCOMPARE(replies.first().payload.size(), replySize);
}

void TestUnitEmulator::setChangesNextGet_data()
{
    QTest::addColumn<UnitKind>("kind");
    QTest::addColumn<int>("setCmd");
    QTest::addColumn<int>("getCmd");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // The records come from a MkII unit and are inverted, so they have valid sizes and differ from
    // its defaults. The first-generation rows reuse them, and the read before the set confirms
    // they differ there too.
    UnitEmulator mk(UnitKind::MkIIApplication);
    const QByteArray params = flipped(mk.parameters());
    const QByteArray info = flipped(mk.information());
    const QByteArray net = flipped(mk.network());
    const QByteArray clock = bytes({0, 50, 2, 25, 7, 10, 0xEA, 0x07});
    for (UnitKind kind : {UnitKind::FirstGenApplication, UnitKind::MkIIApplication}) {
        const char *k = kind == UnitKind::FirstGenApplication ? "firstgen" : "mkii";
        QTest::addRow("%s parameters", k) << kind << 0x15 << 0x14 << params << params;
        QTest::addRow("%s information", k) << kind << 0x18 << 0x17 << info << info;
        QTest::addRow("%s clock", k) << kind << 0x1F << 0x1E << clock << clock;
        // An 8-byte NUL-padded serial reads back as its six characters, and the 8-byte mic serial
        // as its first 6 bytes.
        QTest::addRow("%s serial", k) << kind << 0x34 << 0x32 << QByteArray("654321\0\0", 8) << QByteArray("654321");
        QTest::addRow("%s mic serial", k) << kind << 0x36 << 0x35 << QByteArray("M9\0\0\0\0\0\0", 8)
                                          << QByteArray("M9\0\0\0\0", 6);
    }
    // Network rows exist only for kinds that accept 0x47; the first-generation record is refused,
    // as a refusedSetKeepsRecord row shows.
    QTest::addRow("mkii network") << UnitKind::MkIIApplication << 0x47 << 0x46 << net << net;
    QTest::addRow("bootloader network") << UnitKind::MkIIBootloader << 0x47 << 0x46 << net << net;
}

void TestUnitEmulator::setChangesNextGet()
{
    QFETCH(UnitKind, kind);
    QFETCH(int, setCmd);
    QFETCH(int, getCmd);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);

    UnitEmulator unit(kind);
    // Reading first proves the set has something to change; success is a single 0 byte.
    QVERIFY(oneReply(unit, uint8_t(getCmd)) != expected);
    QCOMPARE(oneReply(unit, uint8_t(setCmd), payload), QByteArray(1, '\0'));
    QCOMPARE(oneReply(unit, uint8_t(getCmd)), expected);
}

void TestUnitEmulator::refusedSetKeepsRecord_data()
{
    QTest::addColumn<UnitKind>("kind");
    QTest::addColumn<int>("setCmd");
    QTest::addColumn<int>("getCmd");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("forcedStatus"); // 0: the unit's own verdict
    QTest::addColumn<int>("status");

    const UnitKind mk = UnitKind::MkIIApplication;
    // Wrong sizes, out-of-range clock fields and an unpadded 6-byte serial are refused with status
    // 1. Forced-status rows use acceptable payloads and expect the forced byte instead.
    QTest::newRow("parameters 359") << mk << 0x15 << 0x14 << QByteArray(359, '\x11') << 0 << 1;
    QTest::newRow("parameters 361") << mk << 0x15 << 0x14 << QByteArray(361, '\x11') << 0 << 1;
    QTest::newRow("parameters error status") << mk << 0x15 << 0x14 << QByteArray(360, '\x11') << 7 << 7;
    QTest::newRow("information 151") << mk << 0x18 << 0x17 << QByteArray(151, '\x11') << 0 << 1;
    QTest::newRow("information error status") << mk << 0x18 << 0x17 << QByteArray(152, '\x11') << 3 << 3;
    QTest::newRow("network 24 bytes") << mk << 0x47 << 0x46 << QByteArray(24, '\x11') << 0 << 1;
    QTest::newRow("network error status") << mk << 0x47 << 0x46 << QByteArray(112, '\x11') << 2 << 2;
    QTest::newRow("firstgen network read-only")
        << UnitKind::FirstGenApplication << 0x47 << 0x46 << QByteArray(112, '\x11') << 0 << 1;
    QTest::newRow("clock hour 25") << mk << 0x1F << 0x1E << bytes({0, 0, 25, 1, 1, 1, 0xEA, 0x07}) << 0 << 1;
    QTest::newRow("clock month 13") << mk << 0x1F << 0x1E << bytes({0, 0, 1, 1, 1, 13, 0xEA, 0x07}) << 0 << 1;
    QTest::newRow("clock 7 bytes") << mk << 0x1F << 0x1E << bytes({0, 0, 1, 1, 1, 1, 0xEA}) << 0 << 1;
    QTest::newRow("clock HAL error") << mk << 0x1F << 0x1E << bytes({0, 50, 2, 25, 7, 10, 0xEA, 0x07}) << 5 << 5;
    QTest::newRow("serial 6 bytes") << mk << 0x34 << 0x32 << QByteArray("999999") << 0 << 1;
    QTest::newRow("serial error status") << mk << 0x34 << 0x32 << QByteArray("999999\0\0", 8) << 9 << 9;
}

void TestUnitEmulator::refusedSetKeepsRecord()
{
    QFETCH(UnitKind, kind);
    QFETCH(int, setCmd);
    QFETCH(int, getCmd);
    QFETCH(QByteArray, payload);
    QFETCH(int, forcedStatus);
    QFETCH(int, status);

    UnitEmulator unit(kind);
    const QByteArray before = oneReply(unit, uint8_t(getCmd));
    if (forcedStatus)
        unit.setStatusReply(uint8_t(setCmd), uint8_t(forcedStatus));
    QCOMPARE(oneReply(unit, uint8_t(setCmd), payload), QByteArray(1, char(status)));
    // A refused set must leave the record exactly as read before it.
    QCOMPARE(oneReply(unit, uint8_t(getCmd)), before);

    // Status 0 lifts the forced status again.
    unit.setStatusReply(uint8_t(setCmd), 0);
    // Only forced rows carry an acceptable payload, so only they are resent expecting success.
    if (forcedStatus)
        QCOMPARE(oneReply(unit, uint8_t(setCmd), payload), QByteArray(1, '\0'));
}

void TestUnitEmulator::factoryDefaults_data()
{
    QTest::addColumn<UnitKind>("kind");
    QTest::addColumn<int>("setCmd");
    QTest::addColumn<int>("getCmd");
    QTest::addColumn<int>("factoryCmd");
    QTest::addColumn<int>("size");

    QTest::newRow("parameters") << UnitKind::MkIIApplication << 0x15 << 0x14 << 0x16 << 360;
    QTest::newRow("information") << UnitKind::MkIIApplication << 0x18 << 0x17 << 0x19 << 152;
    QTest::newRow("network") << UnitKind::MkIIApplication << 0x47 << 0x46 << 0x48 << 112;
    QTest::newRow("firstgen parameters") << UnitKind::FirstGenApplication << 0x15 << 0x14 << 0x16 << 360;
}

void TestUnitEmulator::factoryDefaults()
{
    QFETCH(UnitKind, kind);
    QFETCH(int, setCmd);
    QFETCH(int, getCmd);
    QFETCH(int, factoryCmd);
    QFETCH(int, size);

    UnitEmulator unit(kind);
    // The defaults are read before any change, since the factory command must bring them back.
    const QByteArray defaults = oneReply(unit, uint8_t(getCmd));
    const QByteArray otherParams = flipped(unit.parameters());
    const QByteArray otherInfo = flipped(unit.information());
    const QByteArray otherNet = flipped(unit.network());
    // All three records are replaced through the accessors, so the checks at the end can show the
    // factory command touched only its own.
    unit.setParameters(otherParams);
    unit.setInformation(otherInfo);
    unit.setNetwork(otherNet);
    QCOMPARE(oneReply(unit, uint8_t(setCmd), QByteArray(size, '\x42')), QByteArray(1, '\0'));

    // A refused factory command resets nothing.
    unit.setStatusReply(uint8_t(factoryCmd), 4);
    QCOMPARE(oneReply(unit, uint8_t(factoryCmd)), QByteArray(1, '\x04'));
    QCOMPARE(oneReply(unit, uint8_t(getCmd)), QByteArray(size, '\x42'));

    unit.setStatusReply(uint8_t(factoryCmd), 0);
    // With the forced status lifted, the get returns the defaults read at the start.
    QCOMPARE(oneReply(unit, uint8_t(factoryCmd)), QByteArray(1, '\0'));
    QCOMPARE(oneReply(unit, uint8_t(getCmd)), defaults);

    // The other records are left alone.
    if (getCmd != 0x14)
        QCOMPARE(unit.parameters(), otherParams);
    if (getCmd != 0x17)
        QCOMPARE(unit.information(), otherInfo);
    if (getCmd != 0x46 && kind != UnitKind::FirstGenApplication)
        QCOMPARE(unit.network(), otherNet);
}

void TestUnitEmulator::defaultRecordsAtLiteralOffsets()
{
    UnitEmulator unit(UnitKind::MkIIApplication);
    const QByteArray p = oneReply(unit, 0x14);
    // Display 1: A-weighted, Leq 15 min, thresholds 85/95.
    QCOMPARE(bytes({p[16], p[17], p[18], p[19], p[20]}), bytes({0, 15, 255, 85, 95}));
    QCOMPARE(int(uint8_t(p[40])), 85);
    QCOMPARE(int(uint8_t(p[41])), 95);
    QCOMPARE(u16(p, 2), uint16_t(80));
    QCOMPARE(f32(p, 8), 0.0125f);
    // Only the upper 12 bits of these 16-bit fields are compared.
    QCOMPARE(u16(p, 304) >> 4, 30);
    QCOMPARE(u16(p, 306) >> 4, 60);
    QCOMPARE(int(uint8_t(p[327])), 12);
    QCOMPARE(int(uint8_t(p[357])), 12);
    // Every slot time is valid BCD within the day.
    for (int i = 0; i < 32; ++i) {
        // The slots are 32 little-endian words from offset 48.
        const uint32_t t = u32(p, 48 + 4 * i);
        const int s = int(t & 0xF) + 10 * int((t >> 4) & 0x7);
        const int m = int((t >> 8) & 0xF) + 10 * int((t >> 12) & 0x7);
        const int h = int((t >> 16) & 0xF) + 10 * int((t >> 20) & 0x3);
        // The mask 0xFFC08080 requires bit 7, bit 15 and bits 22 to 31 to be zero. That leaves 3
        // bits for the tens of seconds and minutes and 2 for the tens of hours; for example,
        // 0x00080000 gives 8, 0, 0.
        QVERIFY2((t & 0xFFC08080u) == 0 && (t & 0xF) < 10 && ((t >> 8) & 0xF) < 10 && ((t >> 16) & 0xF) < 10,
                 qPrintable(QString::number(t, 16)));
        QVERIFY(h < 24 && m < 60 && s < 60);
    }
    QCOMPARE(u32(p, 48), 0x00080000u); // Monday, slot 1: 08:00:00
    // Reserved bytes carry values of the unit's own.
    QCOMPARE(int(p[21]), 0x10);
    QCOMPARE(int(p[42]), 42);
    QCOMPARE(int(uint8_t(p[272])), 0x90);
    QCOMPARE(int(p[358]), 0x5C);
    QCOMPARE(int(int8_t(p[177])), -3);
    // Each record ends with its CRC-8.
    const QByteArray i = oneReply(unit, 0x17);
    const QByteArray n = oneReply(unit, 0x46);
    for (const QByteArray &r : {p, i, n})
        QCOMPARE(UnitEmulator::crc8(r.constData(), r.size() - 1), uint8_t(r.back()));
    // The nine-digit check string must give 0xF7, which pins the CRC variant independently of the
    // records.
    QCOMPARE(UnitEmulator::crc8("123456789", 9), uint8_t(0xF7));
    QCOMPARE(u32(i, 4), 0x00250117u);

    // Network record texts, NUL-padded.
    QCOMPARE(n.mid(8, 16), QByteArray("192.168.1.20").leftJustified(16, '\0'));
    QCOMPARE(n.mid(24, 16), QByteArray("192.168.1.1").leftJustified(16, '\0'));
    QCOMPARE(n.mid(40, 16), QByteArray("255.255.255.0").leftJustified(16, '\0'));
    QCOMPARE(n.mid(72, 18), QByteArray("00-1A-2B-3C-4D-5E").leftJustified(18, '\0'));
    QCOMPARE(n.mid(90, 14), QByteArray("Orvik_mkII-1").leftJustified(14, '\0'));
    QCOMPARE(u16(n, 6), uint16_t(20108));
    QCOMPARE(int(n[3]), 0);
    QCOMPARE(bytes({n[0], n[1], n[2], n[4], n[5], n[104], n[110]}), bytes({1, 2, 3, 4, 5, 0x60, 0x66}));

    UnitEmulator first(UnitKind::FirstGenApplication);
    const QByteArray e = oneReply(first, 0x46);
    QCOMPARE(e.mid(8, 4), bytes({192, 168, 1, 21}));
    QCOMPARE(e.mid(16, 4), bytes({255, 255, 255, 0}));

    // Clock: 14:05:09 Wednesday 8 April 2026.
    QCOMPARE(oneReply(unit, 0x1E), bytes({9, 5, 14, 8, 3, 4, 0xEA, 0x07}));

    // Firmware information: version bytes and build date word.
    const QByteArray app = oneReply(unit, 0xF2);
    QCOMPARE(int(app[24]), 5);
    QCOMPARE(int(app[25]), 1);
    QCOMPARE(u16(app, 22), uint16_t(0x34A8));
    QCOMPARE(app.left(4), bytes({0x4F, 0xF6, 0xFC, 0x70}));

    // SPI flash: a Winbond 16 MB chip first.
    const QByteArray spi = oneReply(unit, 0xFD);
    QCOMPARE(int(uint8_t(spi[0])), 0xEF);
    QCOMPARE(int(uint8_t(spi[1])), 0x17);
    QCOMPARE(u32(spi, 4), 0x00FFFFFFu);
    QCOMPARE(u16(spi, 8), uint16_t(4096));
    QCOMPARE(u32(spi, 96), 0x01FFFFFFu);
    QCOMPARE(u32(oneReply(unit, 0xB4), 0), 0x00040000u);

    // Live values: display 2 is dark orange, Leq in seconds.
    const QByteArray l = oneReply(unit, 0x50);
    QCOMPARE(bytes({l[8], l[9], l[10], l[11], l[14]}), bytes({2, 1, 92, 91, 254}));
    QCOMPARE(int(l[41]), 0);
}

void TestUnitEmulator::serialNumbers()
{
    UnitEmulator unit(UnitKind::MkIIApplication);
    // An 8-byte serial keeps its length through a set.
    unit.setSerialNumber("20250117");
    // With an 8-byte serial stored, the padded set reads back with all 8 bytes, NULs included.
    QCOMPARE(oneReply(unit, 0x34, QByteArray("123456\0\0", 8)), QByteArray(1, '\0'));
    QCOMPARE(oneReply(unit, 0x32), QByteArray("123456\0\0", 8));
    // The bootloader answers with its own, of another length.
    unit.setKind(UnitKind::MkIIBootloader);
    QCOMPARE(oneReply(unit, 0x32), QByteArray("240517-BL"));
    unit.setBootloaderSerialNumber("BL");
    QCOMPARE(oneReply(unit, 0x32), QByteArray("BL"));
    // MAC octets feed the text reply and the network record.
    unit.setKind(UnitKind::FirstGenApplication);
    // The six octets become upper-case hex pairs joined by hyphens plus a closing NUL, 18 bytes,
    // which also appear at offset 72 of the network record.
    unit.setMacOctets(bytes({0xAC, 0xCF, 0x23, 0x12, 0x34, 0x56}));
    QCOMPARE(oneReply(unit, 0x33), QByteArray("AC-CF-23-12-34-56\0", 18));
    QCOMPARE(unit.network().mid(72, 18), QByteArray("AC-CF-23-12-34-56\0", 18));
}

void TestUnitEmulator::clockRuns()
{
    UnitEmulator unit;
    // The clock bytes are seconds, minutes, hours, day, weekday, month and a little-endian year.
    unit.setTimeDate(bytes({58, 59, 23, 31, 3, 12, 0xE9, 0x07})); // Wed 31 Dec 2025 23:59:58
    QCOMPARE(oneReply(unit, 0x1E), bytes({58, 59, 23, 31, 3, 12, 0xE9, 0x07}));
    unit.setClockRunning(true);
    // QTRY polls for up to 5 s until two ticks carry every field over, to 00:00:00, weekday 4, 1
    // January 2026.
    QTRY_COMPARE_WITH_TIMEOUT(oneReply(unit, 0x1E), bytes({0, 0, 0, 1, 4, 1, 0xEA, 0x07}), 5000);
    // Stopped, it holds; invalid bytes are answered as set, also when running.
    unit.setClockRunning(false);
    const QByteArray held = oneReply(unit, 0x1E);
    // Waiting over a second shows that a stopped clock does not advance.
    QTest::qWait(1100);
    QCOMPARE(oneReply(unit, 0x1E), held);
    unit.setClockRunning(true);
    unit.setTimeDate(bytes({0, 0, 25, 1, 1, 13, 0xEA, 0x07}));
    QCOMPARE(oneReply(unit, 0x1E), bytes({0, 0, 25, 1, 1, 13, 0xEA, 0x07}));
}

void TestUnitEmulator::withheldReplies()
{
    UnitEmulator unit;
    // A count withholds that many of the next replies, to this code only.
    unit.withholdReplies(0x14, 2);
    QVERIFY(unit.handleMessage(0x14, {}).isEmpty());
    QCOMPARE(unit.handleMessage(0x17, {}).size(), 1); // other codes unaffected
    QVERIFY(unit.handleMessage(0x14, {}).isEmpty());
    QCOMPARE(unit.handleMessage(0x14, {}).size(), 1);

    // A withheld set still takes effect: only its reply is lost.
    unit.withholdReplies(0x15);
    const QByteArray other = flipped(unit.parameters());
    for (int i = 0; i < 5; ++i)
        QVERIFY(unit.handleMessage(0x15, other).isEmpty());
    QCOMPARE(unit.parameters(), other);
    unit.clearWithheld();
    QCOMPARE(unit.handleMessage(0x15, other).size(), 1);
    unit.withholdReplies(0x15);
    // A count of 0 ends an open-ended withholding at once.
    unit.withholdReplies(0x15, 0);
    QCOMPARE(unit.handleMessage(0x15, other).size(), 1);
}

void TestUnitEmulator::wrongSizeReplies()
{
    UnitEmulator unit;
    const QByteArray params = unit.parameters();
    // A positive delta appends bytes after the intact record and a negative one cuts from the end.
    // A cut larger than the record gives an empty payload.
    unit.setReplySizeDelta(0x14, 1);
    QCOMPARE(oneReply(unit, 0x14).size(), 361);
    QCOMPARE(oneReply(unit, 0x14).left(360), params);
    unit.setReplySizeDelta(0x14, -1);
    QCOMPARE(oneReply(unit, 0x14), params.left(359));
    unit.setReplySizeDelta(0x14, -1000);
    QCOMPARE(oneReply(unit, 0x14), QByteArray());
    unit.setReplySizeDelta(0x14, 0);
    QCOMPARE(oneReply(unit, 0x14), params);
    // Status replies too: a two-byte packet acknowledgement.
    unit.setKind(UnitKind::MkIIBootloader);
    // The delta also turns a bootloader packet's one-byte status into two bytes, and
    // clearFailureModes removes it.
    unit.setReplySizeDelta(0xC1, 1);
    QCOMPARE(oneReply(unit, 0xC1, QByteArray(450, '\0')).size(), 2);
    unit.clearFailureModes();
    QCOMPARE(oneReply(unit, 0xC1, QByteArray(450, '\0')).size(), 1);
}

void TestUnitEmulator::unsolicitedAndDropped()
{
    UnitEmulator unit(UnitKind::FirstGenApplication);
    QSignalSpy unsolicited(&unit, &UnitEmulator::unsolicited);
    QSignalSpy dropped(&unit, &UnitEmulator::connectionDropRequested);

    unit.sendUnsolicited(0x08, "log text");
    QCOMPARE(unsolicited.size(), 1);
    const auto m = unsolicited.takeFirst().at(0).value<Message>();
    QCOMPARE(int(m.cmd), 0x08);
    QCOMPARE(m.payload, QByteArray("log text"));

    // Live mode: the unit sends its live values by itself.
    QVERIFY(!unit.liveMode());
    unit.handleMessage(0x51, {});
    QVERIFY(unit.liveMode());
    unit.sendLiveValues();
    // The earlier entry was taken out of the spy, so the single entry now is the live values
    // message.
    QCOMPARE(unsolicited.size(), 1);
    QCOMPARE(unsolicited.first().at(0).value<Message>().payload, unit.liveValues());
    unit.handleMessage(0x52, {});
    QVERIFY(!unit.liveMode());

    unit.dropConnection();
    QCOMPARE(dropped.size(), 1);
    // The next 0x17 goes unanswered and requests a drop. With a count of 1, the following 0x17 is
    // answered again with no further drop.
    unit.dropOnCommand(0x17, 1);
    QVERIFY(unit.handleMessage(0x17, {}).isEmpty());
    QCOMPARE(dropped.size(), 2);
    QCOMPARE(unit.handleMessage(0x17, {}).size(), 1);
    QCOMPARE(dropped.size(), 2);
}

void TestUnitEmulator::receivedMessagesAreRecorded()
{
    UnitEmulator unit;
    // The withheld reply and the unknown code 0xEE still leave entries in the log.
    unit.withholdReplies(0x14);
    unit.handleMessage(0x14, {});
    unit.handleMessage(0x29, bytes({0x50}));
    unit.handleMessage(0xEE, bytes({1, 2}));
    QCOMPARE(unit.received().size(), 3);
    QCOMPARE(int(unit.received().at(1).cmd), 0x29);
    QCOMPARE(unit.received().at(2).payload, bytes({1, 2}));
    QCOMPARE(unit.receivedWith(0x29).size(), 1);
    unit.clearReceived();
    QVERIFY(unit.received().isEmpty());
}

void TestUnitEmulator::historyByList()
{
    UnitEmulator unit(UnitKind::MkIIApplication);
    const QByteArray list = oneReply(unit, 0xD2);
    // Day keys hold BCD day, month and two-digit year in a little-endian word, as the 15 March
    // 2024 day below (bytes 15 03 24 00) shows; the defaults are 6, 7 and 8 April 2026.
    QCOMPARE(list, le32(0x00260406) + le32(0x00260407) + le32(0x00260408));

    QCOMPARE(u32(oneReply(unit, 0xCF, le32(0x00260101)), 0), 0u); // no such day
    QVERIFY(u32(oneReply(unit, 0xCF, le32(0x00260408)), 0) != 0);

    const QByteArray header = oneReply(unit, 0x78);
    QCOMPARE(header.size(), 32);
    QCOMPARE(bytes({header[0], header[1], header[2]}), bytes({0, 15, 255})); // display 1 as configured
    QCOMPARE(bytes({header[8], header[9], header[10]}), bytes({1, 10, 254}));
    // Bytes 24 and 25 and the word at 26 give the day last selected with 0xCF, here 8 April 2026.
    QCOMPARE(bytes({header[24], header[25]}), bytes({8, 4}));
    QCOMPARE(u16(header, 26), uint16_t(2026));
    QCOMPARE(int(uint8_t(header[29])), 0x55);

    // Hour blocks one per request, then the end message.
    for (int h = 0; h < 14; ++h) {
        // Each 0x79 returns the next 388-byte hour block, with byte 0 as its index.
        const QByteArray block = oneReply(unit, 0x79);
        QCOMPARE(block.size(), 388);
        QCOMPARE(int(block[0]), h);
        QCOMPARE(int(uint8_t(block[1])), 0xAA);
        QCOMPARE(int(uint8_t(block[65])), 95);  // display 1 limit
        QCOMPARE(int(uint8_t(block[129])), 100); // display 2 limit
        QCOMPARE(int(uint8_t(block[193])), 90);
        // Five runs of 60 bytes start at these offsets, each value between 30 and 110.
        for (int off : {4, 68, 132, 196, 260}) {
            for (int m = 0; m < 60; ++m)
                QVERIFY(uint8_t(block[off + m]) >= 30 && uint8_t(block[off + m]) <= 110);
        }
    }
    // Past the last hour, the reply is the end message 0x7A instead of 0x79.
    const QVector<Message> end = unit.handleMessage(0x79, {});
    QCOMPARE(end.size(), 1);
    QCOMPARE(int(end.first().cmd), 0x7A);

    // The header request starts the day again.
    oneReply(unit, 0x78);
    QCOMPARE(int(oneReply(unit, 0x79)[0]), 0);

    // A day of the test's own.
    emu::HistoryDay day = unit.makeHistoryDay(QDate(2024, 3, 15), {22, 23});
    day.hours[1][1] = char(0x00);
    unit.setHistoryDays({day});
    QCOMPARE(oneReply(unit, 0xD2), bytes({0x15, 0x03, 0x24, 0x00}));
    QVERIFY(u32(oneReply(unit, 0xCF, bytes({0x15, 0x03, 0x24, 0x00})), 0) != 0);
    QCOMPARE(oneReply(unit, 0x78), day.header);
    QCOMPARE(oneReply(unit, 0x79), day.hours[0]);
    QCOMPARE(int(oneReply(unit, 0x79)[1]), 0);
}

void TestUnitEmulator::historyByDate()
{
    UnitEmulator unit(UnitKind::FirstGenApplication);
    // Today (the unit's clock): 8 April 2026, 14 hours logged.
    const QVector<Message> today = unit.handleMessage(0xCE, {});
    // 0xCE answers with a size message, the header, one block per logged hour and the end message;
    // the size is 32 + 14 * 388 = 5464 bytes.
    QCOMPARE(today.size(), 1 + 1 + 14 + 1);
    QCOMPARE(int(today[0].cmd), 0xCE);
    QCOMPARE(u32(today[0].payload, 0), uint32_t(32 + 14 * 388));
    QCOMPARE(int(today[1].cmd), 0x78);
    QCOMPARE(today[1].payload.size(), 32);
    for (int h = 0; h < 14; ++h) {
        QCOMPARE(int(today[2 + h].cmd), 0x79);
        QCOMPARE(today[2 + h].payload.size(), 388);
    }
    QCOMPARE(int(today.last().cmd), 0x7A);

    // The name's six digits are day, month and year, so this asks for 6 April 2026, which has 24
    // hour blocks and day 6 in its header.
    const QVector<Message> file = unit.handleMessage(0xCD, "Samples_060426.spl");
    QCOMPARE(file.size(), 1 + 1 + 24 + 1);
    QCOMPARE(int(uint8_t(file[1].payload[24])), 6);

    // Missing day and a malformed name: one-byte error codes, nothing else.
    const QVector<Message> missing = unit.handleMessage(0xCD, "Samples_050324.spl");
    QCOMPARE(missing.size(), 1);
    QCOMPARE(missing[0].payload.size(), 1);
    QVERIFY(missing[0].payload[0] != 0);
    const QVector<Message> bad = unit.handleMessage(0xCD, "Samples_0503.spl");
    QCOMPARE(bad.size(), 1);
    QCOMPARE(bad[0].payload.size(), 1);
}

void TestUnitEmulator::sampleDeletion()
{
    UnitEmulator unit;
    // Deletion needs the byte 0x55. A 0x54 is refused with status 1, and the 12-byte three-day
    // list stays.
    QCOMPARE(oneReply(unit, 0xD0, bytes({0x54})), QByteArray(1, '\x01'));
    QCOMPARE(oneReply(unit, 0xD2).size(), 12);
    QCOMPARE(oneReply(unit, 0xD0, bytes({0x55})), QByteArray(1, '\0'));
    QCOMPARE(oneReply(unit, 0xD2), QByteArray());

    UnitEmulator other;
    // Resetting the sample counter with 0xC9 also empties the history.
    oneReply(other, 0xC9);
    QVERIFY(other.historyDays().isEmpty());
}

void TestUnitEmulator::firmwareStaging()
{
    UnitEmulator unit(UnitKind::MkIIBootloader);
    const QByteArray image = preparedImage(3, 2, 7);
    // Three pages at nine packets each give 27 statuses, all 0 for a well-formed image in slot 1.
    const QByteArray statuses = stage(unit, image, 1);
    QCOMPARE(statuses, QByteArray(27, '\0'));
    QCOMPARE(unit.stagedPageCount(1), 3);
    QCOMPARE(unit.stagedImage(1), image);
    // The staged image's information block answers for its slot.
    const QByteArray img2 = oneReply(unit, 0xB6);
    QCOMPARE(img2, image.right(40));
    QCOMPARE(int(img2[25]), 2);
    QCOMPARE(oneReply(unit, 0xBC), QByteArray(1, '\0'));
    // Nothing was staged for slot 0, so programming it is refused with 1.
    QCOMPARE(oneReply(unit, 0xBD, le32(0)), QByteArray(1, '\x01')); // slot 0 not verified
    QCOMPARE(oneReply(unit, 0xBD, le32(1)), QByteArray(1, '\0'));
    QCOMPARE(unit.programmedImage(), image);
    // After programming, 0xF2 reports the new image's block.
    QCOMPARE(oneReply(unit, 0xF2), image.right(40));

    // The application does not take part.
    UnitEmulator app(UnitKind::MkIIApplication);
    QVERIFY(app.handleMessage(0xBE, QByteArray(512, '\0')).isEmpty());
    QVERIFY(app.handleMessage(0xBC, {}).isEmpty());
}

void TestUnitEmulator::firmwareStagingFaults()
{
    // A wrong checksum fails the verification and programming.
    {
        UnitEmulator unit(UnitKind::MkIIBootloader);
        QByteArray image = preparedImage(2, 1, 0);
        // Flipping one bit breaks the zero XOR but leaves every packet well formed, so all 18
        // statuses stay 0 and only 0xBC and 0xBD fail.
        image[100] = char(image[100] ^ 1);
        QCOMPARE(stage(unit, image, 1), QByteArray(18, '\0'));
        QCOMPARE(oneReply(unit, 0xBC), QByteArray(1, '\x01'));
        QCOMPARE(oneReply(unit, 0xBD, le32(1)), QByteArray(1, '\x01'));
        QVERIFY(unit.programmedImage().isEmpty());
    }
    // A forced packet fault loses that page; the rest is still taken.
    {
        UnitEmulator unit(UnitKind::MkIIBootloader);
        // 0xC1 is the third packet of each page. Forced to 1, it fails once per page, two in all,
        // and no page of slot 0 counts as staged.
        unit.setStatusReply(0xC1, 1);
        const QByteArray statuses = stage(unit, preparedImage(2, 1, 0), 0);
        QCOMPARE(statuses.count('\x01'), 2);
        QCOMPARE(unit.stagedPageCount(0), 0);
        QCOMPARE(oneReply(unit, 0xBC), QByteArray(1, '\x01'));
    }
    // Out-of-order and wrong-size packets, a bad header.
    {
        UnitEmulator unit(UnitKind::MkIIBootloader);
        // A continuation packet before any header is refused with 4.
        QCOMPARE(oneReply(unit, 0xC0, QByteArray(450, '\0')), QByteArray(1, '\x04'));
        QByteArray header = le32(0x190000) + le32(1) + le32(0) + le32(1) + QByteArray(496, '\0');
        QCOMPARE(oneReply(unit, 0xBE, header), QByteArray(1, '\0'));
        // After the 449-byte packet is refused, 0xC0 has no accepted predecessor and is refused
        // too.
        QCOMPARE(oneReply(unit, 0xBF, QByteArray(449, '\0')), QByteArray(1, '\x04'));
        QCOMPARE(oneReply(unit, 0xC0, QByteArray(450, '\0')), QByteArray(1, '\x04'));
        QByteArray wrongAddress = le32(0x120000) + le32(1) + le32(0) + le32(1) + QByteArray(496, '\0');
        // Image 1 must start at 0x190000, so a header naming 0x120000 is refused, as is a header
        // one byte short of 512.
        QCOMPARE(oneReply(unit, 0xBE, wrongAddress), QByteArray(1, '\x04'));
        QCOMPARE(oneReply(unit, 0xBE, header.left(511)), QByteArray(1, '\x04'));
        QCOMPARE(unit.stagedPageCount(1), 0);
        QCOMPARE(oneReply(unit, 0xBC), QByteArray(1, '\x01'));
    }
}

void TestUnitEmulator::restartSwitchesKind()
{
    UnitEmulator unit(UnitKind::MkIIApplication);
    QSignalSpy restarted(&unit, &UnitEmulator::restarted);
    // The kind switches to the bootloader at once, and restarted carries the new kind.
    QVERIFY(unit.handleMessage(0x07, {}).isEmpty());
    QCOMPARE(unit.kind(), UnitKind::MkIIBootloader);
    QCOMPARE(restarted.size(), 1);
    QCOMPARE(restarted.first().at(0).value<UnitKind>(), UnitKind::MkIIBootloader);
    QCOMPARE(oneReply(unit, 0x32).size(), 9);
    // The bootloader does not answer 0x14, and 0x05 returns the unit to the application kind.
    QVERIFY(unit.handleMessage(0x14, {}).isEmpty());
    QVERIFY(unit.handleMessage(0x05, {}).isEmpty());
    QCOMPARE(unit.kind(), UnitKind::MkIIApplication);
    QCOMPARE(oneReply(unit, 0x32).size(), 6);

    UnitEmulator fixed(UnitKind::MkIIApplication);
    // With automatic restart off, the command leaves the kind as it was.
    fixed.setAutoRestart(false);
    fixed.handleMessage(0x07, {});
    QCOMPARE(fixed.kind(), UnitKind::MkIIApplication);
}

// A unit that runs on after the restart command answers as before until it
// restarts; a second command meanwhile neither restarts it twice nor later.
void TestUnitEmulator::restartAfterRunningOn()
{
    UnitEmulator unit(UnitKind::MkIIApplication);
    // The restart is deferred by 300 ms; until then the unit stays an application and answers with
    // its 6-byte serial.
    unit.setRestartAfter(300);
    QSignalSpy restarted(&unit, &UnitEmulator::restarted);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(unit.handleMessage(0x07, {}).isEmpty());
    QVERIFY(unit.restartPending());
    QCOMPARE(unit.kind(), UnitKind::MkIIApplication);
    QCOMPARE(oneReply(unit, 0x32).size(), 6);
    // A 0x05 while the restart is pending gives no reply, and afterwards the unit is still the
    // bootloader.
    QVERIFY(unit.handleMessage(0x05, {}).isEmpty());
    QVERIFY(restarted.wait(5000));
    // One millisecond of slack allows for timer rounding.
    QVERIFY2(clock.elapsed() >= 300 - 1, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(unit.kind(), UnitKind::MkIIBootloader);
    QVERIFY(!unit.restartPending());
    // A further 600 ms without a signal shows the second command queued no restart.
    QVERIFY(!restarted.wait(600));
    QCOMPARE(restarted.size(), 1);
    QCOMPARE(oneReply(unit, 0x32).size(), 9);
}

void TestUnitEmulator::accessorsRefuseWrongSizes()
{
    UnitEmulator unit;
    const QByteArray p = unit.parameters();
    // Each setter returns false for a wrong size and leaves its record unchanged.
    QVERIFY(!unit.setParameters(QByteArray(359, '\0')));
    QVERIFY(!unit.setInformation(QByteArray(153, '\0')));
    QVERIFY(!unit.setNetwork(QByteArray(24, '\0')));
    QVERIFY(!unit.setEthParameters(QByteArray(112, '\0')));
    QVERIFY(!unit.setLiveValues(QByteArray(47, '\0')));
    QVERIFY(!unit.setSpiInfo(QByteArray(100, '\0')));
    QVERIFY(!unit.setFirmwareInfo(emu::FwBlock::Boot, QByteArray(39, '\0')));
    QCOMPARE(unit.parameters(), p);
    QVERIFY(unit.setLiveValues(QByteArray(48, '\x07')));
    QCOMPARE(oneReply(unit, 0x50), QByteArray(48, '\x07'));
    QVERIFY(unit.setFirmwareInfo(emu::FwBlock::Image1, QByteArray(40, '\x09')));
    QCOMPARE(oneReply(unit, 0xB5), QByteArray(40, '\x09'));
    unit.setBootloaderAddress(0x08060000);
    QCOMPARE(oneReply(unit, 0xB4), le32(0x08060000));
    // The calibration command answers with the set result, and the value at parameter offset 8
    // stays at its default.
    unit.setCalibrationResult(0x13, -1.0f);
    QCOMPARE(f32(oneReply(unit, 0x13), 0), -1.0f);
    QCOMPARE(f32(unit.parameters(), 8), 0.0125f); // a failed calibration changes nothing
    unit.setCalibrationResult(0x12, 12.5f);
    QCOMPARE(f32(oneReply(unit, 0x12), 0), 12.5f);
    // 0x82 then reports the same value as the preamp calibration result.
    QCOMPARE(f32(oneReply(unit, 0x82), 0), 12.5f);
}

QTEST_GUILESS_MAIN(TestUnitEmulator)
#include "tst_unitemulator.moc"
