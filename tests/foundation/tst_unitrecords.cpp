/*
 * Checks that each unit record type has the byte layout and field offsets the tests list, and that
 * the helpers converting its values behave at their edges. A field table per record, built by the
 * FIELD macro, holds one Field per member with its offset, a lambda that reads the member as
 * little-endian bytes and a lambda that copies it to another record. checkRecord loads a record
 * from a patterned payload, checks each field's bytes at its offset, records which field owns each
 * byte to catch overlaps and gaps, and rebuilds the payload by copying field by field. The
 * remaining slots cover payload size checks, BCD time and date words, fixed-size text fields, and
 * clamped conversions for sanction time, EQ level, microphone correction and floats.
 */
#include "controller/unitrecords.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>


namespace {

// Little-endian bytes of a field's value, worked out from the value itself.
template <typename V>
void appendLE(QByteArray &out, const V &v)
{
    // Arrays recurse element by element, so a nested array comes out in memory order.
    if constexpr (std::is_array<V>::value) {
        for (const auto &e : v)
            appendLE(out, e);
    } else if constexpr (std::is_same<V, float>::value) {
        // A float's bit pattern is taken through a 32-bit integer, so its bytes are compared as
        // stored rather than as a converted number.
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        appendLE(out, u);
    } else {
        using U = typename std::make_unsigned<V>::type;
        // Casting to the unsigned type makes the right shift fill with zeros for negative values;
        // byte i is bits 8i to 8i+7, so a uint16_t 0x1234 appends 0x34 and then 0x12.
        const U u = static_cast<U>(v);
        for (std::size_t i = 0; i < sizeof(V); ++i)
            out.append(char((u >> (8 * i)) & 0xFF));
    }
}

// Built-in arrays cannot be assigned with =, so arrays are copied one element at a time, recursing
// once per dimension.
template <typename V>
void assignField(V &to, const V &from)
{
    if constexpr (std::is_array<V>::value) {
        for (std::size_t i = 0; i < std::extent<V>::value; ++i)
            assignField(to[i], from[i]);
    } else {
        to = from;
    }
}

// One field at its documented offset: how to read its value and how to
// copy it from one record into another.
template <typename T>
struct Field {
    // The stringified member path, used only in failure messages; inside the loops it reads as
    // written, e.g. "displays[d].weighting", not with d's value.
    QString name;
    int offset;
    std::function<QByteArray(const T &)> read;
    std::function<void(const T &, T &)> copy;
};

// The lambdas capture by value, so each entry keeps the d, row and slot it was made with, even
// though the loop variables go on changing.
#define FIELD(T, list, path, off)                                                                                 \
    list.push_back(Field<T>{QStringLiteral(#path), (off),                                                          \
                            [=](const T &r) { QByteArray b; appendLE(b, r.path); return b; },                      \
                            [=](const T &from, T &to) { assignField(to.path, from.path); }})

std::vector<Field<typeParamData>> paramFields()
{
    using T = typeParamData;
    std::vector<Field<T>> f;
    FIELD(T, f, reserved0, 0);
    FIELD(T, f, illumination, 2);
    FIELD(T, f, preAmpGain, 4);
    FIELD(T, f, micSensitivity, 8);
    FIELD(T, f, micCorrection, 12);
    // Three 8-byte display entries from 16 to 39; for d = 1 weighting sits at 24 and reserved5 at
    // 29, and the coverage check needs reserved5 to run to the end of each entry.
    for (int d = 0; d < 3; ++d) {
        const int base = 16 + 8 * d;
        FIELD(T, f, displays[d].weighting, base + 0);
        FIELD(T, f, displays[d].leqTime, base + 1);
        FIELD(T, f, displays[d].response, base + 2);
        FIELD(T, f, displays[d].thresholdGrYe, base + 3);
        FIELD(T, f, displays[d].thresholdYeRd, base + 4);
        FIELD(T, f, displays[d].reserved5, base + 5);
    }
    FIELD(T, f, vuThresholdGrYe, 40);
    FIELD(T, f, vuThresholdYeRd, 41);
    FIELD(T, f, reserved42, 42);
    // Each slot time is 4 bytes: row 2, slot 3 is at 48 + 32 + 12 = 92, and the last slot ends at
    // 176, where the corrections begin.
    for (int row = 0; row < 8; ++row)
        for (int slot = 0; slot < 4; ++slot)
            FIELD(T, f, slotTime[row][slot], 48 + 16 * row + 4 * slot);
    // One byte per correction, 8 rows of 4 slots, so each display takes 32 bytes; display 2, row
    // 7, slot 3 lands at 240 + 28 + 3 = 271, just before reserved272.
    const int correctionBase[3] = {176, 208, 240};
    for (int d = 0; d < 3; ++d)
        for (int row = 0; row < 8; ++row)
            for (int slot = 0; slot < 4; ++slot)
                FIELD(T, f, slotCorrection[d][row][slot], correctionBase[d] + 4 * row + slot);
    FIELD(T, f, reserved272, 272);
    FIELD(T, f, sanctionDelay, 304);
    FIELD(T, f, sanctionTime, 306);
    FIELD(T, f, sanctionSource, 308);
    FIELD(T, f, reserved309, 309);
    FIELD(T, f, dstMode, 320);
    FIELD(T, f, theaterMode, 321);
    FIELD(T, f, vuMeterLinked, 322);
    FIELD(T, f, reserved323, 323);
    // The 31 EQ levels fill 327 to 357; crc at 359 is then the last byte of the 360-byte record
    // that payloadSizeMustMatch expects.
    for (int k = 0; k < 31; ++k)
        FIELD(T, f, eqLevel[k], 327 + k);
    FIELD(T, f, reserved358, 358);
    FIELD(T, f, crc, 359);
    return f;
}

std::vector<Field<typeInfoData>> infoFields()
{
    using T = typeInfoData;
    std::vector<Field<T>> f;
    FIELD(T, f, reserved0, 0);
    FIELD(T, f, serialChangeDate, 4);
    FIELD(T, f, reserved8, 8);
    FIELD(T, f, crc, 151);
    return f;
}

std::vector<Field<typeNetconfData>> netconfFields()
{
    using T = typeNetconfData;
    std::vector<Field<T>> f;
    FIELD(T, f, reserved0, 0);
    FIELD(T, f, dhcp, 3);
    FIELD(T, f, reserved4, 4);
    FIELD(T, f, port, 6);
    FIELD(T, f, ipAddress, 8);
    FIELD(T, f, gateway, 24);
    FIELD(T, f, subnetMask, 40);
    FIELD(T, f, dnsServer, 56);
    FIELD(T, f, macAddress, 72);
    FIELD(T, f, dnsName, 90);
    FIELD(T, f, reserved104, 104);
    FIELD(T, f, crc, 111);
    return f;
}

std::vector<Field<typeEthParamData>> ethFields()
{
    using T = typeEthParamData;
    std::vector<Field<T>> f;
    FIELD(T, f, reserved0, 0);
    FIELD(T, f, ipAddress, 8);
    FIELD(T, f, gateway, 12);
    FIELD(T, f, subnetMask, 16);
    FIELD(T, f, dnsServer, 20);
    return f;
}

std::vector<Field<typeTimeDateData>> timeDateFields()
{
    using T = typeTimeDateData;
    std::vector<Field<T>> f;
    FIELD(T, f, second, 0);
    FIELD(T, f, minute, 1);
    FIELD(T, f, hour, 2);
    FIELD(T, f, day, 3);
    FIELD(T, f, weekday, 4);
    FIELD(T, f, month, 5);
    // The record is 8 bytes (see payloadNullPointer), so the year is a 2-byte value at 6.
    FIELD(T, f, year, 6);
    return f;
}

std::vector<Field<typeDisplaySettings>> displayFields()
{
    using T = typeDisplaySettings;
    std::vector<Field<T>> f;
    FIELD(T, f, weighting, 0);
    FIELD(T, f, leqTime, 1);
    FIELD(T, f, response, 2);
    FIELD(T, f, thresholdGrYe, 3);
    FIELD(T, f, thresholdYeRd, 4);
    FIELD(T, f, reserved5, 5);
    return f;
}

#undef FIELD

// Distinct values within every 256-byte window, with no float field a NaN.
QByteArray pattern(int size)
{
    // 151 is odd, so i * 151 modulo 256 gives each of the 256 byte values once in any 256
    // consecutive positions: 0 gives 7, 1 gives 158, 2 gives 53. A field read from the wrong
    // offset therefore shows different bytes.
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((i * 151 + 7) & 0xFF);
    return p;
}

// Reads every field of a pattern-filled record at its offset, copies every
// field into a zeroed record and expects every byte back, reserved included.
template <typename T>
void checkRecord(const std::vector<Field<T>> &fields)
{
    const QByteArray bytes = pattern(int(sizeof(T)));
    T record;
    std::memset(&record, 0, sizeof record);
    // A round trip through the record must give the payload back unchanged before any single field
    // is checked.
    QVERIFY(RecordFromPayload(record, bytes));
    QCOMPARE(RecordToByteArray(record), bytes);

    // owner[b] is the index of the field that claimed byte b, -1 while unclaimed; a byte claimed
    // twice fails as an overlap naming both fields.
    QVector<int> owner(int(sizeof(T)), -1);
    T copy;
    std::memset(&copy, 0, sizeof copy);
    for (int i = 0; i < int(fields.size()); ++i) {
        const Field<T> &field = fields[std::size_t(i)];
        const QByteArray value = field.read(record);
        // The field must end inside the record, or the comparison below would read past the
        // pattern.
        QVERIFY2(field.offset + value.size() <= int(sizeof(T)), qPrintable(field.name));
        QVERIFY2(value == bytes.mid(field.offset, value.size()), qPrintable(field.name));
        for (int b = field.offset; b < field.offset + value.size(); ++b) {
            if (owner[b] >= 0)
                QFAIL(qPrintable(field.name + QStringLiteral(" overlaps ") + fields[std::size_t(owner[b])].name));
            owner[b] = i;
        }
        field.copy(record, copy);
    }
    // Every byte, padding and reserved bytes included, must belong to some listed field, so a
    // member missing from the table fails here.
    QVERIFY2(!owner.contains(-1), "a byte belongs to no field");
    // The copy began all zeros, so only field-by-field copies that reach every byte rebuild the
    // pattern.
    QCOMPARE(RecordToByteArray(copy), bytes);
}

} // namespace

class TestUnitRecords : public QObject
{
    Q_OBJECT

private slots:
    void recordLayouts()
    {
        checkRecord(paramFields());
        checkRecord(infoFields());
        checkRecord(netconfFields());
        checkRecord(ethFields());
        checkRecord(timeDateFields());
        checkRecord(displayFields());
    }

