/*
 * Writes and reads the settings file byte by byte. build lays out the magic byte, the structure
 * version and each record behind its version byte. parse runs the checks in file order and stops
 * at the first failure. The records passed to build should already carry their CRCs, which
 * withCrcs supplies by copying each record and setting its last byte.
 */
#include "controller/settingsfile.h"

#include <cstring>

namespace {

template <typename T>
T withCrc(const T &record)
{
    T copy = record;
    // The CRC goes into the record's last byte, the same byte that parse compares with the CRC it
    // computes.
    RecordBytes(copy)[sizeof(T) - 1] = RecordCrc(copy);
    return copy;
}

template <typename T>
void append(QByteArray &out, uint8_t version, const T &record)
{
    out.append(char(version));
    out.append(reinterpret_cast<const char *>(RecordBytes(record)), int(sizeof(T)));
}

// Checks one block behind its version byte; true when both match.
template <typename T>
bool checkBlock(const QByteArray &bytes, int versionOffset, uint8_t version, T &record,
                SettingsFile::Parsed &parsed, SettingsFile::Check versionFault, SettingsFile::Check crcFault)
{
    // A wrong version stops the check before any CRC is computed, so computedCrcs then has no
    // entry for this block.
    if (uint8_t(bytes.at(versionOffset)) != version) {
        parsed.check = versionFault;
        return false;
    }
    // Each block starts right after its version byte. For example, the parameter record starts at
    // offset 3 and runs 360 bytes, up to the information version byte at 363.
    std::memcpy(&record, bytes.constData() + versionOffset + 1, sizeof(T));
    const uint8_t crc = RecordCrc(record);
    parsed.computedCrcs.append(crc);
    const uint8_t stored = RecordBytes(record)[sizeof(T) - 1];
    if (crc != stored) {
        parsed.check = crcFault;
        parsed.fileCrc = stored;
        return false;
    }
    return true;
}

} // namespace

SettingsFile::Records SettingsFile::withCrcs(const typeParamData &param, const typeInfoData &info,
                                             const typeNetconfData &net)
{
    return Records{withCrc(param), withCrc(info), withCrc(net)};
}

QByteArray SettingsFile::build(const Records &records)
{
    QByteArray out;
    out.reserve(Size);
    out.append(char(Magic));
    out.append(char(StructureVersion));
    append(out, ParamVersion, records.param);
    append(out, InfoVersion, records.info);
    append(out, NetVersion, records.net);
    Q_ASSERT(out.size() == Size);
    return out;
}

SettingsFile::Parsed SettingsFile::parse(const QByteArray &bytes)
{
    Parsed parsed;
    if (bytes.size() != Size) {
        parsed.check = Check::Size;
        return parsed;
    }
    if (uint8_t(bytes.at(MagicOffset)) != Magic) {
        parsed.check = Check::Magic;
        return parsed;
    }
    // An older structure version is read like the current one.
    if (uint8_t(bytes.at(StructureVersionOffset)) > StructureVersion) {
        parsed.check = Check::Newer;
        return parsed;
    }
    Records r = {};
    // The || chain stops at the first failing block, so later blocks are neither copied nor added
    // to computedCrcs.
    if (!checkBlock(bytes, ParamVersionOffset, ParamVersion, r.param, parsed, Check::ParamVersion, Check::ParamCrc)
        || !checkBlock(bytes, InfoVersionOffset, InfoVersion, r.info, parsed, Check::InfoVersion, Check::InfoCrc)
        || !checkBlock(bytes, NetVersionOffset, NetVersion, r.net, parsed, Check::NetVersion, Check::NetCrc))
        return parsed;
    parsed.check = Check::Ok;
    parsed.records = r;
    return parsed;
}
