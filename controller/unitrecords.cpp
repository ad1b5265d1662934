/*
 * Packs and unpacks the unit's record fields: BCD time and date words, NUL-padded 8-bit text
 * fields, floats clamped before use, and fields stored with a fixed scale or offset. It also
 * builds, once per record type, the table of multi-byte fields that MergeEditedFields walks. None
 * of the functions keeps state between calls, except the static field tables, which are filled on
 * first use.
 */
#include "controller/unitrecords.h"

#include <cmath>

namespace {

// Digit fields of a BcdTime word: shift and width mask.
constexpr uint32_t digit(uint32_t word, int shift, uint32_t mask) { return (word >> shift) & mask; }

// A 4-bit units field can hold 10..15, which is not a decimal digit.
bool isDecimal(uint32_t d) { return d <= 9; }

// Each number is split into tens and units, and each digit is masked to the width of its field.
// For example, 13:05:42 packs to 0x00130542. Callers reject negative input before calling this.
uint32_t packTime(int hour, int minute, int second)
{
    const auto h = static_cast<uint32_t>(hour);
    const auto m = static_cast<uint32_t>(minute);
    const auto s = static_cast<uint32_t>(second);
    return ((h / 10) & 0x3) << 20 | ((h % 10) & 0xF) << 16 | ((m / 10) & 0x7) << 12 | ((m % 10) & 0xF) << 8
           | ((s / 10) & 0x7) << 4 | ((s % 10) & 0xF);
}

} // namespace

// --- BcdTime ---------------------------------------------------------------

BcdTime BcdTime::fromTime(int hour, int minute, int second)
{
    // A negative part gives the default word 0, which reads back as 00:00:00.
    if (hour < 0 || minute < 0 || second < 0)
        return BcdTime();
    return BcdTime(packTime(hour, minute, second));
}

BcdTime BcdTime::fromQTime(const QTime &time)
{
    if (!time.isValid())
        return BcdTime();
    return fromTime(time.hour(), time.minute(), time.second());
}

int BcdTime::hour() const
{
    // Hour tens has only 2 bits, so hour() can return at most 39; isValid then rejects anything
    // above 23.
    return static_cast<int>(digit(m_word, 20, 0x3) * 10 + digit(m_word, 16, 0xF));
}

int BcdTime::minute() const
{
    return static_cast<int>(digit(m_word, 12, 0x7) * 10 + digit(m_word, 8, 0xF));
}

int BcdTime::second() const
{
    return static_cast<int>(digit(m_word, 4, 0x7) * 10 + digit(m_word, 0, 0xF));
}

bool BcdTime::isValid() const
{
    // The tens fields cannot hold a non-decimal digit (at most 3 for hours and 7 for minutes or
    // seconds), so only the units fields need the digit test.
    return isDecimal(digit(m_word, 16, 0xF)) && isDecimal(digit(m_word, 8, 0xF)) && isDecimal(digit(m_word, 0, 0xF))
           && hour() <= 23 && minute() <= 59 && second() <= 59;
}

QTime BcdTime::toQTime() const
{
    return isValid() ? QTime(hour(), minute(), second()) : QTime();
}

void BcdTime::setTime(int hour, int minute, int second)
{
    if (hour < 0 || minute < 0 || second < 0)
        return;
    // Only the digit bits are replaced; the spare bits in SpareMask keep whatever the unit sent.
    m_word = (m_word & SpareMask) | packTime(hour, minute, second);
}

// --- BcdDate ---------------------------------------------------------------

BcdDate BcdDate::fromDate(int year, int month, int day)
{
    // The check only tests whether each number fits its BCD fields: month tens has 1 bit (up to
    // 19) and day tens has 2 bits (up to 39). Calendar validity is left to isValid. The default
    // word 0 reads as month 0, so it is invalid.
    const int y = year - 2000;
    if (y < 0 || y > 99 || month < 0 || month > 19 || day < 0 || day > 39)
        return BcdDate();
    const auto uy = static_cast<uint32_t>(y);
    const auto um = static_cast<uint32_t>(month);
    const auto ud = static_cast<uint32_t>(day);
    return BcdDate((uy / 10) << 20 | (uy % 10) << 16 | (um / 10) << 12 | (um % 10) << 8 | (ud / 10) << 4 | ud % 10);
}

BcdDate BcdDate::fromQDate(const QDate &date)
{
    if (!date.isValid())
        return BcdDate();
    return fromDate(date.year(), date.month(), date.day());
}

int BcdDate::year() const
{
    return 2000 + static_cast<int>(digit(m_word, 20, 0xF) * 10 + digit(m_word, 16, 0xF));
}

int BcdDate::month() const
{
    return static_cast<int>(digit(m_word, 12, 0x1) * 10 + digit(m_word, 8, 0xF));
}

int BcdDate::day() const
{
    return static_cast<int>(digit(m_word, 4, 0x3) * 10 + digit(m_word, 0, 0xF));
}

bool BcdDate::isValid() const
{
    // QDate::isValid rejects month 0 or day 0, as well as month or day values that fit the digit
    // fields but not the calendar.
    return isDecimal(digit(m_word, 20, 0xF)) && isDecimal(digit(m_word, 16, 0xF)) && isDecimal(digit(m_word, 8, 0xF))
           && isDecimal(digit(m_word, 0, 0xF)) && QDate::isValid(year(), month(), day());
}

QDate BcdDate::toQDate() const
{
    return isValid() ? QDate(year(), month(), day()) : QDate();
}