    // A record is taken from a payload only when the size matches exactly;
    // otherwise it is left as it was.
    void payloadSizeMustMatch_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("exact") << 360 << true;
        QTest::newRow("one short") << 359 << false;
        QTest::newRow("one long") << 361 << false;
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("largest USB payload") << 900 << false;
    }

    void payloadSizeMustMatch()
    {
        QFETCH(int, size);
        QFETCH(bool, taken);
        // Exactly sized heap buffer: a copy of the wrong length would be seen
        // by the address sanitizer.
        std::unique_ptr<uint8_t[]> payload(new uint8_t[std::size_t(size) + 1]);
        for (int i = 0; i < size; ++i)
            payload[std::size_t(i)] = uint8_t(0xC0 ^ i);
        typeParamData record;
        // Filling with 0x11 makes any write by a rejected payload visible in the 360 bytes
        // compared below.
        std::memset(&record, 0x11, sizeof record);
        QCOMPARE(RecordFromPayload(record, payload.get(), std::size_t(size)), taken);
        const QByteArray after = RecordToByteArray(record);
        if (taken)
            QCOMPARE(after, QByteArray(reinterpret_cast<const char *>(payload.get()), size));
        else
            QCOMPARE(after, QByteArray(360, '\x11'));
    }

    void payloadNullPointer()
    {
        typeTimeDateData record;
        std::memset(&record, 0x22, sizeof record);
        // A null pointer is refused even with the correct size, and the record keeps its 0x22
        // bytes.
        QVERIFY(!RecordFromPayload(record, nullptr, sizeof record));
        QCOMPARE(RecordToByteArray(record), QByteArray(8, '\x22'));
    }

