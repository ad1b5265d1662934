#include "firmware/cintelhex.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr uint8_t RecData = 0x00;
constexpr uint8_t RecEndOfFile = 0x01;
constexpr uint8_t RecExtSegment = 0x02;
constexpr uint8_t RecStartSegment = 0x03;
constexpr uint8_t RecExtLinear = 0x04;
constexpr uint8_t RecStartLinear = 0x05;

constexpr uint64_t AddressSpaceEnd = uint64_t(1) << 32;
// Largest segment a QByteArray can hold, with room for its header.
constexpr uint64_t MaxSegmentLength = 0x7FFFF000u;

struct HexTable
{
    int8_t value[256];
    constexpr HexTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = int8_t(10 + i);
            value['a' + i] = int8_t(10 + i);
        }
    }
};
constexpr HexTable Hex;

inline int HexDigit(char c)
{
    return Hex.value[uint8_t(c)];
}

inline uint8_t HexByte(const char *p)
{
    return uint8_t((HexDigit(p[0]) << 4) | HexDigit(p[1]));
}

inline uint32_t LoadU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The longest record: colon, byte count, address, type, 255 data bytes and
// checksum, two digits a byte.
constexpr int MaxRecordChars = 1 + 2 * (1 + 2 + 1 + 255 + 1);

// A line is looked at in its first LineCap characters only (line end
// included); a longer one is no record.
constexpr int LineCap = 4096;
static_assert(LineCap > MaxRecordChars, "every well-formed record is looked at whole");

// Largest block read at a time.
constexpr qint64 MaxBlockSize = 1 << 16;

} // namespace

uint64_t cIntelHex::MaxFileSize(uint32_t maxImageSize)
{
    // The most text a well-formed file can spend on one image byte: a data
    // record of its own (":01AAAA00DD" and checksum, 13 characters, with CR LF
    // 15), each behind an extended linear and an extended segment address
    // record of its own (":02000004XXXX" and checksum with CR LF, 17 each),
    // 49 in all. A well-formed file gives each byte once and gap fills and
    // padding take no text, so an image of at most maxImageSize bytes has at
    // most that many data bytes. 64 characters a byte, and 64 KiB for the
    // start-address and end-of-file records and comment lines, leave room
    // to spare.
    constexpr uint64_t CharsPerByte = 64;
    constexpr uint64_t Overhead = 64 * 1024;
    return uint64_t(maxImageSize) * CharsPerByte + Overhead;
}

cIntelHex::cIntelHex(QObject *parent)
    : QObject(parent)
{
}

cIntelHex::~cIntelHex() = default;

void cIntelHex::Reset()
{
    segments.clear();
    segments.append(HexSegment());
    linearBase = 0;
    segmentBase = 0;
    currentAddress = 0;
    currentSegment = 0;
    pageOffset = 0;
    imageBytes = 0;
    dataSeen = false;
    endSeen = false;
    coverage.clear();
}

bool cIntelHex::Refuse(int lineNo, const QString &reason)
{
    file.close();
    errorLine = lineNo;
    errorString = tr("Line %1: %2").arg(lineNo).arg(reason);
    qDebug("IntelHex-> hex file refused, %s", qUtf8Printable(errorString));
    Reset();
    fileOpened = false;
    return false;
}

