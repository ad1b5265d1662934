// The settings file format: layout, CRCs and the checks that refuse a file.

#include "controller/crc8.h"
#include "controller/settingsfile.h"

#include <QtTest>

#include <cstring>

// Declaring Check as a metatype is what lets refused_data use it as a column type and refused read
// it back with QFETCH.
Q_DECLARE_METATYPE(SettingsFile::Check)

namespace {

// Records whose every byte is set, the reserved ones included.
SettingsFile::Records patterned(uint8_t seed)
{
    // The records start default-constructed, and then every byte, the reserved ones and each
    // record's last byte included, is overwritten by fill.
    SettingsFile::Records r;
    // Byte i becomes seed + 7*i + i/8, truncated to 8 bits. For seed 3 and i = 9 that is 3 + 63 +
    // 1 = 67. Neighbouring bytes therefore differ, so a record copied at a shifted offset would
    // not compare equal.
    auto fill = [&seed](uint8_t *p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = uint8_t(seed + i * 7 + (i >> 3));
    };
    // Each record is filled over its full sizeof, so the stale last byte must be replaced by
    // withCrcs before the records make a valid file.
    fill(RecordBytes(r.param), sizeof r.param);
    fill(RecordBytes(r.info), sizeof r.info);
    fill(RecordBytes(r.net), sizeof r.net);
    return r;
}

QByteArray validFile()
{
    // The seed is fixed, so every call returns the same bytes. olderStructureAccepted relies on
    // this when it compares against a second call.
    const SettingsFile::Records r = patterned(3);
    return SettingsFile::build(SettingsFile::withCrcs(r.param, r.info, r.net));
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void crc8_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("crc");
        QTest::newRow("check string") << QByteArray("123456789") << 0xF7;
        QTest::newRow("abc") << QByteArray("abc") << 0xE2;
        // With no input the CRC is 0xFF, not zero, so an all-empty record would still not carry a
        // zero CRC.
        QTest::newRow("empty") << QByteArray() << 0xFF;
    }
    void crc8()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, crc);
        // The CRC is widened to int so it can be compared with the int column.
        QCOMPARE(int(Crc8(data)), crc);
    }

    // Every byte lands where the format puts it; the CRCs go into the last
    // byte of each record and nothing else of the records changes.
    void layout()
    {
        const SettingsFile::Records in = patterned(11);
        const SettingsFile::Records r = SettingsFile::withCrcs(in.param, in.info, in.net);
        // Each CRC covers every byte of its record but the last: 359 of 360, 151 of 152 and 111 of
        // 112.
        QCOMPARE(r.param.crc, Crc8(RecordBytes(in.param), 359));
        QCOMPARE(r.info.crc, Crc8(RecordBytes(in.info), 151));
        QCOMPARE(r.net.crc, Crc8(RecordBytes(in.net), 111));
        // Comparing only the bytes in front of the CRC shows that withCrcs changes nothing but the
        // CRC byte.
        QCOMPARE(std::memcmp(&r.param, &in.param, 359), 0);
        QCOMPARE(std::memcmp(&r.info, &in.info, 151), 0);
        QCOMPARE(std::memcmp(&r.net, &in.net, 111), 0);

        const QByteArray f = SettingsFile::build(r);
        // The size 629 is 3 header bytes + 360 + 1 version byte + 152 + 1 version byte + 112.
        QCOMPARE(f.size(), 629);
        QCOMPARE(uint8_t(f.at(0)), uint8_t(0x55));
        QCOMPARE(uint8_t(f.at(1)), uint8_t(18));
        QCOMPARE(uint8_t(f.at(2)), uint8_t(8));
        QCOMPARE(f.mid(3, 360), RecordToByteArray(r.param));
        // Each of the two later records is preceded by its own version byte, at offsets 363 and
        // 516.
        QCOMPARE(uint8_t(f.at(363)), uint8_t(3));
        QCOMPARE(f.mid(364, 152), RecordToByteArray(r.info));
        QCOMPARE(uint8_t(f.at(516)), uint8_t(2));
        QCOMPARE(f.mid(517, 112), RecordToByteArray(r.net));
    }

    // A file read back gives the same records, reserved bytes and all, and
    // building it again gives the same bytes.
    void roundTrip()
    {
        const QByteArray f = validFile();
        const SettingsFile::Parsed p = SettingsFile::parse(f);
        QCOMPARE(p.check, SettingsFile::Check::Ok);
        // A file that passes computes all three CRCs.
        QCOMPARE(p.computedCrcs.size(), 3);
        QCOMPARE(SettingsFile::build(p.records), f);
        const SettingsFile::Records again = SettingsFile::withCrcs(p.records.param, p.records.info, p.records.net);
        QCOMPARE(SettingsFile::build(again), f);
    }

    // Each way a file can be wrong, with the first failing check and the
    // CRCs computed on the way.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SettingsFile::Check>("check");
        QTest::addColumn<int>("crcsComputed");
        QTest::addColumn<int>("fileCrc"); // -1: not reported
        const QByteArray ok = validFile();
        // Each call copies the valid file and replaces the single byte at the given offset.
        auto with = [&ok](int offset, uint8_t value) {
            QByteArray b = ok;
            b[offset] = char(value);
            return b;
        };
        // The size is checked first and must be exactly 629, so these rows compute no CRC.
        QTest::newRow("empty") << QByteArray() << SettingsFile::Check::Size << 0 << -1;
        QTest::newRow("628 bytes") << ok.left(628) << SettingsFile::Check::Size << 0 << -1;
        QTest::newRow("630 bytes") << ok + '\0' << SettingsFile::Check::Size << 0 << -1;
        QTest::newRow("double") << ok + ok << SettingsFile::Check::Size << 0 << -1;
        QTest::newRow("magic") << with(0, 0x54) << SettingsFile::Check::Magic << 0 << -1;
        // Any structure byte above 18 is refused as newer. Values below 18 are accepted, as
        // olderStructureAccepted shows.
        QTest::newRow("structure 19") << with(1, 19) << SettingsFile::Check::Newer << 0 << -1;
        QTest::newRow("structure 200") << with(1, 200) << SettingsFile::Check::Newer << 0 << -1;
        QTest::newRow("parameter version") << with(2, 7) << SettingsFile::Check::ParamVersion << 0 << -1;
        // The parameter CRC sits at 3 + 359 = 362, the last byte of the first record.
        const uint8_t paramCrc = uint8_t(ok.at(3 + 359));
        QTest::newRow("parameter crc") << with(3 + 359, uint8_t(paramCrc ^ 1)) << SettingsFile::Check::ParamCrc << 1
                                       << int(uint8_t(paramCrc ^ 1));
        // Here a data byte changes, not the CRC, so the reported file CRC is still the original
        // byte while the computed one differs.
        QTest::newRow("parameter byte") << with(3 + 100, uint8_t(ok.at(103) ^ 0x80)) << SettingsFile::Check::ParamCrc
                                        << 1 << int(paramCrc);
        // The information version is checked only after the parameter CRC has passed, so one CRC
        // has already been computed.
        QTest::newRow("information version") << with(363, 2) << SettingsFile::Check::InfoVersion << 1 << -1;
        QTest::newRow("information crc") << with(364 + 151, uint8_t(ok.at(515) ^ 0x10)) << SettingsFile::Check::InfoCrc
                                         << 2 << int(uint8_t(ok.at(515) ^ 0x10));
        QTest::newRow("network version") << with(516, 3) << SettingsFile::Check::NetVersion << 2 << -1;
        // Byte 622 is a reserved byte of the network record (517 + 105). Changing it fails the
        // network CRC, which shows that reserved bytes are covered by the CRC. The file CRC
        // reported is the untouched byte 628.
        QTest::newRow("network reserved byte") << with(517 + 105, uint8_t(ok.at(622) + 1))
                                               << SettingsFile::Check::NetCrc << 3 << int(uint8_t(ok.at(628)));
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(SettingsFile::Check, check);
        QFETCH(int, crcsComputed);
        QFETCH(int, fileCrc);
        const SettingsFile::Parsed p = SettingsFile::parse(bytes);
        QCOMPARE(p.check, check);
        QCOMPARE(p.computedCrcs.size(), crcsComputed);
        // A value of -1 in the column skips this comparison.
        if (fileCrc >= 0)
            QCOMPARE(int(p.fileCrc), fileCrc);
        // Nothing of a refused file is handed out.
        const SettingsFile::Records zero = {};
        // A refused parse leaves all-zero records. They are compared by building files from both
        // sides.
        QCOMPARE(SettingsFile::build(p.records), SettingsFile::build(zero));
    }

    // An older structure version reads like the current one.
    void olderStructureAccepted()
    {
        QByteArray f = validFile();
        // Structure 17 is older than 18 and must still parse as Ok.
        f[1] = char(17);
        const SettingsFile::Parsed p = SettingsFile::parse(f);
        QCOMPARE(p.check, SettingsFile::Check::Ok);
        // Build writes the current structure byte again, so the result equals the unmodified file.
        QCOMPARE(SettingsFile::build(p.records), validFile());
    }
};

QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
