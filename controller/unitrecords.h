#pragma once

// The unit's records as they travel on the message channel and in settings
// files: fixed-size little-endian byte blocks, copied as a whole. Every field
// is naturally aligned, so the structs need no packing; bytes the program
// does not interpret are kept in named reserved arrays and written back
// unchanged.

#include "controller/crc8.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "records are exchanged as raw little-endian bytes");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "record floats are IEEE 754 single precision");

// ---------------------------------------------------------------------------
// Coded fields (each stored as one unsigned byte)

enum Weighting : uint8_t {
    WeightingA = 0,
    WeightingC = 1,
    WeightingUnweighted = 2,
};

enum ResponseCode : uint8_t {
    ResponseFast = 10,
    ResponseSlow = 16,
    ResponseLeqSeconds = 254, // leqTime in seconds
    ResponseLeqMinutes = 255, // leqTime in minutes
};

// Any response above "slow" is a Leq response.
constexpr bool IsLeqResponse(uint8_t response) { return response > ResponseSlow; }

enum TheaterMode : uint8_t {
    TheaterModeDisabled = 0,
    TheaterModeOrange = 1,
    TheaterModeRed = 2,
};

enum SanctionSource : uint8_t {
    SanctionDisplay1 = 0, // follows display 1's yellow/red threshold
    SanctionDisplay2 = 1,
    SanctionDisplay3 = 2,
    SanctionDisabled = 3,
};

enum DstMode : uint8_t {
    DstDisabled = 0,
    DstEnabled = 1, // the unit switches between summer and winter time itself
};

// ---------------------------------------------------------------------------
// Records

struct typeDisplaySettings {
    uint8_t weighting;     // Weighting
    uint8_t leqTime;       // seconds or minutes, as response says
    uint8_t response;      // ResponseCode
    uint8_t thresholdGrYe; // dB
    uint8_t thresholdYeRd; // dB
    uint8_t reserved5[3];
};

constexpr int DisplayCount = 3;
constexpr int SlotRows = 8;     // 0 = Monday .. 6 = Sunday, 7 = template row
constexpr int SlotsPerRow = 4;  // slots 0..2 are time slots 1..3, slot 3 unused
constexpr int TemplateRow = 7;
constexpr int EqBands = 31;

struct typeParamData {
    uint8_t reserved0[2];
    uint16_t illumination;   // percent, 255 = automatic
    float preAmpGain;
    float micSensitivity;    // volts
    float micCorrection;     // whole dB
    typeDisplaySettings displays[DisplayCount];
    uint8_t vuThresholdGrYe; // dB
    uint8_t vuThresholdYeRd; // dB
    uint8_t reserved42[6];
    uint32_t slotTime[SlotRows][SlotsPerRow];                   // BcdTime
    int8_t slotCorrection[DisplayCount][SlotRows][SlotsPerRow]; // dB, -30..0
    uint8_t reserved272[32];
    uint16_t sanctionDelay;  // seconds << 4
    uint16_t sanctionTime;   // seconds << 4
    uint8_t sanctionSource;  // SanctionSource
    uint8_t reserved309[11];
    uint8_t dstMode;         // DstMode
    uint8_t theaterMode;     // TheaterMode
    uint8_t vuMeterLinked;   // 1 = VU thresholds linked
    uint8_t reserved323[4];
    uint8_t eqLevel[EqBands]; // dB + 12, lowest band first
    uint8_t reserved358[1];
    uint8_t crc;             // CRC-8 over the bytes before it
};

struct typeInfoData {
    uint8_t reserved0[4];
    uint32_t serialChangeDate; // BcdDate
    uint8_t reserved8[143];
    uint8_t crc;
};

struct typeNetconfData {
    uint8_t reserved0[3];
    uint8_t dhcp;              // 1 = DHCP, 0 = fixed address
    uint8_t reserved4[2];
    uint16_t port;
    char ipAddress[16];
    char gateway[16];
    char subnetMask[16];
    char dnsServer[16];
    char macAddress[18];
    char dnsName[14];
    uint8_t reserved104[7];
    uint8_t crc;
};

