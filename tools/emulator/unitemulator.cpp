/*
 * Emulates one unit's side of the command protocol. handleMessage takes a command code and payload
 * and returns the messages the unit would send back. It builds them from in-memory records:
 * parameters, information, network, clock, live values, firmware information, history days and two
 * SPI staging slots. respond first checks the drop-on-command failure mode, then narrows a
 * bootloader to the codes it answers, dispatches on the code, and finally applies the withheld and
 * reply-size failure modes to what it built. Commands that change state answer with a one-byte
 * status through statusReply, where overrides and scripted outcomes can replace the status; the
 * change is made only when the status is Ok.
 */
#include "tools/emulator/unitemulator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QTimer>
#include <QtEndian>

#include <cstring>

namespace emu {

namespace {

// All multi-byte fields are little-endian. The caller must keep off plus the field width inside
// the array.
void putU16(QByteArray &b, int off, uint16_t v) { qToLittleEndian<quint16>(v, b.data() + off); }
void putU32(QByteArray &b, int off, uint32_t v) { qToLittleEndian<quint32>(v, b.data() + off); }
void putU64(QByteArray &b, int off, uint64_t v) { qToLittleEndian<quint64>(v, b.data() + off); }
uint16_t getU16(const QByteArray &b, int off) { return qFromLittleEndian<quint16>(b.constData() + off); }
uint32_t getU32(const QByteArray &b, int off) { return qFromLittleEndian<quint32>(b.constData() + off); }

// The float's bit pattern is copied unchanged and written as a 32-bit word. For example, 1.0f is
// the word 0x3F800000 and is stored as bytes 00 00 80 3F.
void putFloat(QByteArray &b, int off, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    putU32(b, off, u);
}

float getFloat(const QByteArray &b, int off)
{
    const uint32_t u = getU32(b, off);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// These build the 4-byte payloads of replies that carry one float or one 32-bit number.
QByteArray floatBytes(float v)
{
    QByteArray b(4, '\0');
    putFloat(b, 0, v);
    return b;
}

QByteArray u32Bytes(uint32_t v)
{
    QByteArray b(4, '\0');
    putU32(b, 0, v);
    return b;
}

// NUL-padded text field; the text is cut to leave at least one NUL.
void putText(QByteArray &b, int off, int len, const QByteArray &text)
{
    // For example, a 20-byte text in a 16-byte field keeps its first 15 bytes plus a NUL, and an
    // empty text leaves the field all zeros.
    std::memset(b.data() + off, 0, size_t(len));
    std::memcpy(b.data() + off, text.constData(), size_t(qMin(text.size(), len - 1)));
}

void putOctets(QByteArray &b, int off, int o0, int o1, int o2, int o3)
{
    b[off] = char(o0);
    b[off + 1] = char(o1);
    b[off + 2] = char(o2);
    b[off + 3] = char(o3);
}

// The last byte of a record holds the CRC of all the bytes before it, so this must run after every
// other byte of the record has been written.
void stampCrc(QByteArray &record)
{
    record[record.size() - 1] = char(UnitEmulator::crc8(record.constData(), record.size() - 1));
}

// Octets are written as upper-case two-digit hex joined by dashes. For example, {0x0A, 0xFF}
// becomes "0A-FF".
QByteArray macText(const QByteArray &octets)
{
    QByteArray t;
    for (int i = 0; i < octets.size(); ++i) {
        if (i)
            t += '-';
        t += QByteArray::number(uint8_t(octets[i]), 16).rightJustified(2, '0').toUpper();
    }
    return t;
}

// The day goes in bits 0–4, the month in bits 5–8 and the years since 2000 from bit 9 up. For
// example, year 2010, month 3, day 7 gives 7 | 96 | 5120 = 0x1467.
uint16_t fwDateWord(int year, int month, int day)
{
    return uint16_t(day | (month << 5) | ((year - 2000) << 9));
}

// The block starts with the fixed stub and then gets its identification letters, build-date word,
// version bytes and checksum written at their fwinfo offsets. All other bytes stay zero.
QByteArray makeFwInfo(bool firstGen, const char id[2], int major, int minor, const QDate &built, uint32_t checksum)
{
    // Start-up stub as the configurator writes it, reset handler 0x08000189.
    static const uint8_t stubMkII[20] = {0x4F, 0xF6, 0xFC, 0x70, 0xC2, 0xF2, 0x00, 0x00, 0x85, 0x46,
                                         0x40, 0xF2, 0x89, 0x10, 0xC0, 0xF6, 0x00, 0x00, 0x00, 0x47};
    QByteArray b(size::FwInfo, '\0');
    std::memcpy(b.data(), stubMkII, sizeof stubMkII);
    // The first-generation block differs from the mkII stub in this one byte only.
    if (firstGen)
        b[6] = char(0x02);
    b[fwinfo::Identification] = id[0];
    b[fwinfo::Identification + 1] = id[1];
    putU16(b, fwinfo::BuildDate, fwDateWord(built.year(), built.month(), built.day()));
    b[fwinfo::MinorVersion] = char(minor);
    b[fwinfo::MajorVersion] = char(major);
    putU32(b, fwinfo::Checksum, checksum);
    return b;
}

// The check requires the exact record size, a real time of day, a real calendar date and a weekday
// of 1..7. The weekday is not compared with the date.
bool validClock(const QByteArray &b)
{
    if (b.size() != size::TimeDate)
        return false;
    const int weekday = uint8_t(b[timedate::Weekday]);
    return QTime::isValid(uint8_t(b[timedate::Hour]), uint8_t(b[timedate::Minute]), uint8_t(b[timedate::Second]))
           && QDate::isValid(getU16(b, timedate::Year), uint8_t(b[timedate::Month]), uint8_t(b[timedate::Day]))
           && weekday >= 1 && weekday <= 7;
}

// The time is taken as UTC, so adding elapsed milliseconds never meets a daylight-saving jump.
// Only meaningful after validClock has accepted the bytes.
QDateTime clockToDateTime(const QByteArray &b)
{
    return QDateTime(QDate(getU16(b, timedate::Year), uint8_t(b[timedate::Month]), uint8_t(b[timedate::Day])),
                     QTime(uint8_t(b[timedate::Hour]), uint8_t(b[timedate::Minute]), uint8_t(b[timedate::Second])),
                     Qt::UTC);
}

// This is the inverse of clockToDateTime. The weekday follows Qt's numbering, 1 for Monday to 7
// for Sunday.
QByteArray clockBytes(const QDateTime &t)
{
    QByteArray b(size::TimeDate, '\0');
    b[timedate::Second] = char(t.time().second());
    b[timedate::Minute] = char(t.time().minute());
    b[timedate::Hour] = char(t.time().hour());
    b[timedate::Day] = char(t.date().day());
    b[timedate::Weekday] = char(t.date().dayOfWeek());
    b[timedate::Month] = char(t.date().month());
    putU16(b, timedate::Year, uint16_t(t.date().year()));
    return b;
}

// This is the base level for an hour in generated history: 86 for hours 20–23 and 0, 68 for hours
// 8–19, and 46 for hours 1–7.
int hourBase(int hour)
{
    if (hour >= 20 || hour < 1)
        return 86;
    if (hour >= 8)
        return 68;
    return 46;
}

} // namespace

// Holds all of the emulator's state behind the d pointer, so the public class carries only that
// pointer.
struct UnitEmulator::Private
{
    UnitKind kind;
    // This is the log of every handled message, filled only while recordReceived is true.
    QVector<Message> received;
    bool recordReceived = true;

