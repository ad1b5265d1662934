/*
 * Holds the table of reply commands, with the size rule that each handler applies before reading a
 * payload and how a rejected size is logged. replyRule finds a command's row by a linear scan and
 * returns a pointer into the static table, or nullptr when no row has that code. replySizeAccepted
 * judges a payload size against that row. replyWrongSizeLine builds the log line for a rejected
 * size, so a caller looks up the rule first and then passes the same size and generation flag to
 * both. replyRuleCount and replyRuleAt walk the table by position.
 */
#include "controller/replyrule.h"

#include "protocol/devicecommand.h"

#include <iterator>

namespace {

// These short names keep the table rows narrow. Each row gives the code, name, size rule, size,
// alternative size, reporting mode, log format and whether that format also takes the expected
// size. Only cmdFwGetBLDaddr is marked Silent. Rows with Any or NotRead carry 0 sizes, and
// StatusByte rows carry 1.
constexpr WrongSize L = WrongSize::Log;
constexpr WrongSize S = WrongSize::Silent;

// Ordered by code.
const ReplyRule Rules[] = {
    {CmdDebug, "CmdDebug", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdFat32Error, "CmdFat32Error", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdLog, "CmdLog", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdReserved0C, "CmdReserved0C", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdGetdBAsample, "CmdGetdBAsample", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetdBAsample: invalid length received", false},
    {CmdGetdBCsample, "CmdGetdBCsample", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetdBCsample: invalid length received", false},
    {CmdGetdBsample, "CmdGetdBsample", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetdBsample: invalid length received", false},
    {CmdGetmVSample, "CmdGetmVSample", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetmVSample: invalid length received", false},
    {CmdCalibratePreAmp, "CmdCalibratePreAmp", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdCalibratePreAmp: invalid length received", false},
    {CmdCalibrateMicSens, "CmdCalibrateMicSens", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdCalibrateMicSens: invalid length received", false},
    {CmdGetParameters, "CmdGetParameters", SizeRule::Exactly, 360, 0, L,
     "ProcessMsg-> CmdGetParameters Err: size of Orvikparam: %u != received size: %u", true},
    {CmdSetParameters, "CmdSetParameters", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdFactoryParameters, "CmdFactoryParameters", SizeRule::Exactly, 1, 0, L,
     "ProcessMsg-> CmdFactoryParameters: invalid length received: %u", false},
    {CmdGetInformation, "CmdGetInformation", SizeRule::Exactly, 152, 0, L,
     "ProcessMsg-> CmdGetInformation Err: size of Orvikinfo: %u != received size: %u", true},
    {CmdSetInforMation, "CmdSetInforMation", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdFactoryInformation, "CmdFactoryInformation", SizeRule::Exactly, 1, 0, L,
     "ProcessMsg-> CmdFactoryInformation: invalid length received: %u", false},
    {CmdGetTimeDate, "CmdGetTimeDate", SizeRule::Exactly, 8, 0, L,
     "ProcessMsg-> CmdGetTimeDate invalid length: %u", false},
    {CmdSetTimeDate, "CmdSetTimeDate", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdLedTest, "CmdLedTest", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdSwitchPressed, "CmdSwitchPressed", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdGetSerialNumberOrvik, "CmdGetSerialNumberOrvik", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdGetMacAddress, "CmdGetMacAddress", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdSetSerialNumber, "CmdSetSerialNumber", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdGetMicSerialNumber, "CmdGetMicSerialNumber", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdSetMicSerialNumber, "CmdSetMicSerialNumber", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdGetEthParameters, "CmdGetEthParameters", SizeRule::NetworkRecord, 112, 24, L, nullptr, false},
    {CmdSetEthParameters, "CmdSetEthParameters", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdFactoryEthParameters, "CmdFactoryEthParameters", SizeRule::Exactly, 1, 0, L,
     "ProcessMsg-> CmdFactoryEthParameters: invalid length received: %u", false},
    {CmdGetLiveValues, "CmdGetLiveValues", SizeRule::Exactly, 48, 0, L,
     "ProcessMsg-> CmdGetLiveValues: LiveData sizeof: %u != received size: %u", true},
    {CmdEnableLiveMode, "CmdEnableLiveMode", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdDisableLiveMode, "CmdDisableLiveMode", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdFat32Dir, "CmdFat32Dir", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdFat32Deleted, "CmdFat32Deleted", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdGraphLegend, "CmdGraphLegend", SizeRule::Exactly, 32, 0, L,
     "ProcessMsg-> CmdGraphLegend: invalid length received: %u", false},
    {CmdGraphSamples, "CmdGraphSamples", SizeRule::Exactly, 388, 0, L,
     "ProcessMsg-> CmdGraphSamples: invalid length received: %u", false},
    {CmdGraphSamplesEnd, "CmdGraphSamplesEnd", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdGetPreAmpGain, "CmdGetPreAmpGain", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetPreAmpGain: invalid length received", false},
    {CmdGetMicSens, "CmdGetMicSens", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetMicSens: invalid length received", false},
    {cmdFwGetBLDaddr, "cmdFwGetBLDaddr", SizeRule::Exactly, 4, 0, S, nullptr, false},
    {cmdINFO_IMG1, "cmdINFO_IMG1", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdINFO_IMG2, "cmdINFO_IMG2", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwCheckSum, "cmdFwCheckSum", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {cmdFwProgramStmFlash, "cmdFwProgramStmFlash", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    // Packet replies reach the updater whatever their size: a wrong one is
    // a fault of the staging, never skipped.
    {cmdFwDataPacket0, "cmdFwDataPacket0", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket1, "cmdFwDataPacket1", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket2, "cmdFwDataPacket2", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket3, "cmdFwDataPacket3", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket4, "cmdFwDataPacket4", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket5, "cmdFwDataPacket5", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket6, "cmdFwDataPacket6", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket7, "cmdFwDataPacket7", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdFwDataPacket8, "cmdFwDataPacket8", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdCreateSampleFile, "CmdCreateSampleFile", SizeRule::Exactly, 4, 0, L, nullptr, false},
    {CmdResetSampleCntr, "CmdResetSampleCntr", SizeRule::NotRead, 0, 0, L, nullptr, false},
    {CmdGetSamplesSectorCount, "CmdGetSamplesSectorCount", SizeRule::Exactly, 4, 0, L, nullptr, false},
    {CmdGetCurSampleNo, "CmdGetCurSampleNo", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdGetSampleFile, "CmdGetSampleFile", SizeRule::ExactlyOrAlt, 4, 1, L,
     "ProcessMsg-> CmdGetSampleFile: invalid length received: %u", false},
    {CmdGetSampleToDay, "CmdGetSampleToDay", SizeRule::ExactlyOrAlt, 4, 1, L,
     "ProcessMsg-> CmdGetSampleToDay: invalid length received: %u", false},
    {CmdGetSampleDay, "CmdGetSampleDay", SizeRule::Exactly, 4, 0, L,
     "ProcessMsg-> CmdGetSampleDay: invalid length received: %u", false},
    {CmdDeleteAllSamples, "CmdDeleteAllSamples", SizeRule::StatusByte, 1, 0, L, nullptr, false},
    {CmdEraseSector, "CmdEraseSector", SizeRule::Exactly, 4, 0, L, nullptr, false},
    {CmdGetSampleDayList, "CmdGetSampleDayList", SizeRule::Any, 0, 0, L, nullptr, false},
    {CmdChipErased, "CmdChipErased", SizeRule::Exactly, 4, 0, L, nullptr, false},
    {cmdINFO_BOOT, "cmdINFO_BOOT", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdINFO_APP, "cmdINFO_APP", SizeRule::Any, 0, 0, L, nullptr, false},
    {cmdINFO_SPI, "cmdINFO_SPI", SizeRule::Exactly, 104, 0, L, "ProcessMsg->cmdINFO_SPI invalid size received", false},
};

} // namespace

const ReplyRule *replyRule(uint cmd)
{
    // The first match is returned. The pointer refers to the static table and stays valid for the
    // whole run.
    for (const ReplyRule &r : Rules) {
        if (r.cmd == cmd)
            return &r;
    }
    return nullptr;
}

bool replySizeAccepted(const ReplyRule &rule, unsigned size, bool mkII)
{
    switch (rule.rule) {
    // Rules that do not read the payload, or that read any size, accept every size, an empty
    // payload included.
    case SizeRule::NotRead:
    case SizeRule::Any:
        return true;
    case SizeRule::StatusByte:
        // A status reply needs only its first byte; longer payloads pass too.
        return size >= 1;
    case SizeRule::Exactly:
        return size == rule.size;
    case SizeRule::ExactlyOrAlt:
        // CmdGetSampleFile, for example, accepts 4 or 1 bytes and rejects 2.
        return size == rule.size || size == rule.altSize;
    case SizeRule::NetworkRecord:
        // The generation picks the size: 112 bytes from an mkII unit, 24 otherwise. So a 24-byte
        // reply flagged as mkII is rejected.
        return size == (mkII ? rule.size : rule.altSize);
    }
    return false;
}

QString replyWrongSizeLine(const ReplyRule &rule, unsigned size, bool mkII)
{
    // cmdFwGetBLDaddr is the only Silent row, so a wrong size for it yields an empty string.
    if (rule.onWrongSize == WrongSize::Silent)
        return {};
    // The network record has two fixed lines, one per generation, each showing the received size.
    if (rule.rule == SizeRule::NetworkRecord) {
        return mkII ? QString::asprintf("ProcessMsg-> CmdGetEthParameters: Orvik mkII invalid length received: %u", size)
                    : QString::asprintf("ProcessMsg-> CmdGetEthParameters: invalid length received: %u", size);
    }
    // A row without a format gets the generic line: CmdCreateSampleFile with 3 bytes logs
    // "ProcessMsg-> CmdCreateSampleFile: invalid length received: 3".
    if (!rule.wrongSizeFormat)
        return QString::asprintf("ProcessMsg-> %s: invalid length received: %u", rule.name, size);
    if (rule.sizeTwice)
        return QString::asprintf(rule.wrongSizeFormat, rule.size, size);
    // A format with a placeholder takes only the received size. A format with none, such as the
    // cmdINFO_SPI line, is logged as written.
    if (QByteArray(rule.wrongSizeFormat).contains('%'))
        return QString::asprintf(rule.wrongSizeFormat, size);
    return QString::fromLatin1(rule.wrongSizeFormat);
}

int replyRuleCount()
{
    // The count comes from the table itself, so it follows any row that is added or removed.
    return int(std::size(Rules));
}

const ReplyRule &replyRuleAt(int index)
{
    // The index must lie in 0 to replyRuleCount() - 1; it is used as given.
    return Rules[index];
}