bool cIntelHex::OpenHexFile(const QString &fileName, uint32_t pageSize, uint32_t maxImageSize)
{
    Reset();
    this->pageSize = pageSize;
    this->maxImageSize = uint32_t(std::min<uint64_t>(maxImageSize, MaxSegmentLength));
    errorString.clear();
    errorLine = 0;

    if (pageSize == 0) {
        errorString = tr("Invalid page size");
        qDebug("IntelHex-> page size 0");
        fileOpened = false;
        return false;
    }

    file.setFileName(fileName);
    // Read in blocks of its own: QFile's buffer would only add a copy.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qDebug("IntelHex-> Can't open hex file");
        errorString = tr("Can't open hex file");
        fileOpened = false;
        return false;
    }
    // Refused before a byte is read: a file larger than the text of any
    // image the caller can take is no firmware file, and reading it would
    // only cost time.
    const qint64 fileSize = file.size();
    const uint64_t limit = MaxFileSize(this->maxImageSize);
    if (fileSize == 0 || uint64_t(fileSize) > limit) {
        file.close();
        errorString = fileSize == 0 ? tr("The file is empty")
                                    : tr("The file of %1 bytes is larger than the HEX text of any image this "
                                         "unit can take (at most %2 bytes)")
                                          .arg(fileSize)
                                          .arg(limit);
        qDebug("IntelHex-> hex file refused, %s", qUtf8Printable(errorString));
        fileOpened = false;
        return false;
    }

    // Two digits a data byte: the first segment is given room for that many
    // at once instead of growing step by step.
    expectedData = uint32_t(std::min<uint64_t>(uint64_t(fileSize) / 2, this->maxImageSize));

    // Read in large blocks and split into lines in place; memory stays flat
    // whatever the file holds. A line that runs past a block is gathered in
    // `pending`, of which only the first LineCap characters are kept: a
    // longer line cannot be a record.
    const qint64 blockSize = std::min<qint64>(fileSize, MaxBlockSize);
    std::unique_ptr<char[]> block(new char[size_t(blockSize)]);
    char pending[LineCap];
    int pendingLength = 0;
    qint64 pendingRaw = 0;
    bool pendingColon = false;
    int lineNo = 0;
    for (;;) {
        const qint64 got = file.read(block.get(), blockSize);
        if (got <= 0)
            break;
        const char *p = block.get();
        const char *const end = p + got;
        while (p < end) {
            const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
            const char *lineEnd = nl ? nl + 1 : end;
            const qint64 length = lineEnd - p;
            if (pendingRaw == 0 && nl) {
                if (!TakeLine(p, length, length, false, ++lineNo))
                    return false;
            } else {
                const int copied = int(std::min<qint64>(LineCap - pendingLength, length));
                memcpy(pending + pendingLength, p, size_t(copied));
                pendingLength += copied;
                pendingColon = pendingColon || memchr(p + copied, ':', size_t(length - copied)) != nullptr;
                pendingRaw += length;
                if (nl) {
                    if (!TakeLine(pending, pendingLength, pendingRaw, pendingColon, ++lineNo))
                        return false;
                    pendingLength = 0;
                    pendingRaw = 0;
                    pendingColon = false;
                }
            }
            p = lineEnd;
        }
    }
    const bool readFailed = file.error() != QFileDevice::NoError;
    // The last line has no line end.
    if (!readFailed && pendingRaw > 0 && !TakeLine(pending, pendingLength, pendingRaw, pendingColon, ++lineNo))
        return false;
    file.close();
    if (readFailed) {
        qDebug("IntelHex-> Can't read hex file");
        Reset();
        errorString = tr("Can't read hex file");
        fileOpened = false;
        return false;
    }
    if (!endSeen)
        return Refuse(lineNo, tr("the file ends without an end-of-file record"));

    for (HexSegment &segment : segments) {
        segment.pages = uint32_t(segment.data.size()) / pageSize;
        segment.data.squeeze(); // gives back what was reserved and not used
    }
    coverage.clear();
    fileOpened = true;
    return true;
}

bool cIntelHex::TakeLine(const char *head, qint64 headLength, qint64 rawLength, bool colonPastHead, int lineNo)
{
    // A line longer than LineCap passes on its first LineCap characters as
    // they are; as a record they cannot match its byte count.
    int kept = int(std::min<qint64>(rawLength, LineCap));
    if (rawLength <= LineCap) {
        if (kept > 0 && head[kept - 1] == '\n')
            --kept;
        if (kept > 0 && head[kept - 1] == '\r')
            --kept;
    }
    if (kept > 0 && head[0] == ':')
        return ProcessLine(head, kept, lineNo);
    // A record with something in front of its colon would otherwise be
    // skipped as a comment and its bytes silently lost.
    if (colonPastHead || memchr(head, ':', size_t(headLength)) != nullptr)
        return Refuse(lineNo, tr("the record does not start at the beginning of the line"));
    return true;
}

uint32_t cIntelHex::HexField(const char *line, int pos, int chars)
{
    uint32_t value = 0;
    for (int i = 0; i < chars; ++i)
        value = (value << 4) | uint32_t(HexDigit(line[pos + i]));
    return value;
}