    // Failure modes.
    QHash<uint8_t, int> withheld;
    // This is keyed by the code of the reply, not of the request. A positive value pads the reply
    // and a negative value shortens it.
    QHash<uint8_t, int> sizeDelta;
    QHash<uint8_t, uint8_t> statusOverride;
    QHash<uint8_t, int> dropOn;
    // These are queues of outcomes, one taken per statusReply call for that command. ReplyLost
    // makes the change happen as if the status were Ok but sends no reply.
    QHash<uint8_t, QVector<int>> statusScript;

    // Records.
    QByteArray params, info, netconf, eth, live, spi;
    // Indexed by int(FwBlock).
    QByteArray fwInfo[4];
    QByteArray clock;
    // Measures the time since the clock bytes were set or the clock was started or stopped; a
    // running clock adds it to the stored bytes.
    QElapsedTimer clockSetAt;
    bool clockRunning = false;
    // macReply is kept apart from mac, so a test can make the GetMacAddress reply disagree with
    // the octets.
    QByteArray serial, bootSerial, micSerial, mac, macReply;
    uint32_t bootloaderAddress = 0;
    QHash<uint8_t, float> calibration;
    QHash<uint8_t, float> measured;
    bool liveMode = false;
    bool autoRestart = true;
    int restartAfterMs = 0;
    QTimer *restartTimer = nullptr; // runs while the unit runs on after a restart command
    uint8_t restartCmd = 0;         // the command it restarts on

    // History.
    QVector<HistoryDay> days;
    int selectedDay = -1;
    int hourCursor = 0;

    // SPI staging.
    struct Slot
    {
        // totalPages comes from the first page header of an image. pages are keyed by page index,
        // and a page sent again replaces the earlier one. verified is set by FwCheckSum and
        // cleared by any new page for the slot.
        uint32_t totalPages = 0;
        QMap<uint32_t, QByteArray> pages;
        bool verified = false;
    };
    Slot spiSlots[2];
    // The slot that FwCheckSum checks: the last one a valid first page was sent for.
    int lastImage = -1;
    int expectedPacket = -1; // next part of the page under way, -1: none
    // Turns false as soon as any part of the current page gets a status other than Ok, and then
    // the page is not stored even if later parts succeed.
    bool pageOk = false;
    uint32_t pageIndex = 0;
    int pageImage = 0;
    // Holds the data after the header of part 0, with each later part appended to it.
    QByteArray pageBuffer;
    QByteArray programmed;

    bool firstGen() const { return kind == UnitKind::FirstGenApplication; }
    bool bootloader() const { return kind == UnitKind::MkIIBootloader; }
};

// The metatypes let Message and UnitKind travel through queued signal connections. The kind must
// be set before resetToDefaults, which picks its defaults by kind.
UnitEmulator::UnitEmulator(UnitKind kind, QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    qRegisterMetaType<emu::Message>("emu::Message");
    qRegisterMetaType<emu::UnitKind>("emu::UnitKind");
    d->kind = kind;
    resetToDefaults();
}

UnitEmulator::~UnitEmulator()
{
    delete d;
}

UnitKind UnitEmulator::kind() const { return d->kind; }
// Only the kind changes; the records keep the values built for the previous kind.
void UnitEmulator::setKind(UnitKind kind) { d->kind = kind; }

// Rebuilds every record, the history days and the staging state from fixed defaults; the
// constructor calls it too. The failure modes, the received log, the clock-running flag and the
// restart settings are left as they are.
void UnitEmulator::resetToDefaults()
{
    const bool firstGen = d->firstGen();

    // Parameter record.
    QByteArray &p = d->params;
    p = QByteArray(size::Parameters, '\0');
    p[0] = char(0x02); // layout revision of the unit, reserved for the configurator
    putU16(p, param::Illumination, 80);
    putFloat(p, param::PreAmpGain, 1.0f);
    putFloat(p, param::MicSensitivity, 0.0125f);
    putFloat(p, param::MicCorrection, 0.0f);
    // Per display: weighting, Leq time, response, green-to-yellow threshold and yellow-to-red
    // threshold.
    struct Disp { uint8_t w, leq, resp, gy, yr; };
    const Disp disp[3] = {{0, 15, 255, 85, 95}, {1, 10, 254, 90, 100}, {0, 1, 10, 80, 90}};
    for (int k = 0; k < 3; ++k) {
        const int base = param::Displays + k * param::DisplayStride;
        p[base + param::DispWeighting] = char(disp[k].w);
        p[base + param::DispLeqTime] = char(disp[k].leq);
        p[base + param::DispResponse] = char(disp[k].resp);
        p[base + param::DispThresholdGrYe] = char(disp[k].gy);
        p[base + param::DispThresholdYeRd] = char(disp[k].yr);
    }
    p[param::VuThresholdGrYe] = char(85);
    p[param::VuThresholdYeRd] = char(95);
    // Slot start times are stored as packed BCD words. For example, bcdTime(18, 0, 0) gives
    // 0x180000.
    const uint32_t slotStart[4] = {bcdTime(8, 0, 0), bcdTime(18, 0, 0), bcdTime(23, 0, 0), bcdTime(23, 30, 0)};
    const int8_t slotCorr[3][4] = {{0, -3, -6, 0}, {0, -2, -4, 0}, {0, -5, -10, 0}};
    // All eight rows get the same four start times and corrections. Times take 16 bytes per row
    // (four 4-byte words) and each correction table 4 bytes per row.
    for (int row = 0; row < 8; ++row) {
        for (int slot = 0; slot < 4; ++slot) {
            putU32(p, param::SlotTime + 16 * row + 4 * slot, slotStart[slot]);
            p[param::SlotCorrection1 + 4 * row + slot] = char(slotCorr[0][slot]);
            p[param::SlotCorrection2 + 4 * row + slot] = char(slotCorr[1][slot]);
            p[param::SlotCorrection3 + 4 * row + slot] = char(slotCorr[2][slot]);
        }
    }
    // Stored as the value shifted left by four bits, so 30 is stored as 480.
    putU16(p, param::SanctionDelay, 30 << 4);
    putU16(p, param::SanctionTime, 60 << 4);
    p[param::SanctionSource] = char(0);
    p[param::DstMode] = char(1);
    p[param::TheaterMode] = char(0);
    p[param::VuMeterLinked] = char(1);
    for (int band = 0; band < 31; ++band)
        p[param::EqLevel + band] = char(12);
    // Reserved areas hold values of the unit's own, which the configurator
    // must hand back unchanged.
    for (int k = 0; k < 3; ++k) {
        const int base = param::Displays + k * param::DisplayStride;
        p[base + 5] = char(0x10 + k);
        p[base + 6] = char(0x20 + k);
        p[base + 7] = char(0x30 + k);
    }
    // Each reserved byte gets a value derived from its own offset. For example, offset 300 gets
    // 0x80 | (300 & 0x1F) = 0x8C, so a byte lost, zeroed or moved on its way back differs from the
    // default.
    for (int off = 42; off < 48; ++off)
        p[off] = char(off);
    for (int off = 272; off < 304; ++off)
        p[off] = char(0x80 | (off & 0x1F));
    for (int off = 309; off < 320; ++off)
        p[off] = char(off & 0x7F);
    for (int off = 323; off < 327; ++off)
        p[off] = char(0xE0 + off - 323);
    p[358] = char(0x5C);
    // Stamped last, after the reserved bytes, so the CRC covers them.
    stampCrc(p);

    // Information record.
    QByteArray &i = d->info;
    i = QByteArray(size::Information, '\0');
    i[0] = char(0x03); // hardware revision, reserved for the configurator
    putU32(i, info::SerialChangeDate, bcdDate(QDate(2025, 1, 17)));
    putText(i, 8, 16, firstGen ? "Orvik" : "Orvik mkII");
    stampCrc(i);

    // MAC address and network records.
    d->mac = QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6);
    // The reply is the dashed text form plus a terminating NUL.
    d->macReply = macText(d->mac) + '\0';
    QByteArray &n = d->netconf;
    n = QByteArray(size::Netconf, '\0');
    n[netconf::Dhcp] = char(0);
    putU16(n, netconf::Port, 20108);
    putText(n, netconf::IpAddress, 16, "192.168.1.20");
    putText(n, netconf::Gateway, 16, "192.168.1.1");
    putText(n, netconf::SubnetMask, 16, "255.255.255.0");
    putText(n, netconf::DnsServer, 16, "192.168.1.1");
    putText(n, netconf::MacAddress, 18, macText(d->mac));
    putText(n, netconf::DnsName, 14, "Orvik_mkII-1");
    // Written after the text fields, so none of them cover these bytes.
    n[0] = char(0x01); // reserved: the unit's own values
    n[1] = char(0x02);
    n[2] = char(0x03);
    n[4] = char(0x04);
    n[5] = char(0x05);
    for (int off = 104; off < 111; ++off)
        n[off] = char(0x60 + off - 104);
    // The network record ends in a CRC; the eth record built below gets none.
    stampCrc(n);
    QByteArray &e = d->eth;
    e = QByteArray(size::EthParameters, '\0');
    for (int off = 0; off < 8; ++off)
        e[off] = char(0x70 + off); // reserved
    putOctets(e, eth::IpAddress, 192, 168, 1, 21);
    putOctets(e, eth::Gateway, 192, 168, 1, 1);
    putOctets(e, eth::SubnetMask, 255, 255, 255, 0);
    putOctets(e, eth::DnsServer, 192, 168, 1, 1);

