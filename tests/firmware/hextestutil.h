#pragma once

// Helpers shared by the firmware tests: random images, the binutils and
// srecord converters, and single Intel-HEX records.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QtTest>

#include "tests/firmware/hexrecords.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace HexTest {

inline QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a converter; an empty result names what went wrong (a missing tool is
// a failure, not a reason to skip).
inline QString RunTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return program + QStringLiteral(" did not start (installed by tools/setup.sh): ") + process.errorString();
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

#define HEXTEST_TOOL(program, args)                                                                \
    do {                                                                                           \
        const QString toolError = HexTest::RunTool(program, args);                                 \
        QVERIFY2(toolError.isEmpty(), qPrintable(toolError));                                      \
    } while (0)

inline QString Hex(uint32_t value) { return QStringLiteral("0x") + QString::number(value, 16); }

inline uint32_t LoadU32(const QByteArray &bytes, int offset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + offset;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t XorOfWords(const QByteArray &bytes)
{
    uint32_t x = 0;
    for (int i = 0; i + 4 <= bytes.size(); i += 4)
        x ^= LoadU32(bytes, i);
    return x;
}

// Variants of a HEX text with zero-length data records (type 00, no bytes),
// which carry nothing: read, they must give the image of the text itself.
// The text is one run of `length` data bytes from `start` in 16-byte
// records with type 04 addressing (as objcopy writes it).
struct ZeroLengthVariant
{
    QString name;
    QByteArray text;
};

namespace ZeroLength {

struct Lines
{
    QList<QByteArray> lines; // without line ends

    explicit Lines(const QByteArray &text)
    {
        lines = QByteArray(text).replace('\r', "").split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }

    static int Field(const QByteArray &line, int pos, int chars) { return line.mid(pos, chars).toInt(nullptr, 16); }

    // Linear base in effect before line `index`.
    uint32_t BaseBefore(int index) const
    {
        uint32_t base = 0;
        for (int i = 0; i < index && i < lines.size(); ++i) {
            if (Field(lines.at(i), 7, 2) == 0x04)
                base = uint32_t(Field(lines.at(i), 9, 4)) << 16;
        }
        return base;
    }

    // Index of the line after the data record holding `address` (-1: none).
    int After(uint32_t address) const
    {
        uint32_t base = 0;
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const int type = Field(line, 7, 2);
            if (type == 0x04)
                base = uint32_t(Field(line, 9, 4)) << 16;
            const uint32_t from = base + uint32_t(Field(line, 3, 4));
            if (type == 0x00 && address >= from && address < from + uint32_t(Field(line, 1, 2)))
                return i + 1;
        }
        return -1;
    }

    // Index of the first or the last data record with data (-1: none).
    int IndexOfData(bool first) const
    {
        int found = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (Field(lines.at(i), 7, 2) == 0x00 && Field(lines.at(i), 1, 2) > 0) {
                found = i;
                if (first)
                    break;
            }
        }
        return found;
    }

    // A zero-length record for `address` before line `index`, behind the
    // linear-address records that reach it and restore the base.
    void Insert(int index, uint32_t address)
    {
        const uint32_t base = BaseBefore(index);
        QList<QByteArray> records;
        const bool reach = (address & 0xFFFF0000u) != base;
        if (reach)
            records << LinearRecord(uint16_t(address >> 16)).trimmed();
        records << DataRecord(uint16_t(address & 0xFFFF), QByteArray()).trimmed();
        if (reach)
            records << LinearRecord(uint16_t(base >> 16)).trimmed();
        for (int i = records.size() - 1; i >= 0; --i)
            lines.insert(index, records.at(i));
    }

    QByteArray Text() const { return lines.join('\n') + '\n'; }
};

} // namespace ZeroLength

inline QList<ZeroLengthVariant> ZeroLengthVariants(const QByteArray &text, uint32_t start, uint32_t length)
{
    using ZeroLength::Lines;
    const Lines plain(text);
    const int first = plain.IndexOfData(true);
    const int last = plain.IndexOfData(false) + 1;
    const uint32_t end = start + length;
    struct Place
    {
        const char *name;
        int before;
        uint32_t address;
    };
    const Place places[] = {
        {"16 bytes past the end of the data", last, end + 16},
        {"0x3A1 bytes before the data", first, start - 0x3A1},
        {"at address 0 before the extended-address record", 0, 0},
        {"between two data records, 0x700 bytes ahead", plain.After(start + 0x100), start + 0x810},
        {"between two data records, at an earlier address", plain.After(start + 0x200), start + 0x100},
        {"where a second segment would start, past the data", last, end + 0x10000},
        {"where a second segment would start, between two data records", plain.After(start + 0x1000),
         start + 0x00100020},
    };
    QList<ZeroLengthVariant> variants;
    for (const Place &place : places) {
        Lines one = plain;
        one.Insert(place.before, place.address);
        variants.append({QString::fromLatin1(place.name), one.Text()});
    }
    // Inserted from the back, so every place keeps its meaning.
    QList<Place> sorted(std::begin(places), std::end(places));
    std::stable_sort(sorted.begin(), sorted.end(), [](const Place &a, const Place &b) { return a.before > b.before; });
    Lines all = plain;
    for (const Place &place : sorted)
        all.Insert(place.before, place.address);
    variants.append({QStringLiteral("all of them"), all.Text()});

    // An address past 4 GiB (linear base 0xFFFF0000 + segment base 0xF0000):
    // a zero-length record stores nothing there.
    Lines high = plain;
    const QList<QByteArray> records{LinearRecord(0xFFFF).trimmed(), Record(0x02, 0, QByteArray::fromHex("F000")).trimmed(),
                                    DataRecord(0xFFFF, QByteArray()).trimmed(),
                                    Record(0x02, 0, QByteArray::fromHex("0000")).trimmed(),
                                    LinearRecord(uint16_t(high.BaseBefore(last) >> 16)).trimmed()};
    for (int i = records.size() - 1; i >= 0; --i)
        high.lines.insert(last, records.at(i));
    variants.append({QStringLiteral("past the end of the address space"), high.Text()});
    return variants;
}

} // namespace HexTest