bool cIntelHex::ProcessLine(const char *line, int length, int lineNo)
{
    for (int i = 1; i < length; ++i) {
        if (HexDigit(line[i]) < 0)
            return Refuse(lineNo, tr("character %1 is not a hexadecimal digit").arg(i + 1));
    }
    if (length < 11)
        return Refuse(lineNo, tr("the record is too short"));
    const int count = GetByteCount(line);
    if (length != 11 + 2 * count)
        return Refuse(lineNo, tr("the record's length does not match its byte count"));
    // Byte count, address, type, data and checksum, decoded once.
    uint8_t record[5 + 255];
    uint8_t sum = 0;
    for (int i = 0; i < 5 + count; ++i) {
        record[i] = HexByte(line + 1 + 2 * i);
        sum = uint8_t(sum + record[i]);
    }
    if (sum != 0)
        return Refuse(lineNo, tr("checksum error"));

    const uint8_t type = GetRecType(line);
    switch (type) {
    case RecData: {
        // A well-formed file ends with its end-of-file record: data after
        // it are no part of the image.
        if (endSeen)
            return Refuse(lineNo, tr("a data record follows the end-of-file record"));
        // A record without data bytes carries nothing: it neither starts a
        // segment nor moves the address.
        if (count == 0)
            break;
        // Segment base + linear base + offset can pass 4 GiB: no wrap.
        const uint64_t address = uint64_t(segmentBase) + linearBase + GetRecAddress(line);
        if (address >= AddressSpaceEnd)
            return Refuse(lineNo, tr("the address 0x%1 lies past the end of the address space")
                                      .arg(address, 0, 16));
        if (address + uint64_t(count) > AddressSpaceEnd)
            return Refuse(lineNo, tr("the data run past the end of the address space"));
        const char *bytes = reinterpret_cast<const char *>(record + 4);
        if (!CheckOverlap(address, bytes, count))
            return Refuse(lineNo, tr("the data overlap earlier data with different bytes"));
        if (!dataSeen) {
            dataSeen = true;
            currentAddress = address;
            segments.first().start = uint32_t(address);
            segments.first().data.reserve(int(expectedData));
        }
        if (!FillGap(address, lineNo) || !Grow(uint64_t(count), lineNo))
            return false;
        HexSegment &last = segments.last();
        last.data.append(bytes, count);
        last.fileLength = uint32_t(last.data.size());
        imageBytes += uint64_t(count);
        currentAddress += uint64_t(count);
        AddCoverage(address, count);
        break;
    }
    case RecEndOfFile:
        if (count != 0)
            return Refuse(lineNo, tr("the end-of-file record has a wrong byte count"));
        endSeen = true;
        return PadToPage(lineNo);
    case RecStartLinear:
        if (count != 4)
            return Refuse(lineNo, tr("the start-address record has a wrong byte count"));
        return PadToPage(lineNo);
    case RecExtSegment:
        if (count != 2)
            return Refuse(lineNo, tr("the segment-address record has a wrong byte count"));
        segmentBase = uint32_t(GetDataWord(line)) * 16u;
        break;
    case RecExtLinear:
        if (count != 2)
            return Refuse(lineNo, tr("the linear-address record has a wrong byte count"));
        linearBase = uint32_t(GetDataWord(line)) << 16;
        break;
    case RecStartSegment:
        if (count != 4)
            return Refuse(lineNo, tr("the start-address record has a wrong byte count"));
        break;
    default:
        return Refuse(lineNo, tr("unknown record type %1").arg(type, 2, 16, QLatin1Char('0')));
    }
    return true;
}

bool cIntelHex::Grow(uint64_t bytes, int lineNo)
{
    if (imageBytes + bytes <= maxImageSize)
        return true;
    return Refuse(lineNo, tr("the image would grow past %1 bytes, the most this unit can take").arg(maxImageSize));
}

bool cIntelHex::PadToPage(int lineNo)
{
    QByteArray &data = segments.last().data;
    const uint32_t rest = uint32_t(data.size()) % pageSize;
    if (rest == 0)
        return true;
    const uint32_t fill = pageSize - rest;
    if (!Grow(fill, lineNo))
        return false;
    data.append(int(fill), char(0xFF));
    imageBytes += fill;
    currentAddress += fill;
    return true;
}

bool cIntelHex::FillGap(uint64_t address, int lineNo)
{
    const uint64_t c = currentAddress;
    const uint64_t p = pageSize;
    if (address == c)
        return true;
    // Fill up the current page, but not beyond the new record.
    const uint64_t fill = c < address ? std::min(address, (c + p - 1) / p * p) - c : 0;
    const uint64_t filled = c + fill;
    // Less than a page left: the segment continues up to the record.
    // Otherwise (a page or more, or a record below the current address) a
    // new page-aligned segment starts.
    const bool continues = address >= filled && address - filled < p;
    const uint64_t newStart = address - address % p;
    const uint64_t total = continues ? address - c : fill + (address - newStart);
    // Bounded before anything is added: a sparse file must not build a
    // huge image first.
    if (!Grow(total, lineNo))
        return false;
    if (continues) {
        segments.last().data.append(int(total), char(0xFF));
    } else {
        segments.last().data.append(int(fill), char(0xFF));
        HexSegment segment;
        segment.start = uint32_t(newStart);
        segments.append(segment);
        segments.last().data.append(int(address - newStart), char(0xFF));
    }
    imageBytes += total;
    currentAddress = address;
    return true;
}