    // Clock: Wednesday 8 April 2026, 14:05:09.
    setTimeDate(QByteArray("\x09\x05\x0E\x08\x03\x04\xEA\x07", 8));

    // Serial numbers.
    d->serial = "240517";
    d->bootSerial = "240517-BL";
    d->micSerial = "M10042";

    // Live values: display 1 green, display 2 dark orange, display 3 red.
    QByteArray &l = d->live;
    l = QByteArray(size::LiveValues, '\0');
    // Per display: colour, weighting, level, Leq value and response.
    const uint8_t liveDisp[3][5] = {{1, 0, 78, 80, 255}, {2, 1, 92, 91, 254}, {0, 0, 97, 0, 10}};
    for (int k = 0; k < 3; ++k) {
        const int base = k * live::DisplayStride;
        l[base + live::LevelColour] = char(liveDisp[k][0]);
        l[base + live::Weighting] = char(liveDisp[k][1]);
        l[base + live::Level] = char(liveDisp[k][2]);
        l[base + live::LeqValue] = char(liveDisp[k][3]);
        l[base + live::Response] = char(liveDisp[k][4]);
    }
    l[live::VuColour] = char(1);
    l[live::VuMinimum] = char(40);
    l[live::VuMaximum] = char(120);
    l[live::VuValue] = char(78);

    // Firmware information and SPI flash.
    d->fwInfo[int(FwBlock::Boot)] = makeFwInfo(firstGen, "BL", 1, 2, QDate(2025, 11, 3), 0x5A17C3E1u);
    d->fwInfo[int(FwBlock::App)] = makeFwInfo(firstGen, "OV", 1, 5, QDate(2026, 5, 8), 0x1D2E3F40u);
    d->fwInfo[int(FwBlock::Image1)] = makeFwInfo(firstGen, "OV", 1, 4, QDate(2026, 2, 12), 0x0A0B0C0Du);
    // Image 2 starts out with the same version, date and checksum as the application, image 1 with
    // older ones.
    d->fwInfo[int(FwBlock::Image2)] = makeFwInfo(firstGen, "OV", 1, 5, QDate(2026, 5, 8), 0x1D2E3F40u);
    QByteArray &s = d->spi;
    s = QByteArray(size::SpiInfo, '\0');
    for (int chip = 0; chip < 2; ++chip) {
        const int base = chip * spiinfo::ChipStride;
        s[base + spiinfo::Manufacturer] = char(0xEF); // Winbond
        s[base + spiinfo::Capacity] = char(0x17);     // 16 MB
        putU32(s, base + spiinfo::MaxAddress, 0x00FFFFFF);
        putU16(s, base + spiinfo::MaxSectors, 4096);
        // The two chips get unique IDs that differ only in the lowest byte, by chip index.
        putU64(s, base + spiinfo::UniqueId, 0xD5A1B2C3E4F50600ull + uint64_t(chip));
    }
    putU32(s, spiinfo::MemoryMaxAddress, 0x01FFFFFF);
    d->bootloaderAddress = 0x00040000;