// --- Text fields -----------------------------------------------------------

bool WriteTextField(char *field, std::size_t size, const QByteArray &text)
{
    // The text must leave room for the final NUL. For example, a 16-byte field accepts at most 15
    // bytes. An empty text just zeroes the field.
    if (field == nullptr || size == 0 || static_cast<std::size_t>(text.size()) > size - 1)
        return false;
    std::memset(field, 0, size);
    if (!text.isEmpty())
        std::memcpy(field, text.constData(), static_cast<std::size_t>(text.size()));
    return true;
}

QByteArray ReadTextField(const char *field, std::size_t size)
{
    QByteArray text;
    if (field == nullptr)
        return text;
    for (std::size_t i = 0; i < size; ++i) {
        if (field[i] != '\0')
            text.append(field[i]);
    }
    return text;
}

bool WriteTextField(char *field, std::size_t size, const QString &text)
{
    // Checked beforehand because toLatin1 would silently replace an unmappable character instead
    // of failing.
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return WriteTextField(field, size, text.toLatin1());
}

QString ReadTextFieldString(const char *field, std::size_t size)
{
    return QString::fromLatin1(ReadTextField(field, size));
}

// --- Floats ----------------------------------------------------------------

float ClampedFloat(float value, float lo, float hi)
{
    // A non-finite value becomes 0 first, and 0 is then clamped like any other value.
    if (!std::isfinite(value))
        value = 0.0f;
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

int ClampedFloatToInt(float value, int lo, int hi)
{
    // An empty range (lo greater than hi) gives lo.
    if (lo > hi)
        return lo;
    double v = std::isfinite(value) ? static_cast<double>(value) : 0.0;
    // Comparing in double keeps both int bounds exact. So the final cast only sees values strictly
    // inside the range: for example, 3.9 gives 3 and -3.9 gives -3.
    if (v <= static_cast<double>(lo))
        return lo;
    if (v >= static_cast<double>(hi))
        return hi;
    return static_cast<int>(v); // strictly inside (lo, hi): truncation toward zero is defined
}

// --- Scaled fields ---------------------------------------------------------

uint16_t SanctionStoredFromSeconds(int seconds)
{
    // 12 bits of seconds fit the 16-bit field after the shift.
    const int s = qBound(0, seconds, 0x0FFF);
    // For example, 360 s is stored as 5760 (0x1680). Inputs above 4095 are cut to 4095, so the
    // shift never exceeds 16 bits.
    return static_cast<uint16_t>(s << 4);
}

int SanctionSecondsFromStored(uint16_t stored)
{
    return stored >> 4;
}

uint8_t EqLevelStoredFromDb(int db)
{
    // For example, -12 dB is stored as 0 and +12 dB as 24. The read-back below does not clamp.
    return static_cast<uint8_t>(qBound(EqLevelDbMin, db, EqLevelDbMax) + 12);
}

int EqLevelDbFromStored(uint8_t stored)
{
    return static_cast<int>(stored) - 12;
}

float MicCorrectionFromDb(int db)
{
    return static_cast<float>(qBound(MicCorrectionDbMin, db, MicCorrectionDbMax));
}

int MicCorrectionDb(float stored)
{
    // Truncation applies to a stored value that is not whole, such as 2.7, which is shown as 2.
    return ClampedFloatToInt(stored, MicCorrectionDbMin, MicCorrectionDbMax);
}

// Gives a member's byte offset and size as a FieldSpan.
#define ORVIK_FIELD(T, f) FieldSpan{int(offsetof(T, f)), int(sizeof(T::f))}

const QVector<FieldSpan> &WideFields(const typeParamData *)
{
    // Built on first call. Entries must be in ascending offset order, because MergeEditedFields
    // only ever compares the next entry with its position.
    static const QVector<FieldSpan> fields = [] {
        QVector<FieldSpan> f{ORVIK_FIELD(typeParamData, illumination), ORVIK_FIELD(typeParamData, preAmpGain),
                             ORVIK_FIELD(typeParamData, micSensitivity), ORVIK_FIELD(typeParamData, micCorrection)};
        // The 32 slot times each take 4 bytes, at offsets 48 to 172. This lets each slot time be
        // merged whole.
        for (int i = 0; i < SlotRows * SlotsPerRow; ++i)
            f.append({int(offsetof(typeParamData, slotTime)) + 4 * i, 4});
        f.append(ORVIK_FIELD(typeParamData, sanctionDelay));
        f.append(ORVIK_FIELD(typeParamData, sanctionTime));
        return f;
    }();
    return fields;
}

const QVector<FieldSpan> &WideFields(const typeInfoData *)
{
    static const QVector<FieldSpan> fields{ORVIK_FIELD(typeInfoData, serialChangeDate)};
    return fields;
}

const QVector<FieldSpan> &WideFields(const typeNetconfData *)
{
    // Each text array is one span, so a merge never mixes the bytes of two addresses or names.
    static const QVector<FieldSpan> fields{
        ORVIK_FIELD(typeNetconfData, port),       ORVIK_FIELD(typeNetconfData, ipAddress),
        ORVIK_FIELD(typeNetconfData, gateway),    ORVIK_FIELD(typeNetconfData, subnetMask),
        ORVIK_FIELD(typeNetconfData, dnsServer),  ORVIK_FIELD(typeNetconfData, macAddress),
        ORVIK_FIELD(typeNetconfData, dnsName)};
    return fields;
}

#undef ORVIK_FIELD