// First-generation network reply; octets in dotted order.
struct typeEthParamData {
    uint8_t reserved0[8];
    uint8_t ipAddress[4];
    uint8_t gateway[4];
    uint8_t subnetMask[4];
    uint8_t dnsServer[4];
};

// Plain numbers, not BCD.
struct typeTimeDateData {
    uint8_t second;
    uint8_t minute;
    uint8_t hour;
    uint8_t day;
    uint8_t weekday; // 1 = Monday .. 7 = Sunday
    uint8_t month;
    uint16_t year;   // full year
};

static_assert(sizeof(typeDisplaySettings) == 8, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, weighting) == 0, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, leqTime) == 1, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, response) == 2, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, thresholdGrYe) == 3, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, thresholdYeRd) == 4, "typeDisplaySettings layout");
static_assert(offsetof(typeDisplaySettings, reserved5) == 5, "typeDisplaySettings layout");

static_assert(sizeof(typeParamData) == 360, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved0) == 0, "typeParamData layout");
static_assert(offsetof(typeParamData, illumination) == 2, "typeParamData layout");
static_assert(offsetof(typeParamData, preAmpGain) == 4, "typeParamData layout");
static_assert(offsetof(typeParamData, micSensitivity) == 8, "typeParamData layout");
static_assert(offsetof(typeParamData, micCorrection) == 12, "typeParamData layout");
static_assert(offsetof(typeParamData, displays) == 16, "typeParamData layout");
static_assert(sizeof(typeParamData::displays) == 24, "typeParamData layout");
static_assert(offsetof(typeParamData, vuThresholdGrYe) == 40, "typeParamData layout");
static_assert(offsetof(typeParamData, vuThresholdYeRd) == 41, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved42) == 42, "typeParamData layout");
static_assert(offsetof(typeParamData, slotTime) == 48, "typeParamData layout");
static_assert(sizeof(typeParamData::slotTime) == 128, "typeParamData layout");
static_assert(offsetof(typeParamData, slotCorrection) == 176, "typeParamData layout");
static_assert(sizeof(typeParamData::slotCorrection) == 96, "typeParamData layout");
static_assert(sizeof(typeParamData::slotCorrection[0]) == 32, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved272) == 272, "typeParamData layout");
static_assert(offsetof(typeParamData, sanctionDelay) == 304, "typeParamData layout");
static_assert(offsetof(typeParamData, sanctionTime) == 306, "typeParamData layout");
static_assert(offsetof(typeParamData, sanctionSource) == 308, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved309) == 309, "typeParamData layout");
static_assert(offsetof(typeParamData, dstMode) == 320, "typeParamData layout");
static_assert(offsetof(typeParamData, theaterMode) == 321, "typeParamData layout");
static_assert(offsetof(typeParamData, vuMeterLinked) == 322, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved323) == 323, "typeParamData layout");
static_assert(offsetof(typeParamData, eqLevel) == 327, "typeParamData layout");
static_assert(offsetof(typeParamData, reserved358) == 358, "typeParamData layout");
static_assert(offsetof(typeParamData, crc) == 359, "typeParamData layout");

static_assert(sizeof(typeInfoData) == 152, "typeInfoData layout");
static_assert(offsetof(typeInfoData, reserved0) == 0, "typeInfoData layout");
static_assert(offsetof(typeInfoData, serialChangeDate) == 4, "typeInfoData layout");
static_assert(offsetof(typeInfoData, reserved8) == 8, "typeInfoData layout");
static_assert(offsetof(typeInfoData, crc) == 151, "typeInfoData layout");

static_assert(sizeof(typeNetconfData) == 112, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, reserved0) == 0, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, dhcp) == 3, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, reserved4) == 4, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, port) == 6, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, ipAddress) == 8, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, gateway) == 24, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, subnetMask) == 40, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, dnsServer) == 56, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, macAddress) == 72, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, dnsName) == 90, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, reserved104) == 104, "typeNetconfData layout");
static_assert(offsetof(typeNetconfData, crc) == 111, "typeNetconfData layout");

