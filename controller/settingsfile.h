#pragma once

#include "controller/unitrecords.h"

#include <QByteArray>
#include <QVector>

#include <cstddef>
#include <cstdint>

// The settings file (*.s89): a magic byte, a structure version and the
// three unit records, each behind its own version byte and ending in its
// own CRC-8. Exactly 629 bytes, no other header or trailer.
class SettingsFile
{
public:
    static constexpr int Size = 629;
    static constexpr uint8_t Magic = 0x55;
    static constexpr uint8_t StructureVersion = 18;
    static constexpr uint8_t ParamVersion = 8;
    static constexpr uint8_t InfoVersion = 3;
    static constexpr uint8_t NetVersion = 2;

    static constexpr int MagicOffset = 0;
    static constexpr int StructureVersionOffset = 1;
    static constexpr int ParamVersionOffset = 2;
    static constexpr int ParamOffset = 3;
    static constexpr int InfoVersionOffset = ParamOffset + int(sizeof(typeParamData));
    static constexpr int InfoOffset = InfoVersionOffset + 1;
    static constexpr int NetVersionOffset = InfoOffset + int(sizeof(typeInfoData));
    static constexpr int NetOffset = NetVersionOffset + 1;

    // The three records with the CRC of each in its last byte.
    struct Records
    {
        typeParamData param;
        typeInfoData info;
        typeNetconfData net;
    };

    // Copies of the records with their CRCs set, and the file's bytes.
    static Records withCrcs(const typeParamData &param, const typeInfoData &info, const typeNetconfData &net);
    static QByteArray build(const Records &records);

    // Result of reading a file, the first failing check.
    enum class Check {
        Ok,
        Size,         // not exactly Size bytes
        Magic,        // first byte not Magic
        Newer,        // structure version above StructureVersion
        ParamVersion,
        ParamCrc,
        InfoVersion,
        InfoCrc,
        NetVersion,
        NetCrc,
    };

    struct Parsed
    {
        Check check = Check::Size;
        // The CRCs computed for the blocks that were checked, in file order,
        // and the CRC byte the file holds for the block that failed.
        QVector<uint8_t> computedCrcs;
        uint8_t fileCrc = 0;
        // Valid only when check is Ok.
        Records records = {};
    };

    // Checks every part of the file before anything is taken from it.
    static Parsed parse(const QByteArray &bytes);
};

static_assert(SettingsFile::InfoVersionOffset == 363, "settings file layout");
static_assert(SettingsFile::InfoOffset == 364, "settings file layout");
static_assert(SettingsFile::NetVersionOffset == 516, "settings file layout");
static_assert(SettingsFile::NetOffset == 517, "settings file layout");
static_assert(SettingsFile::NetOffset + int(sizeof(typeNetconfData)) == SettingsFile::Size, "settings file layout");
