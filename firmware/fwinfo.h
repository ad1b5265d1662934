#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class cIntelHex;

// The 40-byte firmware information block at the end of every application
// image, and the block a unit reports for its bootloader, application and
// staged images. All fields little-endian.
struct typeFwInfoData
{
    uint8_t StartupStub[20];  // Thumb-2: load SP, jump to the application's reset handler
    char Identification[2];
    uint16_t BuildDate;       // bits 0-4 day, 5-8 month, 9-15 year - 2000
    uint16_t Version;         // low byte minor, high byte major
    uint8_t Reserved[10];
    uint32_t Checksum;        // image checksum word
};
static_assert(sizeof(typeFwInfoData) == 40, "typeFwInfoData must be 40 bytes");
static_assert(offsetof(typeFwInfoData, StartupStub) == 0, "typeFwInfoData layout");
static_assert(offsetof(typeFwInfoData, Identification) == 20, "typeFwInfoData layout");
static_assert(offsetof(typeFwInfoData, BuildDate) == 22, "typeFwInfoData layout");
static_assert(offsetof(typeFwInfoData, Version) == 24, "typeFwInfoData layout");
static_assert(offsetof(typeFwInfoData, Reserved) == 26, "typeFwInfoData layout");
static_assert(offsetof(typeFwInfoData, Checksum) == 36, "typeFwInfoData layout");

namespace FwInfo {

constexpr uint32_t BlockSize = sizeof(typeFwInfoData);
constexpr uint32_t StubSize = sizeof(typeFwInfoData::StartupStub);
constexpr uint32_t DateOffset = offsetof(typeFwInfoData, BuildDate);
constexpr uint32_t VersionOffset = offsetof(typeFwInfoData, Version);
constexpr uint32_t ChecksumOffset = offsetof(typeFwInfoData, Checksum);

// First generation: the application area is 0xE0000 bytes, the block its last 40.
constexpr uint32_t FirstGenImageSize = 0xE0000;
constexpr uint32_t FirstGenStackPointer = 0x2002FFFC;
constexpr uint32_t FirstGenResetVector = 0x000E0001;
// mkII: the image is moved to end right below the bootloader.
constexpr uint32_t MkIIStackPointer = 0x2000FFFC;

enum class Generation { First, MkII };

// Where the block lies and what the vector table is patched with.
struct ImageLayout
{
    Generation generation = Generation::First;
    uint32_t imageStart = 0;    // S, the application's first flash address
    uint32_t blockAddress = 0;  // first byte of the block
    uint32_t stackPointer = 0;  // word patched at S, and loaded by the stub
    uint32_t resetVector = 0;   // word patched at S+4
};

ImageLayout FirstGenLayout(uint32_t imageStart);
// bootloaderAddress = B: block at B-40, reset vector B-S+1.
ImageLayout MkIILayout(uint32_t imageStart, uint32_t bootloaderAddress);

// The 20 stub bytes: MOVW/MOVT R0 = stackPointer, MOV SP,R0, MOVW/MOVT R0 =
// resetVector, BX R0.
void EncodeJumpStub(uint32_t stackPointer, uint32_t resetVector, uint8_t stub[StubSize]);

// Each returns false when a word it has to write lies outside the image's
// current segment (nothing is written at that place then).
bool WriteJumpStub(cIntelHex &image, const ImageLayout &layout, uint32_t resetVector);
bool PatchVectorTable(cIntelHex &image, const ImageLayout &layout);
// XOR of every word from S up to the block's last word (first generation:
// RangeChecksum; mkII: SegmentChecksum of the moved image), stored in that
// word. checksum is 0 when it cannot be computed.
bool WriteChecksumWord(cIntelHex &image, const ImageLayout &layout, uint32_t &checksum);
// The whole preparation: R = word at S+4, stub, vector table, checksum word.
// Every step is tried; false when any of them could not be done.
bool PrepareImage(cIntelHex &image, const ImageLayout &layout, uint32_t &checksum);

// The block as a version text ("1.05 build at: 08/05/2026"), or
// " invalid length received!" when length is not 40. With logFields the
// identification, version and date are logged as debug lines.
QString ParseFirmwareInfo(const uint8_t *data, uint length, bool logFields = false);

} // namespace FwInfo
