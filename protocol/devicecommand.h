#pragma once

#include <cstddef>
#include <cstdint>

// One-byte command codes of the unit's message channel. A reply carries the
// code of the request it answers; the unit's own messages (log texts,
// file-system events, switch presses, measured values) carry their own code.
// The links, the firmware update and the controller include this file; it
// includes nothing of the program.
enum DeviceCommand : uint8_t {
    // Unit events, tests and diagnostics; unit control
    CmdDebug = 0x04,
    CmdReboot = 0x05,
    CmdFat32Error = 0x06,
    CmdStartBootloader = 0x07,
    CmdLog = 0x08,
    CmdReserved0C = 0x0C,

    // Calibration and measured values (32-bit little-endian floats)
    CmdGetdBAsample = 0x0E,
    CmdGetdBCsample = 0x0F,
    CmdGetdBsample = 0x10,
    CmdGetmVSample = 0x11,
    CmdCalibratePreAmp = 0x12,
    CmdCalibrateMicSens = 0x13,

    // Records and factory defaults
    CmdGetParameters = 0x14,
    CmdSetParameters = 0x15,
    CmdFactoryParameters = 0x16,
    CmdGetInformation = 0x17,
    CmdSetInforMation = 0x18,
    CmdFactoryInformation = 0x19,

    // Clock
    CmdGetTimeDate = 0x1E,
    CmdSetTimeDate = 0x1F,

    CmdLedTest = 0x29,
    CmdSwitchPressed = 0x2A,

    // Serial numbers and MAC address
    CmdGetSerialNumberOrvik = 0x32,
    CmdGetMacAddress = 0x33,
    CmdSetSerialNumber = 0x34,
    CmdGetMicSerialNumber = 0x35,
    CmdSetMicSerialNumber = 0x36,

    // Network record
    CmdGetEthParameters = 0x46,
    CmdSetEthParameters = 0x47,
    CmdFactoryEthParameters = 0x48,

    // Live values
    CmdGetLiveValues = 0x50,
    CmdEnableLiveMode = 0x51,
    CmdDisableLiveMode = 0x52,

    CmdFat32Dir = 0x64,
    CmdFat32Deleted = 0x65,

    // History and sample storage
    CmdGraphLegend = 0x78,
    CmdGraphSamples = 0x79,
    CmdGraphSamplesEnd = 0x7A,

    CmdGetPreAmpGain = 0x82,
    CmdGetMicSens = 0x83,

    // Firmware and flash information
    cmdFwGetBLDaddr = 0xB4,
    cmdINFO_IMG1 = 0xB5,
    cmdINFO_IMG2 = 0xB6,
    cmdFwCheckSum = 0xBC,
    cmdFwProgramStmFlash = 0xBD,
    cmdFwDataPacket0 = 0xBE,
    cmdFwDataPacket1 = 0xBF,
    cmdFwDataPacket2 = 0xC0,
    cmdFwDataPacket3 = 0xC1,
    cmdFwDataPacket4 = 0xC2,
    cmdFwDataPacket5 = 0xC3,
    cmdFwDataPacket6 = 0xC4,
    cmdFwDataPacket7 = 0xC5,
    cmdFwDataPacket8 = 0xC6,

    // History and sample storage (continued)
    CmdCreateSampleFile = 0xC8,
    CmdResetSampleCntr = 0xC9,
    CmdGetSamplesSectorCount = 0xCA,
    CmdGetCurSampleNo = 0xCB,
    CmdGetSampleFile = 0xCD,
    CmdGetSampleToDay = 0xCE,
    CmdGetSampleDay = 0xCF,
    CmdDeleteAllSamples = 0xD0,
    CmdEraseSector = 0xD1,
    CmdGetSampleDayList = 0xD2,
    CmdChipErased = 0xD3,

    // First-generation bootloader report codes (its own USB device, never on
    // the message channel). 0xF1 and 0xF2 mean the same in both protocols.
    cmdSYNC = 0xF0,
    cmdINFO_BOOT = 0xF1,
    cmdINFO_APP = 0xF2,
    cmdSTATE = 0xF3,
    cmdCHECKSUM = 0xF5,
    cmdWRITE = 0xF6,
    cmdERASE = 0xF7,
    cmdRUN = 0xF8,

    cmdINFO_SPI = 0xFD,
};

// Largest payload each link carries in one message: 15 USB reports of 60
// bytes, a TCP frame of 1024 bytes less its 4-byte header. The links take
// their bounds from here.
constexpr std::size_t UsbMaxPayload = 900;
constexpr std::size_t TcpMaxPayload = 1020;

// Largest message the configurator sends (cmdFwDataPacket0) and the size of
// each of the following packets cmdFwDataPacket1 .. cmdFwDataPacket8.
constexpr std::size_t FwDataPacket0Size = 512;
constexpr std::size_t FwDataPacketSize = 450;
static_assert(FwDataPacket0Size <= UsbMaxPayload && FwDataPacket0Size <= TcpMaxPayload,
              "a firmware packet travels whole on either link");

// Status byte of set, factory-default, sample-deletion and firmware replies:
// 0 is success, anything else is the unit's error code.
constexpr uint8_t StatusOk = 0;

// Fixed one-byte arguments.
constexpr uint8_t LedTestArgument = 0x50;
constexpr uint8_t DeleteAllSamplesArgument = 0x55;
