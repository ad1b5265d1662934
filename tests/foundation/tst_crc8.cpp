/*
 * Checks Crc8 against fixed vectors through both its byte-array form and its pointer-and-length
 * form, then fills three unit record types with arbitrary bytes and stamps each with RecordCrc.
 * After stamping, the CRC taken over the whole record must come out as 0.
 */
#include "controller/crc8.h"
#include "controller/unitrecords.h"

#include <QtTest>

class TestCrc8 : public QObject
{
    Q_OBJECT

private slots:
    void vectors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("crc");
        QByteArray ramp;
        for (int i = 0; i < 256; ++i)
            ramp.append(char(i));
        QTest::newRow("check string") << QByteArray("123456789") << 0xF7;
        // With no input bytes, the result is the initial value itself.
        QTest::newRow("empty: initial value, no final XOR") << QByteArray() << 0xFF;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xAC;
        QTest::newRow("one 0xFF byte") << QByteArray(1, '\xFF') << 0x00;
        QTest::newRow("bytes 0..255") << ramp << 0x14;
        QTest::newRow("360 zero bytes") << QByteArray(360, '\0') << 0x24;
    }

    void vectors()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, crc);
        QCOMPARE(int(Crc8(data)), crc);
        // Both overloads must give the same value for every row.
        QCOMPARE(int(Crc8(data.constData(), std::size_t(data.size()))), crc);
    }

    // With no reflection and no final XOR, a record whose last byte holds the
    // CRC of the bytes before it checks to 0 over its whole length.
    void stampedRecordChecksToZero()
    {
        typeParamData param;
        uint8_t *bytes = RecordBytes(param);
        // Filling every byte, the crc field included, means the check cannot pass by chance on
        // zeroed memory; i * 151 + 7 is cut to 8 bits, so i = 2 gives 309, stored as 53.
        for (std::size_t i = 0; i < sizeof param; ++i)
            bytes[i] = uint8_t(i * 151 + 7);
        // The crc field is written last, over the filler, so RecordCrc sees the same bytes that
        // the zero check then covers.
        param.crc = RecordCrc(param);
        QCOMPARE(int(Crc8(bytes, sizeof param)), 0);

        typeInfoData info;
        std::memset(&info, 0x5A, sizeof info);
        info.crc = RecordCrc(info);
        QCOMPARE(int(Crc8(RecordBytes(info), sizeof info)), 0);

        typeNetconfData net;
        std::memset(&net, 0xA5, sizeof net);
        net.crc = RecordCrc(net);
        QCOMPARE(int(Crc8(RecordBytes(net), sizeof net)), 0);
    }
};

QTEST_APPLESS_MAIN(TestCrc8)
#include "tst_crc8.moc"