bool cIntelHex::CheckOverlap(uint64_t address, const char *bytes, int count) const
{
    const uint64_t end = address + uint64_t(count);
    auto it = coverage.upper_bound(address);
    if (it != coverage.begin() && std::prev(it)->second.end > address)
        --it;
    for (; it != coverage.end() && it->first < end; ++it) {
        const HexSegment &segment = segments.at(it->second.segment);
        const uint64_t from = std::max(address, it->first);
        const uint64_t to = std::min(end, it->second.end);
        if (memcmp(bytes + (from - address), segment.data.constData() + (from - segment.start), size_t(to - from)) != 0)
            return false;
    }
    return true;
}

void cIntelHex::AddCoverage(uint64_t address, int count)
{
    // The record's bytes were just appended to the last segment. Only the
    // parts no earlier data cover are added: the rest holds the same bytes.
    const int segment = segments.size() - 1;
    const uint64_t end = address + uint64_t(count);
    uint64_t pos = address;
    auto it = coverage.upper_bound(address);
    if (it != coverage.begin() && std::prev(it)->second.end > address)
        --it;
    while (pos < end) {
        if (it != coverage.end() && it->first <= pos) {
            pos = std::max(pos, it->second.end);
            ++it;
            continue;
        }
        const uint64_t upto = (it != coverage.end() && it->first < end) ? it->first : end;
        // Joined to its neighbours where they lie in the same segment and
        // touch it.
        auto run = it;
        if (run != coverage.begin() && std::prev(run)->second.end == pos && std::prev(run)->second.segment == segment) {
            --run;
            run->second.end = upto;
        } else {
            run = coverage.emplace_hint(it, pos, DataRun{upto, segment});
        }
        auto next = std::next(run);
        if (next != coverage.end() && next->first == upto && next->second.segment == segment) {
            run->second.end = next->second.end;
            coverage.erase(next);
        }
        pos = run->second.end;
        it = std::next(run);
    }
}

uint32_t cIntelHex::GetNextPage(uint32_t &address, const uint8_t *&data, bool nextSegment)
{
    if (segments.isEmpty()) {
        address = 0;
        data = nullptr;
        return 0;
    }
    uint32_t remaining = uint32_t(segments.at(currentSegment).data.size()) - pageOffset;
    if (remaining == 0 && nextSegment && currentSegment < segments.size() - 1) {
        ++currentSegment;
        pageOffset = 0;
        remaining = uint32_t(segments.at(currentSegment).data.size());
    }
    const HexSegment &segment = segments.at(currentSegment);
    address = segment.start + pageOffset;
    data = reinterpret_cast<const uint8_t *>(segment.data.constData()) + pageOffset;
    const uint32_t length = std::min(pageSize, remaining);
    pageOffset += length;
    return length;
}

bool cIntelHex::RelocateInfoBlock(uint32_t endAddress)
{
    constexpr int BlockSize = 40;
    const HexSegment *segment = Current();
    if (!segment || currentSegment != segments.size() - 1 || segment->fileLength < uint32_t(BlockSize)) {
        qDebug("IntelHex-> RelocateInfoBlock: no image to move");
        return false;
    }
    const int fileLength = int(segment->fileLength);
    const int64_t dataEnd = int64_t(segment->start) + fileLength;
    // How far the block moves up; the bytes it leaves become 0xFF. A shift
    // under the block's own length moves it over itself.
    const int64_t shift = int64_t(endAddress) - dataEnd;
    if (shift < 0) {
        qDebug("IntelHex-> RelocateInfoBlock: end address 0x%08x lies inside the image", endAddress);
        return false;
    }
    if (uint64_t(fileLength) + uint64_t(shift) > MaxSegmentLength) {
        qDebug("IntelHex-> RelocateInfoBlock: end address 0x%08x too far from the image", endAddress);
        return false;
    }
    HexSegment &current = segments[currentSegment];
    QByteArray &data = current.data;
    const int before = data.size();
    // The end-of-file padding goes: the block is the end of the file's data.
    data.truncate(fileLength);
    if (shift > 0) {
        const QByteArray block = data.right(BlockSize);
        std::fill(data.end() - BlockSize, data.end(), char(0xFF));
        data.append(int(shift), char(0xFF));
        std::copy(block.cbegin(), block.cend(), data.end() - BlockSize);
    }
    current.fileLength = uint32_t(data.size());
    current.pages = pageSize ? uint32_t(data.size()) / pageSize : 0;
    imageBytes = imageBytes - uint64_t(before) + uint64_t(data.size());
    currentAddress = uint64_t(current.start) + uint64_t(data.size());
    return true;
}

