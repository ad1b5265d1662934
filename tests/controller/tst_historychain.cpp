// Day keys, day list, sample-file name and export name of the history page.

#include "controller/historychain.h"

#include <QtTest>

#include <cstring>

// Checks the static helpers of HistoryChain without a window or device.
class TestHistoryChain : public QObject
{
    Q_OBJECT

private slots:
    void dateOfKey_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Each key is four bytes: day, month and year since 2000 written as hex digits, then a
        // byte the date ignores, so 15 03 24 reads as 15 March 2024.
        QTest::newRow("15 March 2024") << QByteArray("\x15\x03\x24\x00", 4) << QDate(2024, 3, 15)
                                       << "15 March, 2024";
        QTest::newRow("first of January") << QByteArray("\x01\x01\x00\x00", 4) << QDate(2000, 1, 1)
                                          << "01 January, 2000";
        QTest::newRow("31 December 2099") << QByteArray("\x31\x12\x99\x00", 4) << QDate(2099, 12, 31)
                                          << "31 December, 2099";
        // Bits outside the digits are not part of the date.
        QTest::newRow("high bits ignored") << QByteArray("\xc8\xe6\x26\xff", 4) << QDate(2026, 6, 8)
                                           << "08 June, 2026";
        // Day 00 is no date: dateOfKey returns an invalid QDate and dayText an empty string.
        QTest::newRow("no such day") << QByteArray("\x00\x00\x24\x00", 4) << QDate() << "";
    }
    void dateOfKey()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QVector<uint32_t> keys;
        QVERIFY(HistoryChain::parseDayList(reinterpret_cast<const uint8_t *>(bytes.constData()), 4, &keys));
        QCOMPARE(keys.size(), 1);
        QCOMPARE(HistoryChain::dateOfKey(keys.at(0)), date);
        QCOMPARE(HistoryChain::dayText(HistoryChain::dateOfKey(keys.at(0))), text);
        // The key is the word itself, sent back unchanged.
        uint32_t word;
        // The key equals the four payload bytes read as one native word, so it can be sent back
        // exactly as received.
        std::memcpy(&word, bytes.constData(), 4);
        QCOMPARE(keys.at(0), word);
    }

    void dayList_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVector<uint32_t>>("keys");
        QTest::newRow("empty") << QByteArray() << true << QVector<uint32_t>{};
        // Keys keep reply order, and the bytes 06 04 26 00 become 0x260406.
        QTest::newRow("three in reply order")
            << QByteArray("\x06\x04\x26\x00\x07\x04\x26\x00\x08\x04\x26\x00", 12) << true
            << QVector<uint32_t>{0x260406, 0x260407, 0x260408};
        // A length that is not a multiple of 4 is rejected as a whole, not cut down to whole keys.
        QTest::newRow("one byte short") << QByteArray("\x06\x04\x26\x00\x07\x04\x26", 7) << false
                                        << QVector<uint32_t>{};
        QTest::newRow("one byte over") << QByteArray("\x06\x04\x26\x00\x07", 5) << false << QVector<uint32_t>{};
    }
    void dayList()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        QFETCH(QVector<uint32_t>, keys);
        // Starts non-empty, so the test shows the output is replaced on success and emptied on
        // rejection.
        QVector<uint32_t> got{1, 2};
        QCOMPARE(HistoryChain::parseDayList(reinterpret_cast<const uint8_t *>(payload.constData()),
                                            unsigned(payload.size()), &got),
                 accepted);
        QCOMPARE(got, keys);
    }

    void sampleFileName_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QByteArray>("name");
        // The name is Samples_ plus ddMMyy plus .spl: 5 March 2024 gives 050324.
        QTest::newRow("5 March 2024") << QDate(2024, 3, 5) << QByteArray("Samples_050324.spl");
        QTest::newRow("31 December 2099") << QDate(2099, 12, 31) << QByteArray("Samples_311299.spl");
        QTest::newRow("invalid date") << QDate() << QByteArray();
    }
    void sampleFileName()
    {
        QFETCH(QDate, date);
        QFETCH(QByteArray, name);
        const QByteArray got = HistoryChain::sampleFileName(date);
        QCOMPARE(got, name);
        // A valid date yields exactly SampleFileNameSize bytes, and an invalid one an empty name.
        QVERIFY(got.isEmpty() || got.size() == HistoryChain::SampleFileNameSize);
    }

    void exportFileName_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::newRow("serial and day") << "123456" << QDate(2024, 3, 5) << "Orvik-[123456-050324]";
        // A missing serial leaves the dash directly after the opening bracket.
        QTest::newRow("no serial yet") << "" << QDate(2026, 12, 16) << "Orvik-[-161226]";
    }
    void exportFileName()
    {
        QFETCH(QString, serial);
        QFETCH(QDate, date);
        QFETCH(QString, name);
        QCOMPARE(HistoryChain::exportFileName(serial, date), name);
    }
};

QTEST_GUILESS_MAIN(TestHistoryChain)
#include "tst_historychain.moc"
