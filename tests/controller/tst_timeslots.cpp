/*
 * Tests the controller's time-slot helpers against fixed tables: shifting a packed time stamp by
 * minutes, finding the editable range of one slot between its neighbours, and building the
 * sanction level label from display settings. Each check is a data-driven slot whose rows are
 * filled by the matching `_data` function.
 */
#include "controller/timeslots.h"

#include <QtTest>

#include <cstring>

class TestTimeSlots : public QObject
{
    Q_OBJECT

private slots:
    void correctTimeStamp_data()
    {
        QTest::addColumn<uint>("in");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<uint>("out");
        // As the row names show, each time stamp is written in hex as hour, minute and second
        // digits. Shifts wrap across midnight and keep the seconds, so 23:59:30 plus one minute
        // gives 00:00:30.
        QTest::newRow("midnight -1") << 0x00000000u << -1 << 0x00235900u;
        QTest::newRow("23:59:30 +1") << 0x00235930u << 1 << 0x00000030u;
        QTest::newRow("00:00:30 -1") << 0x00000030u << -1 << 0x00235930u;
        QTest::newRow("10:59 +1") << 0x00105900u << 1 << 0x00110000u;
        QTest::newRow("06:00 +1") << 0x00060000u << 1 << 0x00060100u;
        QTest::newRow("22:00 -1") << 0x00220000u << -1 << 0x00215900u;
        QTest::newRow("spare bits kept") << 0xAB808000u << 1 << 0xAB808100u;
        // The shift wraps over whole days: adding 1440 minutes returns the same stamp, and taking
        // away 1441 minutes acts like taking away one.
        QTest::newRow("a day wraps to itself") << 0x00123400u << 1440 << 0x00123400u;
        QTest::newRow("minus a day") << 0x00123400u << -1441 << 0x00123300u;
    }
    void correctTimeStamp()
    {
        QFETCH(uint, in);
        QFETCH(int, minutes);
        QFETCH(uint, out);
        QCOMPARE(uint(CorrectTimeStamp(in, minutes)), out);
    }

    void limits_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("minimum");
        QTest::addColumn<uint>("maximum");
        QTest::addColumn<bool>("maximumFirst");
        QTest::newRow("slot 1") << 0 << true << 0x00000100u << 0x00055900u << false;
        QTest::newRow("slot 2") << 1 << true << 0x00030100u << 0x00215900u << false;
        QTest::newRow("slot 3") << 2 << true << 0x00060100u << 0x00235900u << true;
        QTest::newRow("slot 4") << 3 << false << 0u << 0u << false;
        QTest::newRow("no slot") << -1 << false << 0u << 0u << false;
    }
    void limits()
    {
        QFETCH(int, slot);
        QFETCH(bool, valid);
        QFETCH(uint, minimum);
        QFETCH(uint, maximum);
        QFETCH(bool, maximumFirst);
        // All parameters are zeroed except the three slot times of group 4, so the limits rest
        // only on 03:00, 06:00 and 22:00.
        typeParamData p;
        std::memset(&p, 0, sizeof p);
        p.slotTime[4][0] = 0x00030000; // 03:00
        p.slotTime[4][1] = 0x00060000; // 06:00
        p.slotTime[4][2] = 0x00220000; // 22:00
        SlotTimeLimits l;
        // The middle slot (index 1) can range from 03:01 to 21:59. That is one minute after the
        // previous slot's 03:00 and one minute before the next slot's 22:00.
        QCOMPARE(slotTimeLimits(p, 4, slot, &l), valid);
        if (!valid)
            return;
        QCOMPARE(uint(l.minimum), minimum);
        QCOMPARE(uint(l.maximum), maximum);
        QCOMPARE(l.maximumFirst, maximumFirst);
        // Groups 7 and -1 are refused even when the slot index is valid.
        QVERIFY(!slotTimeLimits(p, 7, slot, &l));
        QVERIFY(!slotTimeLimits(p, -1, slot, &l));
    }

    void sanctionText_data()
    {
        QTest::addColumn<int>("weighting");
        QTest::addColumn<int>("response");
        QTest::addColumn<QString>("text");
        // Weighting 0 gives dBA and 1 gives dBC. Response 254 appends a Leq in seconds and 255 a
        // Leq in minutes. Any other weighting or response leaves the level as plain dB.
        QTest::newRow("A Leq sec") << 0 << 254 << "95 dBA  Leq(10 sec)";
        QTest::newRow("C Leq min") << 1 << 255 << "95 dBC  Leq(10 min)";
        QTest::newRow("unweighted fast") << 2 << 10 << "95 dB";
        QTest::newRow("unknown slow") << 7 << 16 << "95 dB";
    }
    void sanctionText()
    {
        QFETCH(int, weighting);
        QFETCH(int, response);
        QFETCH(QString, text);
        typeDisplaySettings d{};
        d.weighting = uint8_t(weighting);
        d.response = uint8_t(response);
        d.leqTime = 10;
        d.thresholdYeRd = 95;
        QCOMPARE(sanctionLevelText(d), text);
    }
};

QTEST_GUILESS_MAIN(TestTimeSlots)
#include "tst_timeslots.moc"
