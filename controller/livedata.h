/*
 * Lays out the live-values reply byte for byte so it can be read straight into LiveData: three
 * 8-byte display blocks, then the VU bar bytes, reserved space and the error pair, 48 bytes in
 * all. The static_asserts pin the size and every used offset, so a field added, removed or widened
 * fails to compile rather than misreading the reply.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Live values of one display.
struct LiveDisplayData {
    uint8_t levelColour; // LevelColour
    uint8_t weighting;   // Weighting
    uint8_t level;       // dB
    uint8_t leqValue;    // dB
    uint8_t reserved4[2];
    uint8_t response;    // ResponseCode
    uint8_t reserved7;
};

// Payload of the CmdGetLiveValues reply.
struct LiveData {
    LiveDisplayData displays[3];
    uint8_t vuColour;
    uint8_t vuMinimum;
    uint8_t vuMaximum;
    uint8_t vuValue;
    uint8_t reserved28[12];
    uint8_t errorCode;
    uint8_t errorFlag; // 1: errorCode instead of levels
    uint8_t reserved42[6];
};

// 0 red, 2 dark orange, any other value green.
enum LevelColour : uint8_t {
    LevelColourRed = 0,
    LevelColourDarkOrange = 2,
};

// Every field is one byte, so no padding arises; response sits at 6 because the two reserved bytes
// fill 4 and 5.
static_assert(sizeof(LiveDisplayData) == 8, "LiveDisplayData layout");
static_assert(offsetof(LiveDisplayData, levelColour) == 0, "LiveDisplayData layout");
static_assert(offsetof(LiveDisplayData, weighting) == 1, "LiveDisplayData layout");
static_assert(offsetof(LiveDisplayData, level) == 2, "LiveDisplayData layout");
static_assert(offsetof(LiveDisplayData, leqValue) == 3, "LiveDisplayData layout");
static_assert(offsetof(LiveDisplayData, response) == 6, "LiveDisplayData layout");
static_assert(sizeof(LiveData) == 48, "LiveData layout");
static_assert(offsetof(LiveData, displays) == 0, "LiveData layout");
static_assert(offsetof(LiveData, vuColour) == 24, "LiveData layout");
static_assert(offsetof(LiveData, vuMinimum) == 25, "LiveData layout");
static_assert(offsetof(LiveData, vuMaximum) == 26, "LiveData layout");
static_assert(offsetof(LiveData, vuValue) == 27, "LiveData layout");
static_assert(offsetof(LiveData, errorCode) == 40, "LiveData layout");
static_assert(offsetof(LiveData, errorFlag) == 41, "LiveData layout");