const HexSegment *cIntelHex::Current() const
{
    if (currentSegment < 0 || currentSegment >= segments.size())
        return nullptr;
    return &segments.at(currentSegment);
}

uint32_t cIntelHex::SegmentStart() const
{
    const HexSegment *segment = Current();
    return segment ? segment->start : 0;
}

uint32_t cIntelHex::SegmentLength() const
{
    const HexSegment *segment = Current();
    return segment ? uint32_t(segment->data.size()) : 0;
}

const uint8_t *cIntelHex::SegmentData() const
{
    const HexSegment *segment = Current();
    return segment ? reinterpret_cast<const uint8_t *>(segment->data.constData()) : nullptr;
}

uint32_t cIntelHex::SegmentPages() const
{
    const HexSegment *segment = Current();
    return segment ? segment->pages : 0;
}

uint32_t cIntelHex::SegmentFileLength() const
{
    const HexSegment *segment = Current();
    return segment ? segment->fileLength : 0;
}

uint32_t cIntelHex::SegmentChecksum() const
{
    const HexSegment *segment = Current();
    if (!segment || segment->data.size() <= 4)
        return 0;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(segment->data.constData());
    const int words = (segment->data.size() - 1) / 4;
    uint32_t checksum = 0;
    for (int i = 0; i < words; ++i)
        checksum ^= LoadU32(p + 4 * i);
    return checksum;
}

bool cIntelHex::RangeChecksum(uint32_t from, uint32_t to, uint32_t &checksum) const
{
    const HexSegment *segment = Current();
    if (!segment)
        return false;
    const int64_t length = segment->data.size();
    const int64_t f = int64_t(from) - segment->start;
    const int64_t t = int64_t(to) - segment->start;
    if (f < 0 || t < 0 || f > length || t > length || f >= t)
        return false;
    // The last word begins below `to`; it must still lie inside the data.
    const int64_t lastWord = f + (t - f - 1) / 4 * 4;
    if (lastWord + 4 > length)
        return false;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(segment->data.constData());
    uint32_t value = 0;
    for (int64_t offset = f; offset < t; offset += 4)
        value ^= LoadU32(p + offset);
    checksum = value;
    return true;
}

bool cIntelHex::Inside(uint32_t address, uint32_t size, int &offset) const
{
    const HexSegment *segment = Current();
    if (!segment || address < segment->start)
        return false;
    const uint64_t off = uint64_t(address) - segment->start;
    if (off + size > uint64_t(segment->data.size()))
        return false;
    offset = int(off);
    return true;
}

bool cIntelHex::ReadU16(uint32_t address, uint16_t &value) const
{
    int offset = 0;
    if (!Inside(address, 2, offset))
        return false;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(segments.at(currentSegment).data.constData()) + offset;
    value = uint16_t(p[0] | (p[1] << 8));
    return true;
}

bool cIntelHex::ReadU32(uint32_t address, uint32_t &value) const
{
    int offset = 0;
    if (!Inside(address, 4, offset))
        return false;
    value = LoadU32(reinterpret_cast<const uint8_t *>(segments.at(currentSegment).data.constData()) + offset);
    return true;
}

bool cIntelHex::WriteU16(uint32_t address, uint16_t value)
{
    int offset = 0;
    if (!Inside(address, 2, offset))
        return false;
    QByteArray &data = segments[currentSegment].data;
    data[offset] = char(value & 0xFF);
    data[offset + 1] = char(value >> 8);
    return true;
}

bool cIntelHex::WriteU32(uint32_t address, uint32_t value)
{
    int offset = 0;
    if (!Inside(address, 4, offset))
        return false;
    QByteArray &data = segments[currentSegment].data;
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char((value >> (8 * i)) & 0xFF);
    return true;
}
