#pragma once

// Records of the unit's history log and the installer details shown with it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Curves of the history graph, by graph index; the same order gives the value
// columns of the CSV export.
enum GraphSeries : int {
    Display1 = 0,
    LimitDisplay1 = 1,
    Display2 = 2,
    LimitDisplay2 = 3,
    Display3 = 4,
    LimitDisplay3 = 5,
    AverageA = 6,
    AverageC = 7,
};
constexpr int GraphSeriesCount = 8;
constexpr int MinutesPerDay = 1440;
constexpr int HoursPerDay = 24;
constexpr int MinutesPerHour = 60;

// The records are byte-packed (alignment 1), so a pointer into any received
// payload may be used as one.
#pragma pack(push, 1)

// Measuring mode of one display as logged for a day.
struct SampleDisplaySetting {
    uint8_t weighting;   // 0 A-weighted, 1 C-weighted, other: unweighted
    uint8_t leqTime;     // Leq integration time
    uint8_t response;    // 255 Leq minutes, 254 Leq seconds, 10 fast, 16 slow
    uint8_t reserved[5];
};
static_assert(sizeof(SampleDisplaySetting) == 8, "SampleDisplaySetting size");

// Day header of the history log (32 bytes, little-endian).
struct SampleDayHeader {
    SampleDisplaySetting displays[3];
    uint8_t day;
    uint8_t month;
    uint16_t year;       // little-endian
    uint8_t reserved28;
    uint8_t dataMarker;  // 0x55 when hour blocks can be fetched
    uint8_t reserved30[2];
};
static_assert(sizeof(SampleDayHeader) == 32, "SampleDayHeader size");
static_assert(offsetof(SampleDayHeader, displays) == 0, "SampleDayHeader layout");
static_assert(offsetof(SampleDayHeader, day) == 24, "SampleDayHeader layout");
static_assert(offsetof(SampleDayHeader, month) == 25, "SampleDayHeader layout");
static_assert(offsetof(SampleDayHeader, year) == 26, "SampleDayHeader layout");
static_assert(offsetof(SampleDayHeader, dataMarker) == 29, "SampleDayHeader layout");
static_assert(offsetof(SampleDisplaySetting, weighting) == 0, "SampleDisplaySetting layout");
static_assert(offsetof(SampleDisplaySetting, leqTime) == 1, "SampleDisplaySetting layout");
static_assert(offsetof(SampleDisplaySetting, response) == 2, "SampleDisplaySetting layout");
static_assert(std::is_trivially_copyable<SampleDayHeader>::value, "SampleDayHeader is copied as bytes");
static_assert(alignof(SampleDayHeader) == 1, "SampleDayHeader may lie at any address");

// One hour of the history log (388 bytes): a 4-byte head and six 64-byte sections.
struct SampleHourBlock {
    uint8_t hour;        // 0..23
    uint8_t blockMarker; // 0xAA on a valid mkII block
    uint8_t reserved2[2];
    uint8_t display1Levels[60];
    uint8_t reserved64;
    uint8_t display1Limit;
    uint8_t reserved66[2];
    uint8_t display2Levels[60];
    uint8_t reserved128;
    uint8_t display2Limit;
    uint8_t reserved130[2];
    uint8_t display3Levels[60];
    uint8_t reserved192;
    uint8_t display3Limit;
    uint8_t reserved194[2];
    uint8_t averageALevels[60];
    uint8_t reserved256[4];
    uint8_t averageCLevels[60];
    uint8_t reserved320[68];
};

#pragma pack(pop)
static_assert(sizeof(SampleHourBlock) == 388, "SampleHourBlock size");
static_assert(offsetof(SampleHourBlock, hour) == 0, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, blockMarker) == 1, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display1Levels) == 4, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display1Limit) == 65, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display2Levels) == 68, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display2Limit) == 129, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display3Levels) == 132, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, display3Limit) == 193, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, averageALevels) == 196, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, averageCLevels) == 260, "SampleHourBlock layout");
static_assert(offsetof(SampleHourBlock, reserved320) == 320, "SampleHourBlock layout");
static_assert(std::is_trivially_copyable<SampleHourBlock>::value, "SampleHourBlock is copied as bytes");
static_assert(alignof(SampleHourBlock) == 1, "SampleHourBlock may lie at any address");

// Installer details held by the main window, shown on the information page and
// written at the head of the CSV export.
struct InstallerDetails {
    QString company;
    QString contact;
    QString address;   // street
    QString zipcode;
    QString town;      // place
    QString country;
    QString phone;
    QString fax;
    QString email;
    QString website;
    QString remark;
    QString installationDate;
};