    // Keyed by command code. measuredValue reads the gain and sensitivity from the parameter
    // record instead, so these two codes are left out of measured.
    d->calibration = {{code::CalibratePreAmp, 10.0f}, {code::CalibrateMicSens, 0.0125f}};
    d->measured = {{code::GetdBAsample, 0.05f}, {code::GetdBCsample, 0.06f},
                   {code::GetdBsample, 0.055f}, {code::GetmVSample, 0.0123f}};
    d->liveMode = false;

    // History: two whole days and the current day up to now.
    const QDate today(2026, 4, 8);
    QVector<int> allHours, untilNow;
    for (int h = 0; h < 24; ++h)
        allHours.append(h);
    for (int h = 0; h < 14; ++h)
        untilNow.append(h);
    d->days = {makeHistoryDay(today.addDays(-2), allHours), makeHistoryDay(today.addDays(-1), allHours),
               makeHistoryDay(today, untilNow)};
    d->selectedDay = -1;
    d->hourCursor = 0;

    // Both slots are emptied, and no page is expected or marked for checking.
    for (auto &slot : d->spiSlots)
        slot = Private::Slot();
    d->lastImage = -1;
    d->expectedPacket = -1;
    d->programmed.clear();
}

// ---------------------------------------------------------------------------

QVector<Message> UnitEmulator::handleMessage(uint8_t cmd, const QByteArray &payload)
{
    if (d->recordReceived)
        d->received.append(Message{cmd, payload});
    const QVector<Message> replies = respond(cmd, payload);
    emit messageHandled(Message{cmd, payload}, replies);
    return replies;
}

QVector<Message> UnitEmulator::respond(uint8_t cmd, const QByteArray &payload)
{

    // This check comes before any other work, so a dropped command changes nothing. A positive
    // count is used up one drop at a time, and a negative count drops every time.
    auto drop = d->dropOn.find(cmd);
    if (drop != d->dropOn.end() && drop.value() != 0) {
        if (drop.value() > 0)
            --drop.value();
        emit connectionDropRequested();
        return {};
    }

    QVector<Message> replies;
    const bool firstGen = d->firstGen();
    const bool boot = d->bootloader();
    auto reply = [&](uint8_t c, const QByteArray &bytes) { replies.append(Message{c, bytes}); };
    // Status reply of a command that changes something: `apply` runs only
    // when the status is 0.
    bool replyLost = false;
    // A script entry wins over an override, which wins over the validity test. For example, the
    // script {ReplyLost, 3} first applies the change and sends nothing, then sends status 3
    // without applying.
    auto statusReply = [&](bool valid, const auto &apply) {
        uint8_t st = valid ? status::Ok : status::ChecksumFault;
        if (d->statusOverride.contains(cmd))
            st = d->statusOverride.value(cmd);
        auto script = d->statusScript.find(cmd);
        if (script != d->statusScript.end() && !script->isEmpty()) {
            const int outcome = script->takeFirst();
            replyLost = outcome == ReplyLost;
            st = replyLost ? status::Ok : uint8_t(outcome);
        }
        if (st == status::Ok)
            apply();
        if (!replyLost)
            reply(cmd, QByteArray(1, char(st)));
    };

    // What a bootloader answers: identity, network, clock, firmware.
    if (boot) {
        // A bootloader answers only this list of codes plus the data packets. Any other code
        // returns at once with no reply, before the withheld and size-delta steps.
        switch (cmd) {
        case code::GetSerialNumber: case code::GetEthParameters: case code::SetEthParameters:
        case code::FactoryEthParameters: case code::GetTimeDate: case code::Reboot:
        case code::FwGetBLDaddr: case code::InfoImg1: case code::InfoImg2: case code::FwCheckSum:
        case code::FwProgramStmFlash: case code::InfoBoot: case code::InfoApp: case code::InfoSpi:
            break;
        default:
            if (cmd >= code::FwDataPacket0 && cmd <= code::FwDataPacket8)
                break;
            return {};
        }
    }

    switch (cmd) {
    // Records.
    case code::GetParameters:
        reply(cmd, d->params);
        break;
    case code::SetParameters:
        statusReply(payload.size() == size::Parameters, [&] { d->params = payload; });
        break;
    case code::FactoryParameters:
        statusReply(true, [&] {
            // A fresh emulator of the same kind supplies the defaults, so the factory values
            // always match resetToDefaults.
            UnitEmulator fresh(d->kind);
            d->params = fresh.parameters();
        });
        break;
    case code::GetInformation:
        reply(cmd, d->info);
        break;
    case code::SetInformation:
        statusReply(payload.size() == size::Information, [&] { d->info = payload; });
        break;
    case code::FactoryInformation:
        statusReply(true, [&] {
            UnitEmulator fresh(d->kind);
            d->info = fresh.information();
        });
        break;
    case code::GetEthParameters:
        // A first-generation unit answers with its 4-octet eth record, a mkII unit with the
        // text-based network record.
        reply(cmd, firstGen ? d->eth : d->netconf);
        break;
    case code::SetEthParameters:
        // The first generation's network settings are read-only.
        statusReply(!firstGen && payload.size() == size::Netconf, [&] { d->netconf = payload; });
        break;
    case code::FactoryEthParameters:
        statusReply(true, [&] {
            UnitEmulator fresh(d->kind);
            d->netconf = fresh.network();
            d->eth = fresh.ethParameters();
            // The factory network settings keep the unit's current MAC instead of the default one,
            // so the CRC is stamped again after that field is written.
            putText(d->netconf, netconf::MacAddress, 18, macText(d->mac));
            stampCrc(d->netconf);
        });
        break;

    // Clock.
    case code::GetTimeDate:
        reply(cmd, timeDate());
        break;
    case code::SetTimeDate:
        // An invalid clock gets a checksum-fault status and leaves the clock untouched.
        statusReply(validClock(payload), [&] { setTimeDate(payload); });
        break;

    // Live values.
    case code::GetLiveValues:
        reply(cmd, d->live);
        break;
    case code::EnableLiveMode:
        // This only sets a flag. Live values are pushed only when a caller invokes sendLiveValues.
        d->liveMode = true;
        reply(cmd, QByteArray(1, char(status::Ok)));
        break;
    case code::DisableLiveMode:
        d->liveMode = false;
        reply(cmd, QByteArray(1, char(status::Ok)));
        break;

    // Calibration and measured values.
    case code::CalibratePreAmp:
    case code::CalibrateMicSens: {
        // A stored result above zero is also written into the parameter record, where
        // GetPreAmpGain and GetMicSens read it. A zero or negative result changes nothing there,
        // but it is still sent back.
        const float v = d->calibration.value(cmd);
        if (v > 0.0f)
            putFloat(d->params, cmd == code::CalibratePreAmp ? param::PreAmpGain : param::MicSensitivity, v);
        reply(cmd, floatBytes(v));
        break;
    }
    case code::GetdBAsample: case code::GetdBCsample: case code::GetdBsample: case code::GetmVSample:
    case code::GetPreAmpGain: case code::GetMicSens:
        reply(cmd, floatBytes(measuredValue(cmd)));
        break;

    // Identity.
    case code::GetSerialNumber:
        reply(cmd, boot ? d->bootSerial : d->serial);
        break;
    case code::GetMacAddress:
        reply(cmd, d->macReply);
        break;
    case code::SetSerialNumber:
        // The payload must be size::SerialBuffer bytes long. It is then cut or NUL-padded to the
        // current serial's length, so a six-character serial keeps just the first six payload
        // bytes.
        statusReply(payload.size() == size::SerialBuffer, [&] {
            d->serial = payload.left(d->serial.size()).leftJustified(d->serial.size(), '\0');
        });
        break;
    case code::GetMicSerialNumber:
        reply(cmd, d->micSerial);
        break;
    case code::SetMicSerialNumber:
        statusReply(payload.size() == size::SerialBuffer, [&] {
            d->micSerial = payload.left(d->micSerial.size()).leftJustified(d->micSerial.size(), '\0');
        });
        break;

    // Diagnostics.
    case code::Debug:
        reply(cmd, QByteArray("\x00\x01\x02\x03", 4));
        break;
    case code::LedTest:
        statusReply(payload == QByteArray(1, char(0x50)), [] {});
        break;

    // Restarts: no reply, the unit goes away.
    case code::Reboot:
    case code::StartBootloader:
        // With auto restart off, a restart command gets no reply and the unit stays as it is.
        if (!d->autoRestart)
            break;
        // With no delay the restart happens inside this call, so restarted is emitted before
        // respond returns its empty reply list.
        if (d->restartAfterMs <= 0) {
            restart(cmd);
            break;
        }
        // Runs on as it is; a second command meanwhile changes nothing.
        if (!d->restartTimer) {
            // The timer is made on first use, is owned by this object, and is kept for later
            // restart commands.
            d->restartTimer = new QTimer(this);
            d->restartTimer->setSingleShot(true);
            d->restartTimer->setTimerType(Qt::PreciseTimer);
            connect(d->restartTimer, &QTimer::timeout, this, [this] { restart(d->restartCmd); });
        }
        if (!d->restartTimer->isActive()) {
            d->restartCmd = cmd;
            d->restartTimer->start(d->restartAfterMs);
        }
        break;

    // History, mkII: by list.
    case code::GetSampleDayList:
        if (firstGen)
            break;
        {
            QByteArray list;
            // The reply is the 4-byte keys of all days, back to back in stored order; no days
            // gives an empty payload.
            for (const HistoryDay &day : qAsConst(d->days))
                list += u32Bytes(day.key);
            reply(cmd, list);
        }
        break;
    case code::GetSampleDay:
        if (firstGen)
            break;
        // The selection is cleared before the lookup, so an unknown key or a payload of the wrong
        // size leaves no day selected.
        d->selectedDay = -1;
        d->hourCursor = 0;
        if (payload.size() == 4) {
            const uint32_t key = getU32(payload, 0);
            for (int k = 0; k < d->days.size(); ++k) {
                if (d->days.at(k).key == key) {
                    d->selectedDay = k;
                    break;
                }
            }
        }
        // The reply is 0 when no day matches, otherwise 0x00010000 × (index + 1). For example, the
        // second day, at index 1, gives 0x00020000.
        reply(cmd, u32Bytes(d->selectedDay < 0 ? 0u : 0x00010000u * uint32_t(d->selectedDay + 1)));
        break;
    case code::GraphLegend:
        // Reading the legend rewinds the hour cursor, so the next GraphSamples starts again at the
        // first hour block.
        d->hourCursor = 0;
        if (d->selectedDay >= 0) {
            reply(cmd, d->days.at(d->selectedDay).header);
        } else {
            QByteArray none(size::DayHeader, '\0');
            reply(cmd, none);
        }
        break;
    case code::GraphSamples:
        // Each call sends the next hour block and moves the cursor on. Past the last block, or
        // with no day selected, the reply is an empty GraphSamplesEnd, every time it is asked.
        if (d->selectedDay >= 0 && d->hourCursor < d->days.at(d->selectedDay).hours.size())
            reply(cmd, d->days.at(d->selectedDay).hours.at(d->hourCursor++));
        else
            reply(code::GraphSamplesEnd, QByteArray());
        break;

    // History, first generation: by date; the whole day follows the reply.
    case code::GetSampleToDay:
    case code::GetSampleFile: {
        if (!firstGen)
            break;
        QDate date;
        if (cmd == code::GetSampleToDay) {
            // Today's file is chosen by the emulated clock's date, not the computer's.
            date = clockToDateTime(timeDate()).date();
        } else if (payload.size() == 18 && payload.startsWith("Samples_") && payload.endsWith(".spl")) {
            date = QDate::fromString(QString::fromLatin1(payload.mid(8, 6)), QStringLiteral("ddMMyy"));
            // Qt reads a two-digit yy as a year in the 1900s, so 100 years are added: a yy of 10
            // becomes 2010.
            if (date.isValid() && date.year() < 2000)
                date = date.addYears(100);
        }
        if (!date.isValid()) {
            reply(cmd, QByteArray(1, char(2))); // bad file name
            break;
        }
        const uint32_t key = bcdDate(date);
        const HistoryDay *found = nullptr;
        for (const HistoryDay &day : qAsConst(d->days)) {
            if (day.key == key) {
                found = &day;
                break;
            }
        }
        if (!found) {
            reply(cmd, QByteArray(1, char(1))); // no such file
            break;
        }
        // First comes the total size, DayHeader plus one HourBlock per hour; then the legend,
        // every hour block and an empty end marker, all in one reply list.
        reply(cmd, u32Bytes(uint32_t(size::DayHeader + size::HourBlock * found->hours.size())));
        reply(code::GraphLegend, found->header);
        for (const QByteArray &block : found->hours)
            reply(code::GraphSamples, block);
        reply(code::GraphSamplesEnd, QByteArray());
        break;
    }

    // Sample storage.
    case code::ResetSampleCntr:
        // Unlike DeleteAllSamples, this needs no confirmation byte and always answers Ok.
        d->days.clear();
        d->selectedDay = -1;
        reply(cmd, QByteArray(1, char(status::Ok)));
        break;
    case code::DeleteAllSamples:
        // The deletion happens only for a payload of exactly the one byte 0x55; any other payload
        // gets a checksum-fault status.
        statusReply(payload == QByteArray(1, char(0x55)), [&] {
            d->days.clear();
            d->selectedDay = -1;
        });
        break;
    case code::GetSamplesSectorCount: {
        // Counts hour blocks over all days; the defaults give 24 + 24 + 14 = 62.
        uint32_t blocks = 0;
        for (const HistoryDay &day : qAsConst(d->days))
            blocks += uint32_t(day.hours.size());
        reply(cmd, u32Bytes(blocks));
        break;
    }
    case code::GetCurSampleNo:
        reply(cmd, u32Bytes(uint32_t(d->days.size())));
        break;

    // Firmware and flash information.
    case code::InfoBoot:
        reply(cmd, d->fwInfo[int(FwBlock::Boot)]);
        break;
    case code::InfoApp:
        reply(cmd, d->fwInfo[int(FwBlock::App)]);
        break;
    case code::InfoImg1:
    case code::InfoImg2:
        // A first-generation unit has no image slots, SPI information or bootloader address, and
        // sends no reply for these codes.
        if (!firstGen)
            reply(cmd, d->fwInfo[cmd == code::InfoImg1 ? int(FwBlock::Image1) : int(FwBlock::Image2)]);
        break;
    case code::FwGetBLDaddr:
        if (!firstGen)
            reply(cmd, u32Bytes(d->bootloaderAddress));
        break;
    case code::InfoSpi:
        if (!firstGen)
            reply(cmd, d->spi);
        break;

    // SPI staging and programming: the bootloader alone.
    case code::FwCheckSum:
        // Checks the slot last started. Every page from 0 to totalPages − 1 must be stored, and
        // the little-endian 32-bit words of the whole image must XOR to zero. For example, an
        // image of the words A, B and A^B passes.
        if (boot) {
            const int img = d->lastImage;
            bool ok = false;
            if (img >= 0) {
                const Private::Slot &slot = d->spiSlots[img];
                const QByteArray image = stagedImage(img);
                ok = slot.totalPages > 0 && uint32_t(slot.pages.size()) == slot.totalPages
                     && image.size() == int(slot.totalPages) * size::SpiPage;
                if (ok) {
                    uint32_t x = 0;
                    for (int off = 0; off < image.size(); off += 4)
                        x ^= getU32(image, off);
                    ok = x == 0;
                }
            }
            statusReply(ok, [&] { d->spiSlots[img].verified = true; });
        }
        break;
    case code::FwProgramStmFlash:
        if (boot) {
            // The payload is the image number as a 4-byte word. Only a slot that has passed
            // FwCheckSum can be programmed.
            const int img = payload.size() == 4 ? int(getU32(payload, 0)) : -1;
            const bool ok = (img == 0 || img == 1) && d->spiSlots[img].verified;
            statusReply(ok, [&] {
                d->programmed = stagedImage(img);
                // The application's firmware information becomes the last FwInfo bytes of the
                // programmed image.
                d->fwInfo[int(FwBlock::App)] = d->programmed.right(size::FwInfo);
            });
        }
        break;

    default:
        // A page arrives as part 0 (header plus data) followed by parts 1 to 8. Every part gets a
        // one-byte status, but the status script does not apply to these parts.
        if (boot && cmd >= code::FwDataPacket0 && cmd <= code::FwDataPacket8) {
            const int part = cmd - code::FwDataPacket0;
            bool ok = false;
            if (part == 0) {
                d->expectedPacket = -1;
                if (payload.size() == size::FwPacket0) {
                    const uint32_t addr = getU32(payload, spipage::Address);
                    const uint32_t total = getU32(payload, spipage::TotalPages);
                    const uint32_t index = getU32(payload, spipage::PageIndex);
                    const uint32_t img = getU32(payload, spipage::ImageNo);
                    const uint32_t base = img == 0 ? spipage::Slot0Base : spipage::Slot1Base;
                    // The image number must be 0 or 1, the page count must be from 1 to 0x70000 /
                    // SpiPage, and the index must be below the count. The address must match the
                    // slot: page 2 of image 1, for example, must come at Slot1Base + 2 × SpiPage.
                    ok = img <= 1 && total > 0 && total <= 0x70000u / size::SpiPage && index < total
                         && addr == base + index * size::SpiPage;
                    if (ok) {
                        Private::Slot &slot = d->spiSlots[img];
                        // Page 0, or a changed page count, starts the slot over. Other pages add
                        // to what is already staged.
                        if (index == 0 || slot.totalPages != total) {
                            slot = Private::Slot();
                            slot.totalPages = total;
                        }
                        slot.verified = false;
                        d->lastImage = int(img);
                        d->pageImage = int(img);
                        d->pageIndex = index;
                        d->pageBuffer = payload.mid(spipage::HeaderSize);
                        d->expectedPacket = 1;
                        d->pageOk = true;
                    }
                }
            } else {
                // Later parts must have FwPacketN bytes and come in order. A wrong part clears the
                // expectation, so the rest of that page is refused until a new part 0 arrives.
                ok = payload.size() == size::FwPacketN && d->expectedPacket == part;
                if (ok) {
                    d->pageBuffer += payload;
                    d->expectedPacket = part == 8 ? -1 : part + 1;
                } else {
                    d->expectedPacket = -1;
                }
            }
            uint8_t st = ok ? status::Ok : status::SequenceFault;
            if (d->statusOverride.contains(cmd))
                st = d->statusOverride.value(cmd);
            if (st != status::Ok)
                d->pageOk = false;
            // A page is stored only after part 8, if every part was answered Ok and the buffer is
            // exactly one page long. Once the slot holds all its pages, that image's firmware
            // information is taken from the image's tail.
            if (ok && part == 8 && d->pageOk && d->pageBuffer.size() == size::SpiPage) {
                Private::Slot &slot = d->spiSlots[d->pageImage];
                slot.pages.insert(d->pageIndex, d->pageBuffer);
                if (uint32_t(slot.pages.size()) == slot.totalPages) {
                    const QByteArray image = stagedImage(d->pageImage);
                    d->fwInfo[d->pageImage == 0 ? int(FwBlock::Image1) : int(FwBlock::Image2)] =
                        image.right(size::FwInfo);
                }
            }
            reply(cmd, QByteArray(1, char(st)));
        }
        // Any other code: the unit does not answer it.
        break;
    }

    // Withholding comes after the switch, so the command still takes effect; only its replies are
    // swallowed.
    auto withheld = d->withheld.find(cmd);
    if (withheld != d->withheld.end() && withheld.value() != 0) {
        if (withheld.value() > 0)
            --withheld.value();
        return {};
    }
    // For example, a delta of −3 on a 1-byte status reply leaves an empty payload, and +2 appends
    // two 0x5A bytes.
    for (Message &m : replies) {
        const int delta = d->sizeDelta.value(m.cmd, 0);
        if (delta > 0)
            m.payload.append(QByteArray(delta, char(0x5A)));
        else if (delta < 0)
            m.payload.chop(qMin(-delta, m.payload.size()));
    }
    return replies;
}

const QVector<Message> &UnitEmulator::received() const { return d->received; }
void UnitEmulator::clearReceived() { d->received.clear(); }
void UnitEmulator::setRecordReceived(bool on) { d->recordReceived = on; }

QVector<Message> UnitEmulator::receivedWith(uint8_t cmd) const
{
    QVector<Message> out;
    for (const Message &m : qAsConst(d->received)) {
        if (m.cmd == cmd)
            out.append(m);
    }
    return out;
}

// A count of 0 ends withholding. A positive n swallows the next n replies, and a negative count
// swallows them all.
void UnitEmulator::withholdReplies(uint8_t cmd, int count)
{
    if (count == 0)
        d->withheld.remove(cmd);
    else
        d->withheld[cmd] = count;
}

void UnitEmulator::clearWithheld() { d->withheld.clear(); }

void UnitEmulator::setReplySizeDelta(uint8_t cmd, int delta)
{
    if (delta == 0)
        d->sizeDelta.remove(cmd);
    else
        d->sizeDelta[cmd] = delta;
}

// Setting Ok removes the override, so a status of Ok cannot be forced over an invalid payload.
void UnitEmulator::setStatusReply(uint8_t cmd, uint8_t status)
{
    if (status == status::Ok)
        d->statusOverride.remove(cmd);
    else
        d->statusOverride[cmd] = status;
}

void UnitEmulator::scriptStatus(uint8_t cmd, const QVector<int> &outcomes)
{
    // Outcomes are added to any still queued for the command; an empty list removes the whole
    // queue.
    if (outcomes.isEmpty())
        d->statusScript.remove(cmd);
    else
        d->statusScript[cmd] += outcomes;
}

void UnitEmulator::sendUnsolicited(uint8_t cmd, const QByteArray &payload) { emit unsolicited(Message{cmd, payload}); }
void UnitEmulator::dropConnection() { emit connectionDropRequested(); }

void UnitEmulator::dropOnCommand(uint8_t cmd, int count)
{
    if (count == 0)
        d->dropOn.remove(cmd);
    else
        d->dropOn[cmd] = count;
}

// All five failure modes go. The auto-restart and restart-delay settings stay as they are.
void UnitEmulator::clearFailureModes()
{
    d->withheld.clear();
    d->sizeDelta.clear();
    d->statusOverride.clear();
    d->dropOn.clear();
    d->statusScript.clear();
}

// ---------------------------------------------------------------------------

QByteArray UnitEmulator::parameters() const { return d->params; }
// A record of the right size is stored exactly as given; its CRC byte is not recomputed.
bool UnitEmulator::setParameters(const QByteArray &bytes)
{
    if (bytes.size() != size::Parameters)
        return false;
    d->params = bytes;
    return true;
}

QByteArray UnitEmulator::information() const { return d->info; }
bool UnitEmulator::setInformation(const QByteArray &bytes)
{
    if (bytes.size() != size::Information)
        return false;
    d->info = bytes;
    return true;
}

QByteArray UnitEmulator::network() const { return d->netconf; }
bool UnitEmulator::setNetwork(const QByteArray &bytes)
{
    if (bytes.size() != size::Netconf)
        return false;
    d->netconf = bytes;
    return true;
}

QByteArray UnitEmulator::ethParameters() const { return d->eth; }
bool UnitEmulator::setEthParameters(const QByteArray &bytes)
{
    if (bytes.size() != size::EthParameters)
        return false;
    d->eth = bytes;
    return true;
}

QByteArray UnitEmulator::liveValues() const { return d->live; }
bool UnitEmulator::setLiveValues(const QByteArray &bytes)
{
    if (bytes.size() != size::LiveValues)
        return false;
    d->live = bytes;
    return true;
}

QByteArray UnitEmulator::spiInfo() const { return d->spi; }
bool UnitEmulator::setSpiInfo(const QByteArray &bytes)
{
    if (bytes.size() != size::SpiInfo)
        return false;
    d->spi = bytes;
    return true;
}

QByteArray UnitEmulator::firmwareInfo(FwBlock block) const { return d->fwInfo[int(block)]; }
bool UnitEmulator::setFirmwareInfo(FwBlock block, const QByteArray &bytes)
{
    if (bytes.size() != size::FwInfo)
        return false;
    d->fwInfo[int(block)] = bytes;
    return true;
}

// A running, valid clock is the stored time plus the time elapsed since it was set. Otherwise the
// stored bytes come back unchanged, even if they are not a valid clock.
QByteArray UnitEmulator::timeDate() const
{
    if (d->clockRunning && validClock(d->clock))
        return clockBytes(clockToDateTime(d->clock).addMSecs(d->clockSetAt.elapsed()));
    return d->clock;
}

void UnitEmulator::setTimeDate(const QByteArray &bytes)
{
    // The bytes are cut or zero-padded to the record size. Restarting the timer makes a running
    // clock count on from exactly these bytes.
    d->clock = bytes.left(size::TimeDate).leftJustified(size::TimeDate, '\0');
    d->clockSetAt.start();
}

bool UnitEmulator::clockRunning() const { return d->clockRunning; }

void UnitEmulator::setClockRunning(bool running)
{
    if (running == d->clockRunning)
        return;
    // Stopping freezes the current running time into the stored bytes. Restarting the timer lets a
    // later start resume from the frozen value.
    if (!running)
        d->clock = timeDate();
    d->clockRunning = running;
    d->clockSetAt.start();
}

QByteArray UnitEmulator::serialNumber() const { return d->serial; }
void UnitEmulator::setSerialNumber(const QByteArray &bytes) { d->serial = bytes; }
QByteArray UnitEmulator::bootloaderSerialNumber() const { return d->bootSerial; }
void UnitEmulator::setBootloaderSerialNumber(const QByteArray &bytes) { d->bootSerial = bytes; }
QByteArray UnitEmulator::micSerialNumber() const { return d->micSerial; }
void UnitEmulator::setMicSerialNumber(const QByteArray &bytes) { d->micSerial = bytes; }

QByteArray UnitEmulator::macOctets() const { return d->mac; }

void UnitEmulator::setMacOctets(const QByteArray &six)
{
    // The octets are cut or zero-padded to six. The reply text and the network record's MAC field
    // are rebuilt from them.
    d->mac = six.left(6).leftJustified(6, '\0');
    d->macReply = macText(d->mac) + '\0';
    putText(d->netconf, netconf::MacAddress, 18, macText(d->mac));
}

QByteArray UnitEmulator::macAddressReply() const { return d->macReply; }
void UnitEmulator::setMacAddressReply(const QByteArray &bytes) { d->macReply = bytes; }

uint32_t UnitEmulator::bootloaderAddress() const { return d->bootloaderAddress; }
void UnitEmulator::setBootloaderAddress(uint32_t address) { d->bootloaderAddress = address; }

float UnitEmulator::calibrationResult(uint8_t cmd) const { return d->calibration.value(cmd); }
void UnitEmulator::setCalibrationResult(uint8_t cmd, float value) { d->calibration[cmd] = value; }

float UnitEmulator::measuredValue(uint8_t cmd) const
{
    // Gain and sensitivity come from the parameter record, so calibration and SetParameters show
    // up here. Other codes come from the map and give 0 if never set.
    if (cmd == code::GetPreAmpGain)
        return getFloat(d->params, param::PreAmpGain);
    if (cmd == code::GetMicSens)
        return getFloat(d->params, param::MicSensitivity);
    return d->measured.value(cmd);
}

void UnitEmulator::setMeasuredValue(uint8_t cmd, float value)
{
    if (cmd == code::GetPreAmpGain)
        putFloat(d->params, param::PreAmpGain, value);
    else if (cmd == code::GetMicSens)
        putFloat(d->params, param::MicSensitivity, value);
    else
        d->measured[cmd] = value;
}

QVector<HistoryDay> UnitEmulator::historyDays() const { return d->days; }

void UnitEmulator::setHistoryDays(const QVector<HistoryDay> &days)
{
    d->days = days;
    d->selectedDay = -1;
    d->hourCursor = 0;
}

// The header copies each display's weighting, Leq time and response from the current parameter
// record, so later parameter changes do not reach days already made.
HistoryDay UnitEmulator::makeHistoryDay(const QDate &date, const QVector<int> &hours) const
{
    HistoryDay day;
    day.key = bcdDate(date);
    day.header = QByteArray(size::DayHeader, '\0');
    for (int k = 0; k < 3; ++k) {
        const int src = param::Displays + k * param::DisplayStride;
        const int dst = k * dayheader::DisplayStride;
        day.header[dst] = d->params[src + param::DispWeighting];
        day.header[dst + 1] = d->params[src + param::DispLeqTime];
        day.header[dst + 2] = d->params[src + param::DispResponse];
    }
    day.header[dayheader::Day] = char(date.day());
    day.header[dayheader::Month] = char(date.month());
    putU16(day.header, dayheader::Year, uint16_t(date.year()));
    day.header[dayheader::DataMarker] = char(0x55);

    const int levelOffsets[5] = {hourblock::Display1Levels, hourblock::Display2Levels, hourblock::Display3Levels,
                                 hourblock::AverageALevels, hourblock::AverageCLevels};
    const int limitOffsets[3] = {hourblock::Display1Limit, hourblock::Display2Limit, hourblock::Display3Limit};
    for (int hour : hours) {
        QByteArray block(size::HourBlock, '\0');
        block[hourblock::Hour] = char(hour);
        block[hourblock::BlockMarker] = char(0xAA);
        for (int series = 0; series < 5; ++series) {
            for (int minute = 0; minute < 60; ++minute) {
                // Each minute's level is hourBase + wobble + 2 × series, where wobble lies in
                // −5..+5. For example, hour 10, minute 0, series 0 on day 8 gives (130 + 8) mod 11
                // − 5 = 1, so the level is 68 + 1 = 69.
                const int wobble = (minute * 7 + hour * 13 + series * 5 + date.day()) % 11 - 5;
                block[levelOffsets[series] + minute] = char(hourBase(hour) + wobble + series * 2);
            }
        }
        for (int k = 0; k < 3; ++k)
            block[limitOffsets[k]] = d->params[param::Displays + k * param::DisplayStride + param::DispThresholdYeRd];
        day.hours.append(block);
    }
    return day;
}

// Years since 2000, month and day each become two BCD digits, in bits 16–23, 8–15 and 0–7
// respectively.
uint32_t UnitEmulator::bcdDate(const QDate &date)
{
    const int y = date.year() - 2000;
    return uint32_t((y / 10) << 20 | (y % 10) << 16 | (date.month() / 10) << 12 | (date.month() % 10) << 8
                    | (date.day() / 10) << 4 | date.day() % 10);
}

uint32_t UnitEmulator::bcdTime(int hour, int minute, int second)
{
    // Same layout as bcdDate. For example, 23:30:00 gives 0x233000.
    return uint32_t((hour / 10) << 20 | (hour % 10) << 16 | (minute / 10) << 12 | (minute % 10) << 8
                    | (second / 10) << 4 | second % 10);
}

bool UnitEmulator::liveMode() const { return d->liveMode; }
void UnitEmulator::sendLiveValues() { emit unsolicited(Message{code::GetLiveValues, d->live}); }

QByteArray UnitEmulator::stagedImage(int imageNo) const
{
    if (imageNo < 0 || imageNo > 1)
        return {};
    const Private::Slot &slot = d->spiSlots[imageNo];
    QByteArray image;
    // Pages go in index order, and a missing page adds nothing. An incomplete image therefore
    // comes out shorter than totalPages × SpiPage, which FwCheckSum rejects.
    for (uint32_t i = 0; i < slot.totalPages; ++i)
        image += slot.pages.value(i);
    return image;
}

int UnitEmulator::stagedPageCount(int imageNo) const
{
    if (imageNo < 0 || imageNo > 1)
        return 0;
    return d->spiSlots[imageNo].pages.size();
}

QByteArray UnitEmulator::programmedImage() const { return d->programmed; }
void UnitEmulator::setAutoRestart(bool on) { d->autoRestart = on; }
// A negative delay is stored as 0, which restarts at once.
void UnitEmulator::setRestartAfter(int ms) { d->restartAfterMs = qMax(0, ms); }
bool UnitEmulator::restartPending() const { return d->restartTimer && d->restartTimer->isActive(); }

void UnitEmulator::restart(uint8_t cmd)
{
    // Only these two pairs switch the kind: a bootloader told to Reboot becomes the application,
    // and the application told to StartBootloader becomes the bootloader. Every other restart
    // keeps the kind.
    if (d->kind == UnitKind::MkIIBootloader && cmd == code::Reboot)
        d->kind = UnitKind::MkIIApplication;
    else if (d->kind == UnitKind::MkIIApplication && cmd == code::StartBootloader)
        d->kind = UnitKind::MkIIBootloader;
    // Live mode, the history selection and any page in progress are cleared. Records, staged slots
    // and the programmed image survive the restart.
    d->liveMode = false;
    d->selectedDay = -1;
    d->hourCursor = 0;
    d->expectedPacket = -1;
    emit restarted(d->kind);
}

// Polynomial 0x31, most significant bit first, starting value 0xFF and no final XOR. Empty input
// gives 0xFF, and the single byte 0x00 gives 0xAC.
uint8_t UnitEmulator::crc8(const char *data, int size)
{
    uint8_t crc = 0xFF;
    for (int i = 0; i < size; ++i) {
        crc ^= uint8_t(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x31) : uint8_t(crc << 1);
    }
    return crc;
}

} // namespace emu
