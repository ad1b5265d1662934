/*
 * Keeps a whole flash image in memory, 0xFF where erased, and answers one report at a time through
 * handleReport(). A write command puts the object into a data phase in which the next reports are
 * taken as page bytes until the announced length is consumed; only then is the write answered.
 * Every report, erase and written page is logged for tests to inspect, and the error bytes,
 * checksum override and withheld counts change the replies without changing the flash model.
 */
#include "tools/emulator/firstgenbootloader.h"

#include <QtEndian>

#include <cstring>

namespace emu {

namespace {

// Both helpers store little-endian.
void put16(QByteArray &b, int off, uint16_t v)
{
    b[off] = char(v & 0xFF);
    b[off + 1] = char(v >> 8);
}

void put32(QByteArray &b, int off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = char((v >> (8 * i)) & 0xFF);
}

struct SectorRange
{
    uint32_t start;
    uint32_t size;
};

// Twelve contiguous ranges covering the whole flash, 0 to 0x100000; the index is the sector code
// divided by 8.
const SectorRange Sectors[12] = {
    {0x00000, 0x4000},  {0x04000, 0x4000},  {0x08000, 0x4000},  {0x0C000, 0x4000},
    {0x10000, 0x10000}, {0x20000, 0x20000}, {0x40000, 0x20000}, {0x60000, 0x20000},
    {0x80000, 0x20000}, {0xA0000, 0x20000}, {0xC0000, 0x20000}, {0xE0000, 0x20000},
};

} // namespace

FirstGenBootloader::FirstGenBootloader(QObject *parent)
    : QObject(parent)
    , m_flash(FlashSize, char(0xFF))
{
    // An installed application: some code, its information block (version
    // 1.03, built 14 March 2025) and the checksum word that makes the XOR of
    // the application area 0.
    for (int i = 0; i < 0x3000; ++i)
        m_flash[i] = char((i * 13 + 5) & 0xFF);
    QByteArray block(40, '\0');
    block[20] = 'O';
    block[21] = 'R';
    put16(block, 22, uint16_t(14 | (3 << 5) | (25 << 9)));
    block[24] = char(3);
    block[25] = char(1);
    // Only 36 of the block's 40 bytes are copied: its last four bytes sit at ApplicationSize - 4,
    // where the checksum word goes next.
    std::memcpy(m_flash.data() + InfoBlockOffset, block.constData(), 36);
    put32(m_flash, ApplicationSize - 4, flashChecksum());

    m_bootInfo = QByteArray(40, '\0');
    m_bootInfo[20] = 'B';
    m_bootInfo[21] = 'L';
    put16(m_bootInfo, 22, uint16_t(2 | (6 << 5) | (21 << 9)));
    m_bootInfo[24] = char(7);
    m_bootInfo[25] = char(2);
}

FirstGenBootloader::~FirstGenBootloader() = default;

// Example: command(Write, 0x08004000, 100) gives 02 F6 11 08, then 00 40 00 08 and 64 00 00 00,
// then zeros up to 64 bytes.
QByteArray FirstGenBootloader::command(uint8_t cmd, uint32_t arg1, uint32_t arg2)
{
    QByteArray r(ReportSize, '\0');
    r[0] = char(0x02);
    r[1] = char(cmd);
    r[2] = char(0x11);
    r[3] = char(0x08);
    put32(r, 4, arg1);
    put32(r, 8, arg2);
    return r;
}

// 16 gives sector 2; 12 (not a multiple of 8) and 96 (index 12) give -1.
int FirstGenBootloader::sectorOfCode(int code)
{
    if (code < 0 || code % 8 != 0 || code / 8 >= 12)
        return -1;
    return code / 8;
}

QByteArray FirstGenBootloader::reply(uint8_t cmd, const QByteArray &payload) const
{
    QByteArray r(ReportSize, '\0');
    r[0] = char(0x02);
    r[1] = char(cmd);
    r[2] = char(0x11);
    r[3] = char(payload.size());
    // At most 60 payload bytes fit after the 4-byte header; the rest of the report stays zero.
    std::memcpy(r.data() + 4, payload.constData(), size_t(qMin(payload.size(), ReportSize - 4)));
    return r;
}

QVector<QByteArray> FirstGenBootloader::handleReport(const QByteArray &report)
{
    // A 65-byte report loses its first byte; anything else is cut or zero-padded to 64 bytes.
    const QByteArray data = (report.size() == ReportSize + 1 ? report.mid(1) : report)
                                .left(ReportSize)
                                .leftJustified(ReportSize, '\0');
    m_received.append(data);

    QVector<QByteArray> replies;
    uint8_t cmd = 0;
    // While data is expected, every report is page data whatever its first byte.
    if (m_writeRemaining > 0) {
        // A data report of the page being written. Flash bits only go from
        // 1 to 0: writing over unerased bytes leaves errors.
        cmd = Write;
        // For a 100-byte page the first report supplies 64 bytes and the second 36, the rest of it
        // ignored; the reply follows the second.
        const uint32_t n = qMin<uint32_t>(m_writeRemaining, ReportSize);
        for (uint32_t i = 0; i < n; ++i) {
            // The position advances by the bytes already taken, so consecutive reports fill the
            // page in order.
            const uint32_t at = m_writeOffset + (m_writeLength - m_writeRemaining) + i;
            if (at >= uint32_t(FlashSize)) {
                ++m_writeErrors;
                continue;
            }
            const uint8_t result = uint8_t(m_flash[int(at)]) & uint8_t(data[int(i)]);
            m_flash[int(at)] = char(result);
            if (result != uint8_t(data[int(i)]))
                ++m_writeErrors;
        }
        m_writeRemaining -= n;
        if (m_writeRemaining > 0)
            return {};
        m_written.append({m_writeOffset, m_writeLength});
        // An error byte set for Write replaces the count; otherwise the count is capped at 255 to
        // fit one byte.
        const int errors = m_errorBytes.contains(Write) ? m_errorBytes.value(Write) : qMin(m_writeErrors, 255);
        replies.append(reply(Write, QByteArray(1, char(errors))));
    } else {
        if (uint8_t(data[0]) != 0x02)
            return {}; // not a command report
        cmd = uint8_t(data[1]);
        const uint32_t arg1 = qFromLittleEndian<quint32>(data.constData() + 4);
        const uint32_t arg2 = qFromLittleEndian<quint32>(data.constData() + 8);
        switch (cmd) {
        case Sync:
        case State:
            replies.append(reply(cmd, {}));
            break;
        case InfoBoot:
            replies.append(reply(cmd, m_bootInfo));
            break;
        case InfoApp:
            replies.append(reply(cmd, appInfo()));
            break;
        case Checksum: {
            QByteArray v(4, '\0');
            put32(v, 0, m_checksumOverride ? m_checksumValue : flashChecksum());
            replies.append(reply(cmd, v));
            break;
        }
        case Erase: {
            // The second argument is the sector code; an unknown code erases and records nothing
            // and answers 1.
            const int sector = sectorOfCode(int(arg2));
            uint8_t errors = 1;
            if (sector >= 0) {
                std::memset(m_flash.data() + Sectors[sector].start, 0xFF, Sectors[sector].size);
                m_erased.append(int(arg2));
                errors = 0;
            }
            // The override applies to known and unknown codes alike.
            if (m_errorBytes.contains(Erase))
                errors = m_errorBytes.value(Erase);
            replies.append(reply(cmd, QByteArray(1, char(errors))));
            break;
        }
        case Write:
            // Only the low 20 bits are kept, so 0x08004000 becomes offset 0x4000.
            m_writeOffset = arg1 & 0xFFFFF;
            m_writeLength = arg2;
            m_writeRemaining = arg2;
            m_writeErrors = 0;
            // A zero-length write has no data phase and is answered at once with 0 errors; any
            // other length is answered after its data.
            if (arg2 == 0) {
                m_written.append({m_writeOffset, 0});
                replies.append(reply(cmd, QByteArray(1, '\0')));
            }
            break;
        case Run:
            m_runRequested = true;
            emit applicationStarted();
            break;
        default:
            break; // unknown codes are not answered
        }
    }

    // Only replies are withheld: a write command (answered after its data)
    // or cmdRUN does not use up the count.
    auto w = m_withheld.find(cmd);
    // A negative count withholds every reply of that code; a positive one is used up, one per
    // reply set.
    if (!replies.isEmpty() && w != m_withheld.end() && w.value() != 0) {
        if (w.value() > 0)
            --w.value();
        return {};
    }
    return replies;
}

const QVector<QByteArray> &FirstGenBootloader::received() const { return m_received; }
const QVector<int> &FirstGenBootloader::erasedSectors() const { return m_erased; }
const QVector<QPair<uint32_t, uint32_t>> &FirstGenBootloader::writtenPages() const { return m_written; }
bool FirstGenBootloader::applicationStartRequested() const { return m_runRequested; }

QByteArray FirstGenBootloader::flash() const { return m_flash; }

void FirstGenBootloader::setFlash(const QByteArray &bytes)
{
    // Longer input is cut and shorter input is padded with the erased value 0xFF.
    m_flash = bytes.left(FlashSize).leftJustified(FlashSize, char(0xFF));
}

QByteArray FirstGenBootloader::bootInfo() const { return m_bootInfo; }
void FirstGenBootloader::setBootInfo(const QByteArray &fortyBytes) { m_bootInfo = fortyBytes; }
// The 40 bytes end at ApplicationSize, so the checksum word is their last four.
QByteArray FirstGenBootloader::appInfo() const { return m_flash.mid(InfoBlockOffset, 40); }

uint32_t FirstGenBootloader::flashChecksum() const
{
    uint32_t x = 0;
    // 0x37FFF little-endian words, from offset 0 up to the checksum word, which is left out.
    for (int off = 0; off < ApplicationSize - 4; off += 4)
        x ^= qFromLittleEndian<quint32>(m_flash.constData() + off);
    return x;
}

void FirstGenBootloader::setErrorByte(uint8_t cmd, uint8_t errors) { m_errorBytes[cmd] = errors; }

void FirstGenBootloader::setChecksumReply(uint32_t value)
{
    m_checksumOverride = true;
    m_checksumValue = value;
}

void FirstGenBootloader::clearChecksumReply() { m_checksumOverride = false; }

void FirstGenBootloader::withholdReplies(uint8_t cmd, int count)
{
    // 0 stops withholding; the default -1 withholds every later reply of that code.
    if (count == 0)
        m_withheld.remove(cmd);
    else
        m_withheld[cmd] = count;
}

} // namespace emu
