#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

// One contiguous run of a firmware image: the bytes from `start` onward,
// gaps filled with 0xFF, `pages` whole pages of the reader's page size.
struct HexSegment
{
    uint32_t start = 0;
    uint32_t pages = 0;
    QByteArray data;
    // Bytes from `start` up to the file's last data byte in this run; what
    // follows is end-of-file padding.
    uint32_t fileLength = 0;
};

// Reads an Intel-HEX file into a page-padded memory image and serves it page by
// page. A file that cannot be read exactly (bad checksum or digit, wrong record
// length, unknown record type, data overlapping earlier data with other bytes,
// no end-of-file record, an address past 4 GiB, an image larger than the
// updater can take) is refused as a whole: the image is left empty and
// ErrorString() names the line. A data record without bytes is checked like
// any other and adds nothing: no segment, no length, no address.
class cIntelHex : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool FileOpened READ FileOpened WRITE setFileOpened)

public:
    explicit cIntelHex(QObject *parent = nullptr);
    ~cIntelHex() override;

    // Largest image when the caller names none: the unit's whole
    // microcontroller flash.
    static constexpr uint32_t DefaultMaxImageSize = 0x100000;

    // Largest file that can hold an image of maxImageSize bytes as Intel-HEX
    // text; a larger file is refused before it is read.
    static uint64_t MaxFileSize(uint32_t maxImageSize);

    // Reads the whole file. An empty file, or one larger than
    // MaxFileSize(maxImageSize), is refused before it is read. The image (all
    // segments, gap fills and padding included) may grow to maxImageSize
    // bytes; the line that would take it further is refused before anything
    // is added.
    bool OpenHexFile(const QString &fileName, uint32_t pageSize, uint32_t maxImageSize = DefaultMaxImageSize);

    // Next chunk of at most one page; 0 when nothing is left (or at the end of
    // the current segment when nextSegment is false).
    uint32_t GetNextPage(uint32_t &address, const uint8_t *&data, bool nextSegment);

    // Moves the information block, the last 40 bytes of the file's data in
    // the segment (end-of-file padding is not data), so that the image ends
    // at endAddress: the block's old place, the padding and the gap become
    // 0xFF. True without change when the file's data already end there.
    // False (image unchanged) when the move is impossible: the file's data
    // are shorter than the block, endAddress lies below or less than 40
    // bytes past their end, or the current segment is not the last one.
    [[nodiscard]] bool RelocateInfoBlock(uint32_t endAddress);

    uint32_t SegmentChecksum() const;
    bool RangeChecksum(uint32_t from, uint32_t to, uint32_t &checksum) const;

    bool ReadU16(uint32_t address, uint16_t &value) const;
    bool ReadU32(uint32_t address, uint32_t &value) const;
    bool WriteU16(uint32_t address, uint16_t value);
    bool WriteU32(uint32_t address, uint32_t value);

    int SegmentCount() const { return segments.size(); }
    const QList<HexSegment> &Segments() const { return segments; }
    // The current segment (0 start, 0 length and no data when there is none).
    uint32_t SegmentStart() const;
    uint32_t SegmentLength() const;
    const uint8_t *SegmentData() const;
    uint32_t SegmentPages() const;
    // Bytes of the current segment up to the file's last data byte.
    uint32_t SegmentFileLength() const;

    bool FileOpened() const { return fileOpened; }
    void setFileOpened(bool opened) { fileOpened = opened; }

    // Why the last OpenHexFile failed (empty after a success), and the 1-based
    // line it names (0 when the file could not be opened).
    QString ErrorString() const { return errorString; }
    int ErrorLine() const { return errorLine; }

private:
    // One line of the file: its first headLength bytes (the whole line when
    // it is no longer than the reader looks), its length with the line end,
    // and whether a colon lies past the head.
    bool TakeLine(const char *head, qint64 headLength, qint64 rawLength, bool colonPastHead, int lineNo);
    bool ProcessLine(const char *line, int length, int lineNo);
    static uint32_t HexField(const char *line, int pos, int chars);
    static uint8_t GetByteCount(const char *line) { return uint8_t(HexField(line, 1, 2)); }
    static uint16_t GetRecAddress(const char *line) { return uint16_t(HexField(line, 3, 4)); }
    static uint8_t GetRecType(const char *line) { return uint8_t(HexField(line, 7, 2)); }
    static uint16_t GetDataWord(const char *line) { return uint16_t(HexField(line, 9, 4)); }
    bool FillGap(uint64_t address, int lineNo);
    bool PadToPage(int lineNo);
    bool Grow(uint64_t bytes, int lineNo);
    bool CheckOverlap(uint64_t address, const char *bytes, int count) const;
    void AddCoverage(uint64_t address, int count);
    bool Refuse(int lineNo, const QString &reason);
    void Reset();
    const HexSegment *Current() const;
    bool Inside(uint32_t address, uint32_t size, int &offset) const;

    QList<HexSegment> segments;
    QFile file;
    uint32_t linearBase = 0;
    uint32_t segmentBase = 0;
    uint64_t currentAddress = 0; // one past the last byte stored; 64-bit so the top of the address space does not wrap
    uint32_t pageSize = 0;
    uint32_t maxImageSize = DefaultMaxImageSize;
    uint64_t imageBytes = 0; // bytes of all segments
    uint32_t expectedData = 0; // most data bytes the file's text can hold, up to the largest image
    int currentSegment = 0;
    uint32_t pageOffset = 0;
    bool dataSeen = false;
    bool fileOpened = false;

    bool endSeen = false;
    QString errorString;
    int errorLine = 0;
    // Where the data bytes stored so far lie: disjoint runs by start address,
    // each up to `end` in one segment, whose bytes at those addresses are the
    // data. Used to tell a repeated record from a conflicting one.
    struct DataRun
    {
        uint64_t end;
        int segment;
    };
    std::map<uint64_t, DataRun> coverage;
};