static_assert(sizeof(typeEthParamData) == 24, "typeEthParamData layout");
static_assert(offsetof(typeEthParamData, reserved0) == 0, "typeEthParamData layout");
static_assert(offsetof(typeEthParamData, ipAddress) == 8, "typeEthParamData layout");
static_assert(offsetof(typeEthParamData, gateway) == 12, "typeEthParamData layout");
static_assert(offsetof(typeEthParamData, subnetMask) == 16, "typeEthParamData layout");
static_assert(offsetof(typeEthParamData, dnsServer) == 20, "typeEthParamData layout");

static_assert(sizeof(typeTimeDateData) == 8, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, second) == 0, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, minute) == 1, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, hour) == 2, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, day) == 3, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, weekday) == 4, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, month) == 5, "typeTimeDateData layout");
static_assert(offsetof(typeTimeDateData, year) == 6, "typeTimeDateData layout");

// ---------------------------------------------------------------------------
// Whole-record copies

template <typename T>
struct IsUnitRecord
    : std::integral_constant<bool, std::is_trivially_copyable<T>::value && std::is_standard_layout<T>::value> {};

// Copies a record from a payload only when the payload has exactly the
// record's size; otherwise the record is left untouched and false returned.
template <typename T>
bool RecordFromPayload(T &record, const void *data, std::size_t size)
{
    static_assert(IsUnitRecord<T>::value, "not a plain record");
    if (data == nullptr || size != sizeof(T))
        return false;
    std::memcpy(&record, data, sizeof(T));
    return true;
}

template <typename T>
bool RecordFromPayload(T &record, const QByteArray &data)
{
    return RecordFromPayload(record, data.constData(), static_cast<std::size_t>(data.size()));
}

template <typename T>
uint8_t *RecordBytes(T &record)
{
    static_assert(IsUnitRecord<T>::value, "not a plain record");
    return reinterpret_cast<uint8_t *>(&record);
}

template <typename T>
const uint8_t *RecordBytes(const T &record)
{
    static_assert(IsUnitRecord<T>::value, "not a plain record");
    return reinterpret_cast<const uint8_t *>(&record);
}

template <typename T>
QByteArray RecordToByteArray(const T &record)
{
    return QByteArray(reinterpret_cast<const char *>(RecordBytes(record)), static_cast<int>(sizeof(T)));
}

// CRC-8 over every byte of a record but its last (the crc field).
template <typename T>
uint8_t RecordCrc(const T &record)
{
    static_assert(sizeof(T) > 1, "record too small for a check byte");
    return Crc8(RecordBytes(record), sizeof(T) - 1);
}

// Fields of a record wider than one byte (numbers and texts), in order; every
// other byte is a field of its own. A merge of two copies takes or leaves a
// field whole, so that no value is made of the bytes of two.
struct FieldSpan
{
    int offset;
    int size;
};

const QVector<FieldSpan> &WideFields(const typeParamData *);
const QVector<FieldSpan> &WideFields(const typeInfoData *);
const QVector<FieldSpan> &WideFields(const typeNetconfData *);

// `merged` := `reply`, except in the fields where `edited` differs from
// `base`, which keep `edited`'s bytes.
template <typename T>
void MergeEditedFields(T &merged, const T &reply, const T &edited, const T &base)
{
    static_assert(IsUnitRecord<T>::value, "not a plain record");
    const uint8_t *r = RecordBytes(reply);
    const uint8_t *e = RecordBytes(edited);
    const uint8_t *b = RecordBytes(base);
    uint8_t out[sizeof(T)];
    std::memcpy(out, r, sizeof(T));
    const QVector<FieldSpan> &wide = WideFields(static_cast<const T *>(nullptr));
    int next = 0; // index into wide
    for (int at = 0; at < int(sizeof(T));) {
        int size = 1;
        if (next < wide.size() && wide.at(next).offset == at)
            size = wide.at(next++).size;
        if (std::memcmp(e + at, b + at, size_t(size)) != 0)
            std::memcpy(out + at, e + at, size_t(size));
        at += size;
    }
    std::memcpy(&merged, out, sizeof(T));
}

// ---------------------------------------------------------------------------
// BcdTime: uint32 in the layout of a real-time-clock time register.
// Bits 0-3 second units, 4-6 second tens, 8-11 minute units, 12-14 minute
// tens, 16-19 hour units, 20-21 hour tens; bits 7, 15 and 22-31 are spare.