    void bcdTime_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("second");
        QTest::addColumn<uint>("word");
        // Each decimal digit takes one nibble in 0x00HHMMSS: 12:34:56 is 0x00123456.
        QTest::newRow("23:59:00") << 23 << 59 << 0 << 0x00235900u;
        QTest::newRow("00:01:00") << 0 << 1 << 0 << 0x00000100u;
        QTest::newRow("00:00:00") << 0 << 0 << 0 << 0x00000000u;
        QTest::newRow("12:34:56") << 12 << 34 << 56 << 0x00123456u;
        QTest::newRow("09:08:07") << 9 << 8 << 7 << 0x00090807u;
        QTest::newRow("23:59:59") << 23 << 59 << 59 << 0x00235959u;
    }

    void bcdTime()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, second);
        QFETCH(uint, word);
        QCOMPARE(BcdTime::fromTime(hour, minute, second).word(), uint32_t(word));
        // Building from ints and from a QTime must give the same word, and decoding it must return
        // the same three values.
        QCOMPARE(BcdTime::fromQTime(QTime(hour, minute, second)).word(), uint32_t(word));
        const BcdTime t(word);
        QVERIFY(t.isValid());
        QCOMPARE(t.hour(), hour);
        QCOMPARE(t.minute(), minute);
        QCOMPARE(t.second(), second);
        QCOMPARE(t.toQTime(), QTime(hour, minute, second));
    }

    // Words from the unit with spare bits set decode to the same time, and
    // an adjusted word keeps its spare bits.
    void bcdTimeSpareBits_data()
    {
        QTest::addColumn<uint>("word");
        QTest::addColumn<QTime>("time");
        QTest::newRow("all spare bits") << (0xFFC08080u | 0x00235900u) << QTime(23, 59, 0);
        // Bit 7 lands in the tens-of-seconds nibble: 0x80 | 0x159 = 0x1D9, and with that bit
        // ignored the nibble 0xD reads as 5, giving 00:01:59.
        QTest::newRow("bit 7") << (0x00000080u | 0x00000159u) << QTime(0, 1, 59);
        QTest::newRow("bit 15") << (0x00008000u | 0x00120000u) << QTime(12, 0, 0);
        QTest::newRow("bit 22 (PM flag)") << (0x00400000u | 0x00083000u) << QTime(8, 30, 0);
        QTest::newRow("top byte") << (0xA5000000u | 0x00174512u) << QTime(17, 45, 12);
    }

    void bcdTimeSpareBits()
    {
        QFETCH(uint, word);
        QFETCH(QTime, time);
        BcdTime t(word);
        QVERIFY(t.isValid());
        QCOMPARE(t.toQTime(), time);

        // setTime replaces only the digits; whatever was under SpareMask must stay, while fromTime
        // starts with no spare bits set.
        const uint32_t spare = word & BcdTime::SpareMask;
        t.setTime(6, 7, 8);
        QCOMPARE(t.word(), spare | 0x00060708u);
        QCOMPARE(t.toQTime(), QTime(6, 7, 8));
        t.setTime(23, 59, 59);
        QCOMPARE(t.word(), spare | 0x00235959u);
        QCOMPARE(BcdTime::fromTime(23, 59, 59).word() & BcdTime::SpareMask, 0u);
    }

    void bcdTimeInvalid_data()
    {
        QTest::addColumn<uint>("word");
        // Each row breaks one rule: a nibble above 9, minutes above 59 or hours above 23; an
        // invalid word gives a null QTime.
        QTest::newRow("second units 0xA") << 0x0000000Au;
        QTest::newRow("minute 60") << 0x00006000u;
        QTest::newRow("hour 24") << 0x00240000u;
        QTest::newRow("hour units 0xF") << 0x000F0000u;
    }

    void bcdTimeInvalid()
    {
        QFETCH(uint, word);
        const BcdTime t(word);
        QVERIFY(!t.isValid());
        QVERIFY(t.toQTime().isNull());
    }

    void bcdDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<uint>("word");
        // 0x00YYMMDD with the year counted from 2000: 29 March 2026 is 0x00260329.
        QTest::newRow("29 March 2026") << QDate(2026, 3, 29) << 0x00260329u;
        QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << 0x00000101u;
        QTest::newRow("31 December 2099") << QDate(2099, 12, 31) << 0x00991231u;
        QTest::newRow("10 October 2010") << QDate(2010, 10, 10) << 0x00101010u;
    }

    void bcdDate()
    {
        QFETCH(QDate, date);
        QFETCH(uint, word);
        QCOMPARE(BcdDate::fromDate(date.year(), date.month(), date.day()).word(), uint32_t(word));
        QCOMPARE(BcdDate::fromQDate(date).word(), uint32_t(word));
        const BcdDate d(word);
        QCOMPARE(d.year(), date.year());
        QCOMPARE(d.month(), date.month());
        QCOMPARE(d.day(), date.day());
        QCOMPARE(d.toQDate(), date);

        // Spare bits from the unit do not change the date.
        QCOMPARE(BcdDate(word | BcdDate::SpareMask).toQDate(), date);
    }

    void bcdDateInvalid_data()
    {
        QTest::addColumn<uint>("word");
        // The first row has valid digits but no such day; the others have a month above 12, a zero
        // day or a nibble above 9.
        QTest::newRow("30 February") << 0x00260230u;
        QTest::newRow("month 13") << 0x00261301u;
        QTest::newRow("day 0") << 0x00260300u;
        QTest::newRow("year digit 0xA") << 0x00A60101u;
    }

    void bcdDateInvalid()
    {
        QFETCH(uint, word);
        QVERIFY(!BcdDate(word).isValid());
        QVERIFY(BcdDate(word).toQDate().isNull());
    }

    void bcdDateOutOfRange()
    {
        // 1999 lies before 2000, the lowest encodable year, so the word is 0; null QDate and QTime
        // inputs also give 0.
        QCOMPARE(BcdDate::fromDate(1999, 12, 31).word(), 0u);
        QCOMPARE(BcdDate::fromQDate(QDate()).word(), 0u);
        QCOMPARE(BcdTime::fromQTime(QTime()).word(), 0u);
    }

    // Fields read from exactly sized heap buffers: reading past the field
    // would be caught by the address sanitizer.
    void readTextField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("NUL padded") << QByteArray("10.0.0.1\0\0\0\0\0\0\0\0", 16) << QByteArray("10.0.0.1");
        // NUL bytes are dropped wherever they occur rather than ending the text, so "10.0\0.1"
        // reads as "10.0.1".
        QTest::newRow("inner NUL skipped") << QByteArray("10.0\0.1\0\0\0\0\0\0\0\0\0", 16) << QByteArray("10.0.1");
        // With no NUL the whole field length is text.
        QTest::newRow("no NUL at all") << QByteArray("255.255.255.255X", 16) << QByteArray("255.255.255.255X");
        QTest::newRow("all NUL") << QByteArray(16, '\0') << QByteArray();
        QTest::newRow("leading NUL") << QByteArray("\0abc\0\0", 6) << QByteArray("abc");
        QTest::newRow("8-bit characters") << QByteArray("\xE9t\xE9\0", 4) << QByteArray("\xE9t\xE9");
    }

    void readTextField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, text);
        std::unique_ptr<char[]> buffer(new char[std::size_t(field.size())]);
        std::memcpy(buffer.get(), field.constData(), std::size_t(field.size()));
        QCOMPARE(ReadTextField(buffer.get(), std::size_t(field.size())), text);
        // The QString form reads bytes as Latin-1, so 0xE9 becomes U+00E9.
        QCOMPARE(ReadTextFieldString(buffer.get(), std::size_t(field.size())), QString::fromLatin1(text));
    }

    void writeTextField_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("written");
        QTest::newRow("short") << QByteArray("1.2") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("15 characters") << QByteArray("192.168.100.200") << true;
        // The last byte of a 16-byte field must stay NUL, so 15 characters fit and 16 are refused.
        QTest::newRow("16 characters") << QByteArray("192.168.100.2001") << false;
        QTest::newRow("far too long") << QByteArray(200, 'x') << false;
    }

    void writeTextField()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, written);
        const std::size_t size = 16;
        std::unique_ptr<char[]> field(new char[size]);
        // The 0x7E fill shows that a refused text leaves all 16 bytes untouched.
        std::memset(field.get(), 0x7E, size);
        QCOMPARE(WriteTextField(field.get(), size, text), written);
        const QByteArray after(field.get(), int(size));
        if (written) {
            QByteArray expected = text;
            // An accepted text is followed by NUL bytes up to the field's end.
            expected.append(QByteArray(int(size) - text.size(), '\0'));
            QCOMPARE(after, expected);
            QCOMPARE(after.at(15), '\0');
            QCOMPARE(ReadTextField(field.get(), size), text);
        } else {
            QCOMPARE(after, QByteArray(int(size), '\x7E'));
        }
    }

    // Writing one field of a record leaves its neighbours alone.
    void writeTextFieldInRecord()
    {
        typeNetconfData net;
        const QByteArray bytes = pattern(int(sizeof net));
        QVERIFY(RecordFromPayload(net, bytes));
        QVERIFY(WriteTextField(net.gateway, QStringLiteral("10.1.2.254")));
        // dnsName spans 90 to 103, 14 bytes, so this 15-character name cannot fit with its NUL.
        QVERIFY(!WriteTextField(net.dnsName, QStringLiteral("a-name-too-long")));
        // U+20AC has no Latin-1 byte, so the write is refused.
        QVERIFY(!WriteTextField(net.dnsServer, QString(QChar(0x20AC))));
        QByteArray expected = bytes;
        // Only the gateway bytes 24 to 39 may change; the refused writes leave the pattern in
        // dnsName and dnsServer.
        expected.replace(24, 16, QByteArray("10.1.2.254\0\0\0\0\0\0", 16));
        QCOMPARE(RecordToByteArray(net), expected);
        QCOMPARE(ReadTextFieldString(net.gateway), QStringLiteral("10.1.2.254"));
        QCOMPARE(ReadTextField(net.dnsName), bytes.mid(90, 14));
    }

    void sanctionSeconds()
    {
        // Stored value is seconds times 16: 360 s is 5760; reading divides by 16 and truncates, so
        // 5775 gives 360 and 15 gives 0.
        QCOMPARE(SanctionStoredFromSeconds(360), uint16_t(5760));
        QCOMPARE(SanctionStoredFromSeconds(1), uint16_t(16));
        QCOMPARE(SanctionSecondsFromStored(5760), 360);
        QCOMPARE(SanctionSecondsFromStored(5775), 360);
        QCOMPARE(SanctionSecondsFromStored(15), 0);
        QCOMPARE(SanctionSecondsFromStored(0xFFFF), 4095);
        // A second count that does not fit the field is not wrapped.
        QCOMPARE(SanctionStoredFromSeconds(5000), uint16_t(0xFFF0));
        QCOMPARE(SanctionStoredFromSeconds(-1), uint16_t(0));
    }

    void eqLevel()
    {
        // Stored value is dB + 12 clamped to 0..24; reading subtracts 12 without clamping, so 255
        // reads as 243.
        QCOMPARE(EqLevelStoredFromDb(-12), uint8_t(0));
        QCOMPARE(EqLevelStoredFromDb(0), uint8_t(12));
        QCOMPARE(EqLevelStoredFromDb(12), uint8_t(24));
        QCOMPARE(EqLevelStoredFromDb(40), uint8_t(24));
        QCOMPARE(EqLevelStoredFromDb(-40), uint8_t(0));
        QCOMPARE(EqLevelDbFromStored(0), -12);
        QCOMPARE(EqLevelDbFromStored(24), 12);
        QCOMPARE(EqLevelDbFromStored(255), 243);
    }

    void responseCodes()
    {
        QVERIFY(!IsLeqResponse(ResponseFast));
        QVERIFY(!IsLeqResponse(ResponseSlow));
        // Besides the two named Leq codes, 17 is also treated as Leq.
        QVERIFY(IsLeqResponse(17));
        QVERIFY(IsLeqResponse(ResponseLeqSeconds));
        QVERIFY(IsLeqResponse(ResponseLeqMinutes));
    }

    // The microphone correction from the unit: shown truncated toward zero,
    // kept within its range, and a non-finite value shown as 0.
    void micCorrection_data()
    {
        QTest::addColumn<float>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("whole") << 3.0f << 3;
        QTest::newRow("truncated up") << 3.9f << 3;
        QTest::newRow("truncated down") << -3.9f << -3;
        // Truncation toward zero turns -0.5 into 0, not -1.
        QTest::newRow("minus half") << -0.5f << 0;
        QTest::newRow("top") << 12.0f << 12;
        QTest::newRow("bottom") << -12.0f << -12;
        QTest::newRow("just above") << 12.5f << 12;
        QTest::newRow("far above") << 1e30f << 12;
        QTest::newRow("largest float") << std::numeric_limits<float>::max() << 12;
        QTest::newRow("lowest float") << std::numeric_limits<float>::lowest() << -12;
        QTest::newRow("denormal") << std::numeric_limits<float>::denorm_min() << 0;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("+inf") << std::numeric_limits<float>::infinity() << 0;
        QTest::newRow("-inf") << -std::numeric_limits<float>::infinity() << 0;
    }

    void micCorrection()
    {
        QFETCH(float, stored);
        QFETCH(int, shown);
        QCOMPARE(MicCorrectionDb(stored), shown);

        // The same through a record received from the unit.
        QByteArray bytes(360, '\0');
        // Offset 12 is micCorrection in paramFields, so the native float bytes written there reach
        // the field through RecordFromPayload.
        std::memcpy(bytes.data() + 12, &stored, sizeof stored);
        typeParamData param;
        QVERIFY(RecordFromPayload(param, bytes));
        QCOMPARE(MicCorrectionDb(param.micCorrection), shown);
    }

    void micCorrectionWritten()
    {
        QCOMPARE(MicCorrectionFromDb(-12), -12.0f);
        QCOMPARE(MicCorrectionFromDb(0), 0.0f);
        QCOMPARE(MicCorrectionFromDb(5), 5.0f);
        // Whole dB become floats, clamped to -12..12: 20 gives 12.0.
        QCOMPARE(MicCorrectionFromDb(20), 12.0f);
    }

    // Floats at the edges of int, where an unchecked conversion is undefined.
    void clampedFloatToInt_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("result");
        QTest::newRow("above INT_MAX") << 3e9f << INT_MIN << INT_MAX << INT_MAX;
        QTest::newRow("below INT_MIN") << -3e9f << INT_MIN << INT_MAX << INT_MIN;
        // 2^31 is exactly representable as a float but not as an int, so it clamps to INT_MAX;
        // 2147483520 (2^31 - 128) converts exactly.
        QTest::newRow("2^31 exactly") << 2147483648.0f << INT_MIN << INT_MAX << INT_MAX;
        QTest::newRow("largest float below 2^31") << 2147483520.0f << INT_MIN << INT_MAX << 2147483520;
        // A non-finite value is taken as 0 and then clamped into the range: NaN with 1..5 gives 1,
        // -inf with -9..-2 gives -2.
        QTest::newRow("NaN, range without 0") << std::numeric_limits<float>::quiet_NaN() << 1 << 5 << 1;
        QTest::newRow("-inf, range without 0") << -std::numeric_limits<float>::infinity() << -9 << -2 << -2;
        QTest::newRow("inside") << 42.7f << 0 << 100 << 42;
    }

    void clampedFloatToInt()
    {
        QFETCH(float, value);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, result);
        QCOMPARE(ClampedFloatToInt(value, lo, hi), result);
    }

    void clampedFloat()
    {
        QCOMPARE(ClampedFloat(std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f), 0.0f);
        QCOMPARE(ClampedFloat(std::numeric_limits<float>::infinity(), -1.0f, 1.0f), 0.0f);
        // As with the int form, NaN is taken as 0 and clamped, so the range 2..3 yields 2.
        QCOMPARE(ClampedFloat(std::numeric_limits<float>::quiet_NaN(), 2.0f, 3.0f), 2.0f);
        QCOMPARE(ClampedFloat(5.5f, -1.0f, 1.0f), 1.0f);
        QCOMPARE(ClampedFloat(-5.5f, -1.0f, 1.0f), -1.0f);
        QCOMPARE(ClampedFloat(0.25f, -1.0f, 1.0f), 0.25f);
    }
};

// No application object is built; none of these slots needs one.
QTEST_APPLESS_MAIN(TestUnitRecords)
#include "tst_unitrecords.moc"
