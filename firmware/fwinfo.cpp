/*
 * Builds and reads the 40-byte firmware information block described in fwinfo.h. Layout helpers
 * work out where the block lies in a cIntelHex image and what words the vector table gets.
 * PrepareImage then writes, in order, the Thumb-2 jump stub, the patched vector table and the
 * checksum word. The block sits at the image's end, right below the bootloader for mkII.
 * ParseFirmwareInfo turns a block received from a unit into its version and build-date text. Every
 * writer goes through cIntelHex's bounded word writes, so a word outside the current segment is
 * reported rather than written.
 */
#include "firmware/fwinfo.h"

#include "firmware/cintelhex.h"

#include <QDebug>

namespace FwInfo {

namespace {

// Thumb-2 MOVW (T3) / MOVT (T1) with R0 as destination, as the two halfwords
// packed into one little-endian word (first halfword in the low half).
uint32_t MoveImmediateR0(uint16_t firstHalfword, uint16_t imm16)
{
    // The 16-bit immediate is split into the imm4:i:imm3:imm8 fields of the encoding. For example,
    // 0xFFFC gives imm4 0xF, i 1, imm3 7 and imm8 0xFC, so the first halfword is 0xF64F, the
    // second 0x70FC, and the word is 0x70FCF64F.
    const uint32_t imm4 = (imm16 >> 12) & 0xF;
    const uint32_t i = (imm16 >> 11) & 0x1;
    const uint32_t imm3 = (imm16 >> 8) & 0x7;
    const uint32_t imm8 = imm16 & 0xFF;
    const uint32_t first = firstHalfword | (i << 10) | imm4;
    const uint32_t second = (imm3 << 12) | imm8;
    return first | (second << 16);
}

uint32_t Movw(uint16_t imm16) { return MoveImmediateR0(0xF240, imm16); }
uint32_t Movt(uint16_t imm16) { return MoveImmediateR0(0xF2C0, imm16); }

constexpr uint16_t MovSpR0 = 0x4685;
constexpr uint16_t BxR0 = 0x4700;

// Byte by byte, so the stub comes out little-endian whatever the host's byte order and whatever
// the alignment of p.
void Store32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void Store16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

ImageLayout FirstGenLayout(uint32_t imageStart)
{
    ImageLayout layout;
    layout.generation = Generation::First;
    layout.imageStart = imageStart;
    // With S = 0 the block starts at 0xDFFD8, the last 40 bytes of the 0xE0000-byte application
    // area.
    layout.blockAddress = imageStart + FirstGenImageSize - BlockSize;
    layout.stackPointer = FirstGenStackPointer;
    layout.resetVector = FirstGenResetVector;
    return layout;
}

ImageLayout MkIILayout(uint32_t imageStart, uint32_t bootloaderAddress)
{
    ImageLayout layout;
    layout.generation = Generation::MkII;
    layout.imageStart = imageStart;
    layout.blockAddress = bootloaderAddress - BlockSize;
    layout.stackPointer = MkIIStackPointer;
    // The low bit set keeps a BX to this address in Thumb state; for example, S = 0x4000 and B =
    // 0x40000 give 0x3C001, with the block at 0x3FFD8.
    layout.resetVector = bootloaderAddress - imageStart + 1;
    return layout;
}

void EncodeJumpStub(uint32_t stackPointer, uint32_t resetVector, uint8_t stub[StubSize])
{
    Store32(stub + 0, Movw(uint16_t(stackPointer)));
    Store32(stub + 4, Movt(uint16_t(stackPointer >> 16)));
    Store16(stub + 8, MovSpR0);
    Store32(stub + 10, Movw(uint16_t(resetVector)));
    Store32(stub + 14, Movt(uint16_t(resetVector >> 16)));
    Store16(stub + 18, BxR0);
}

bool WriteJumpStub(cIntelHex &image, const ImageLayout &layout, uint32_t resetVector)
{
    const uint32_t b = layout.blockAddress;
    // Each later write is placed before "&& ok" so it is still tried after an earlier one failed;
    // the stub is 20 bytes, matching StubSize.
    bool ok = image.WriteU32(b + 0, Movw(uint16_t(layout.stackPointer)));
    ok = image.WriteU32(b + 4, Movt(uint16_t(layout.stackPointer >> 16))) && ok;
    ok = image.WriteU16(b + 8, MovSpR0) && ok;
    ok = image.WriteU32(b + 10, Movw(uint16_t(resetVector))) && ok;
    ok = image.WriteU32(b + 14, Movt(uint16_t(resetVector >> 16))) && ok;
    ok = image.WriteU16(b + 18, BxR0) && ok;
    return ok;
}

bool PatchVectorTable(cIntelHex &image, const ImageLayout &layout)
{
    bool ok = image.WriteU32(layout.imageStart, layout.stackPointer);
    ok = image.WriteU32(layout.imageStart + 4, layout.resetVector) && ok;
    return ok;
}

bool WriteChecksumWord(cIntelHex &image, const ImageLayout &layout, uint32_t &checksum)
{
    const uint32_t checksumAddress = layout.blockAddress + ChecksumOffset;
    checksum = 0;
    bool ok = true;
    if (layout.generation == Generation::First) {
        // When the range cannot be summed, checksum is forced back to 0 so the word written below
        // is 0, not a partial sum.
        ok = image.RangeChecksum(layout.imageStart, checksumAddress, checksum);
        if (!ok)
            checksum = 0;
    } else {
        // SegmentChecksum covers every word but the last: only right when the
        // image ends with the block.
        ok = image.SegmentStart() == layout.imageStart
             && uint64_t(image.SegmentStart()) + image.SegmentLength() == uint64_t(checksumAddress) + 4;
        // For example, a segment starting at S = 0x4000 with length 0x3C000 ends at 0x40000, which
        // is the checksum word 0x3FFFC plus 4; the sums are 64-bit so an image ending at 4 GiB
        // does not wrap to 0. The word is written even when the check fails.
        checksum = ok ? image.SegmentChecksum() : 0;
    }
    return image.WriteU32(checksumAddress, checksum) && ok;
}

bool PrepareImage(cIntelHex &image, const ImageLayout &layout, uint32_t &checksum)
{
    uint32_t resetVector = 0;
    // The original reset vector has to be read before PatchVectorTable overwrites S+4, since the
    // stub jumps to it; if the read fails, the stub is built with 0 and the result is false.
    bool ok = image.ReadU32(layout.imageStart + 4, resetVector);
    ok = WriteJumpStub(image, layout, resetVector) && ok;
    ok = PatchVectorTable(image, layout) && ok;
    ok = WriteChecksumWord(image, layout, checksum) && ok;
    return ok;
}

QString ParseFirmwareInfo(const uint8_t *data, uint length, bool logFields)
{
    // The length is checked before the null pointer; both give the same text.
    if (length != BlockSize || !data)
        return QStringLiteral(" invalid length received!");
    const QString id = QString::fromLatin1(reinterpret_cast<const char *>(data + 20), 2);
    const uint16_t version = uint16_t(data[VersionOffset] | (data[VersionOffset + 1] << 8));
    const uint16_t date = uint16_t(data[DateOffset] | (data[DateOffset + 1] << 8));
    // For example, version 0x0105 gives "1.05"; the minor is padded to two digits, so 0x010A gives
    // "1.10".
    const QString versionText =
        QStringLiteral("%1.%2").arg(version >> 8).arg(version & 0xFF, 2, 10, QLatin1Char('0'));
    // Day (bits 0-4), month (bits 5-8) and year (2000 plus bits 9-15) come out as two-digit
    // day/month and then the four-digit year.
    const QString dateText = QStringLiteral("%1/%2/%3")
                                 .arg(date & 0x1F, 2, 10, QLatin1Char('0'))
                                 .arg((date >> 5) & 0x0F, 2, 10, QLatin1Char('0'))
                                 .arg(2000 + (date >> 9));
    if (logFields) {
        qDebug(" ID           : %s", qUtf8Printable(id));
        qDebug(" Build state  : %s", qUtf8Printable(versionText));
        qDebug(" Build date   : %s", qUtf8Printable(dateText));
    }
    return versionText + QStringLiteral(" build at: ") + dateText;
}

} // namespace FwInfo