class BcdTime
{
public:
    static constexpr uint32_t SpareMask = 0xFFC08080u;

    constexpr BcdTime() = default;
    constexpr explicit BcdTime(uint32_t word) : m_word(word) {}

    // A new word with every spare bit 0.
    static BcdTime fromTime(int hour, int minute, int second);
    static BcdTime fromQTime(const QTime &time);

    uint32_t word() const { return m_word; }
    int hour() const;
    int minute() const;
    int second() const;
    // True when every digit is a decimal digit and the time is a valid time.
    bool isValid() const;
    // Null QTime when the word does not hold a valid time.
    QTime toQTime() const;

    // Replaces the time and keeps the spare bits as they are.
    void setTime(int hour, int minute, int second);

private:
    uint32_t m_word = 0;
};

// BcdDate: uint32 in the layout of a real-time-clock date register.
// Bits 0-3 day units, 4-5 day tens, 8-11 month units, 12 month tens,
// 16-19 units and 20-23 tens of year - 2000; bits 13-15 and 24-31 are spare.

class BcdDate
{
public:
    static constexpr uint32_t SpareMask = 0xFF00E0C0u;

    constexpr BcdDate() = default;
    constexpr explicit BcdDate(uint32_t word) : m_word(word) {}

    // A new word with every spare bit 0; year 2000..2099.
    static BcdDate fromDate(int year, int month, int day);
    static BcdDate fromQDate(const QDate &date);

    uint32_t word() const { return m_word; }
    int year() const; // full year
    int month() const;
    int day() const;
    bool isValid() const;
    QDate toQDate() const;

private:
    uint32_t m_word = 0;
};

// ---------------------------------------------------------------------------
// NUL-padded 8-bit text fields.
//
// The writer zeroes the whole field and copies a text of at most size - 1
// bytes, so the field always ends with a NUL; a longer text is refused and the
// field left untouched. The reader takes every non-NUL byte of the field in
// order (an inner NUL is skipped, not taken as the end).

bool WriteTextField(char *field, std::size_t size, const QByteArray &text);
QByteArray ReadTextField(const char *field, std::size_t size);

template <std::size_t N>
bool WriteTextField(char (&field)[N], const QByteArray &text)
{
    return WriteTextField(field, N, text);
}

template <std::size_t N>
QByteArray ReadTextField(const char (&field)[N])
{
    return ReadTextField(field, N);
}

// Latin-1 forms: one character per byte. A text with a character outside
// Latin-1 is refused.
bool WriteTextField(char *field, std::size_t size, const QString &text);
QString ReadTextFieldString(const char *field, std::size_t size);

template <std::size_t N>
bool WriteTextField(char (&field)[N], const QString &text)
{
    return WriteTextField(field, N, text);
}

template <std::size_t N>
QString ReadTextFieldString(const char (&field)[N])
{
    return ReadTextFieldString(field, N);
}

// ---------------------------------------------------------------------------
// Floats from the unit. A value that is NaN or infinite is taken as 0; a
// finite value is clamped to [lo, hi]. Nothing outside the range reaches a
// float-to-int conversion.

float ClampedFloat(float value, float lo, float hi);
// Clamped as above, then truncated toward zero.
int ClampedFloatToInt(float value, int lo, int hi);

// ---------------------------------------------------------------------------
// Scaled fields

constexpr int SanctionSecondsMin = 1;
constexpr int SanctionSecondsMax = 360;
constexpr int EqLevelDbMin = -12;
constexpr int EqLevelDbMax = 12;
constexpr int MicCorrectionDbMin = -12;
constexpr int MicCorrectionDbMax = 12;

// sanctionDelay / sanctionTime: seconds << 4; shown as stored >> 4.
uint16_t SanctionStoredFromSeconds(int seconds);
int SanctionSecondsFromStored(uint16_t stored);

// eqLevel: dB + 12; shown as stored - 12.
uint8_t EqLevelStoredFromDb(int db);
int EqLevelDbFromStored(uint8_t stored);

// micCorrection: the float of a whole number of dB; shown truncated toward
// zero and kept within -12..12 dB.
float MicCorrectionFromDb(int db);
int MicCorrectionDb(float stored);
