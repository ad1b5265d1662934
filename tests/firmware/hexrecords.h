#pragma once

// Intel-HEX records written by hand, and a sparse file built from them
// (shared by the firmware tests and the benchmarks).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

namespace HexTest {

// One record, checksum included.
inline QByteArray Record(uint8_t type, uint16_t address, const QByteArray &data)
{
    QByteArray raw;
    raw.append(char(data.size()));
    raw.append(char(address >> 8));
    raw.append(char(address & 0xFF));
    raw.append(char(type));
    raw.append(data);
    uint8_t sum = 0;
    for (char c : raw)
        sum = uint8_t(sum + uint8_t(c));
    raw.append(char(uint8_t(0x100 - sum)));
    return ':' + raw.toHex().toUpper() + '\n';
}

inline QByteArray DataRecord(uint16_t address, const QByteArray &data) { return Record(0x00, address, data); }
inline QByteArray EndRecord() { return Record(0x01, 0, QByteArray()); }
inline QByteArray LinearRecord(uint16_t upper)
{
    return Record(0x04, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
}

// Data from `address` (low 16 bits; the caller sets the upper part) in records
// of `recordSize` bytes.
inline QByteArray DataRecords(uint16_t address, const QByteArray &data, int recordSize = 16)
{
    QByteArray text;
    for (int i = 0; i < data.size(); i += recordSize)
        text += DataRecord(uint16_t(address + i), data.mid(i, recordSize));
    return text;
}

// A sparse file of at least `fileBytes` bytes: one-byte records from
// 0x08000000 spaced pageSize - 1 apart (just under a page, so each gap is
// filled and the run goes on), with the linear-address records they need
// and an end record; past the top of the address space the walk starts
// again one byte higher. Returns the 1-based line of the first record that
// takes the image past maxImageSize bytes (0 when none does), or -1 when the
// file cannot be written. Written in chunks: the file is never held whole.
inline int WriteSparseFile(const QString &path, qint64 fileBytes, uint32_t pageSize, uint32_t maxImageSize)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    const uint64_t base = 0x08000000;
    const uint64_t step = pageSize - 1;
    QByteArray chunk;
    qint64 written = 0;
    int line = 0;
    int passLine = 0;
    uint32_t upper = 0xFFFFFFFF;
    uint64_t pass = 0; // the address space is walked again one byte higher
    uint64_t first = 0;
    for (uint64_t k = 0; written + chunk.size() < fileBytes; ++k) {
        uint64_t address = base + pass + (k - first) * step;
        if (address > 0xFFFFFFFFull) {
            ++pass;
            first = k;
            address = base + pass;
        }
        if (uint32_t(address >> 16) != upper) {
            upper = uint32_t(address >> 16);
            chunk += LinearRecord(uint16_t(upper));
            ++line;
        }
        chunk += DataRecord(uint16_t(address & 0xFFFF), QByteArray(1, char(k)));
        ++line;
        if (passLine == 0 && k * step + 1 > maxImageSize)
            passLine = line;
        if (chunk.size() > 1 << 16) {
            if (f.write(chunk) != chunk.size())
                return -1;
            written += chunk.size();
            chunk.clear();
        }
    }
    chunk += EndRecord();
    if (f.write(chunk) != chunk.size())
        return -1;
    return passLine;
}

} // namespace HexTest
