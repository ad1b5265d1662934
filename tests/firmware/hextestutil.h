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

#include <cstdint>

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

} // namespace HexTest
