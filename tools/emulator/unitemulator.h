#pragma once

// Message-level model of one unit, for tests and manual trials. It knows the
// command codes and record layouts on its own (literal values, not the
// program's headers), so a layout slip in the program cannot cancel itself
// out in a test.

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QVector>

#include <cstdint>

namespace emu {

struct Message
{
    uint8_t cmd = 0;
    QByteArray payload;
};

enum class UnitKind {
    FirstGenApplication, // USB 0483:0002
    MkIIApplication,     // USB 0483:0003 or TCP
    MkIIBootloader,      // USB 16D0:0E9B or TCP
};

// Command codes as the unit knows them.
namespace code {
constexpr uint8_t Debug = 0x04;
constexpr uint8_t Reboot = 0x05;
constexpr uint8_t Fat32Error = 0x06;
constexpr uint8_t StartBootloader = 0x07;
constexpr uint8_t Log = 0x08;
constexpr uint8_t Reserved0C = 0x0C;
constexpr uint8_t GetdBAsample = 0x0E;
constexpr uint8_t GetdBCsample = 0x0F;
constexpr uint8_t GetdBsample = 0x10;
constexpr uint8_t GetmVSample = 0x11;
constexpr uint8_t CalibratePreAmp = 0x12;
constexpr uint8_t CalibrateMicSens = 0x13;
constexpr uint8_t GetParameters = 0x14;
constexpr uint8_t SetParameters = 0x15;
constexpr uint8_t FactoryParameters = 0x16;
constexpr uint8_t GetInformation = 0x17;
constexpr uint8_t SetInformation = 0x18;
constexpr uint8_t FactoryInformation = 0x19;
constexpr uint8_t GetTimeDate = 0x1E;
constexpr uint8_t SetTimeDate = 0x1F;
constexpr uint8_t LedTest = 0x29;
constexpr uint8_t SwitchPressed = 0x2A;
constexpr uint8_t GetSerialNumber = 0x32;
constexpr uint8_t GetMacAddress = 0x33;
constexpr uint8_t SetSerialNumber = 0x34;
constexpr uint8_t GetMicSerialNumber = 0x35;
constexpr uint8_t SetMicSerialNumber = 0x36;
constexpr uint8_t GetEthParameters = 0x46;
constexpr uint8_t SetEthParameters = 0x47;
constexpr uint8_t FactoryEthParameters = 0x48;
constexpr uint8_t GetLiveValues = 0x50;
constexpr uint8_t EnableLiveMode = 0x51;
constexpr uint8_t DisableLiveMode = 0x52;
constexpr uint8_t Fat32Dir = 0x64;
constexpr uint8_t Fat32Deleted = 0x65;
constexpr uint8_t GraphLegend = 0x78;
constexpr uint8_t GraphSamples = 0x79;
constexpr uint8_t GraphSamplesEnd = 0x7A;
constexpr uint8_t GetPreAmpGain = 0x82;
constexpr uint8_t GetMicSens = 0x83;
constexpr uint8_t FwGetBLDaddr = 0xB4;
constexpr uint8_t InfoImg1 = 0xB5;
constexpr uint8_t InfoImg2 = 0xB6;
constexpr uint8_t FwCheckSum = 0xBC;
constexpr uint8_t FwProgramStmFlash = 0xBD;
constexpr uint8_t FwDataPacket0 = 0xBE;
constexpr uint8_t FwDataPacket8 = 0xC6;
constexpr uint8_t CreateSampleFile = 0xC8;
constexpr uint8_t ResetSampleCntr = 0xC9;
constexpr uint8_t GetSamplesSectorCount = 0xCA;
constexpr uint8_t GetCurSampleNo = 0xCB;
constexpr uint8_t GetSampleFile = 0xCD;
constexpr uint8_t GetSampleToDay = 0xCE;
constexpr uint8_t GetSampleDay = 0xCF;
constexpr uint8_t DeleteAllSamples = 0xD0;
constexpr uint8_t EraseSector = 0xD1;
constexpr uint8_t GetSampleDayList = 0xD2;
constexpr uint8_t ChipErased = 0xD3;
constexpr uint8_t InfoBoot = 0xF1;
constexpr uint8_t InfoApp = 0xF2;
constexpr uint8_t InfoSpi = 0xFD;
} // namespace code

// Record sizes.
namespace size {
constexpr int Parameters = 360;
constexpr int Information = 152;
constexpr int Netconf = 112;
constexpr int EthParameters = 24;
constexpr int TimeDate = 8;
constexpr int LiveValues = 48;
constexpr int DayHeader = 32;
constexpr int HourBlock = 388;
constexpr int FwInfo = 40;
constexpr int SpiInfo = 104;
constexpr int SerialBuffer = 8;
constexpr int SpiPage = 4096;
constexpr int FwPacket0 = 512;
constexpr int FwPacketN = 450;
} // namespace size

// Field offsets of the records, as the unit lays them out.
namespace param {
constexpr int Illumination = 2;        // uint16, percent, 255 = automatic
constexpr int PreAmpGain = 4;          // float
constexpr int MicSensitivity = 8;      // float, volts
constexpr int MicCorrection = 12;      // float, dB
constexpr int Displays = 16;           // 3 x 8 bytes
constexpr int DisplayStride = 8;
constexpr int DispWeighting = 0;       // within a display block
constexpr int DispLeqTime = 1;
constexpr int DispResponse = 2;
constexpr int DispThresholdGrYe = 3;
constexpr int DispThresholdYeRd = 4;
constexpr int VuThresholdGrYe = 40;
constexpr int VuThresholdYeRd = 41;
constexpr int SlotTime = 48;           // uint32 BcdTime [8][4]
constexpr int SlotCorrection1 = 176;   // int8 [8][4], display 1
constexpr int SlotCorrection2 = 208;
constexpr int SlotCorrection3 = 240;
constexpr int SanctionDelay = 304;     // uint16, seconds << 4
constexpr int SanctionTime = 306;      // uint16, seconds << 4
constexpr int SanctionSource = 308;
constexpr int DstMode = 320;
constexpr int TheaterMode = 321;
constexpr int VuMeterLinked = 322;
constexpr int EqLevel = 327;           // uint8 [31], dB + 12
constexpr int Crc = 359;
} // namespace param

namespace info {
constexpr int SerialChangeDate = 4;    // uint32 BcdDate
constexpr int Crc = 151;
} // namespace info

namespace netconf {
constexpr int Dhcp = 3;
constexpr int Port = 6;                // uint16
constexpr int IpAddress = 8;           // text 16
constexpr int Gateway = 24;            // text 16
constexpr int SubnetMask = 40;         // text 16
constexpr int DnsServer = 56;          // text 16
constexpr int MacAddress = 72;         // text 18
constexpr int DnsName = 90;            // text 14
constexpr int Crc = 111;
} // namespace netconf

namespace eth {
constexpr int IpAddress = 8;           // 4 octets each
constexpr int Gateway = 12;
constexpr int SubnetMask = 16;
constexpr int DnsServer = 20;
} // namespace eth

namespace timedate {
constexpr int Second = 0;
constexpr int Minute = 1;
constexpr int Hour = 2;
constexpr int Day = 3;
constexpr int Weekday = 4;             // 1 = Monday .. 7 = Sunday
constexpr int Month = 5;
constexpr int Year = 6;                // uint16
} // namespace timedate

namespace live {
constexpr int DisplayStride = 8;       // displays at 0, 8, 16
constexpr int LevelColour = 0;
constexpr int Weighting = 1;
constexpr int Level = 2;
constexpr int LeqValue = 3;
constexpr int Response = 6;
constexpr int VuColour = 24;
constexpr int VuMinimum = 25;
constexpr int VuMaximum = 26;
constexpr int VuValue = 27;
constexpr int ErrorCode = 40;
constexpr int ErrorFlag = 41;
} // namespace live

namespace dayheader {
constexpr int DisplayStride = 8;       // weighting, leqTime, response at 0, 8, 16
constexpr int Day = 24;
constexpr int Month = 25;
constexpr int Year = 26;               // uint16
constexpr int DataMarker = 29;         // 0x55
} // namespace dayheader

namespace hourblock {
constexpr int Hour = 0;
constexpr int BlockMarker = 1;         // 0xAA
constexpr int Display1Levels = 4;
constexpr int Display1Limit = 65;
constexpr int Display2Levels = 68;
constexpr int Display2Limit = 129;
constexpr int Display3Levels = 132;
constexpr int Display3Limit = 193;
constexpr int AverageALevels = 196;
constexpr int AverageCLevels = 260;
} // namespace hourblock

namespace fwinfo {
constexpr int Identification = 20;     // 2 characters
constexpr int BuildDate = 22;          // uint16: day | month << 5 | (year - 2000) << 9
constexpr int MinorVersion = 24;
constexpr int MajorVersion = 25;
constexpr int Checksum = 36;           // uint32
} // namespace fwinfo

namespace spiinfo {
constexpr int ChipStride = 24;         // four chips at 0, 24, 48, 72
constexpr int Manufacturer = 0;
constexpr int Capacity = 1;
constexpr int MaxAddress = 4;          // uint32
constexpr int MaxSectors = 8;          // uint16
constexpr int UniqueId = 16;           // uint64
constexpr int MemoryMaxAddress = 96;   // uint32
} // namespace spiinfo

namespace spipage {
constexpr int Address = 0;             // uint32
constexpr int TotalPages = 4;          // uint32
constexpr int PageIndex = 8;           // uint32
constexpr int ImageNo = 12;            // uint32
constexpr int HeaderSize = 16;
constexpr uint32_t Slot0Base = 0x120000;
constexpr uint32_t Slot1Base = 0x190000;
} // namespace spipage

// Status bytes the unit answers with.
namespace status {
constexpr uint8_t Ok = 0;
constexpr uint8_t ChecksumFault = 1;   // also: record refused (wrong size or value)
constexpr uint8_t EraseFault = 2;
constexpr uint8_t ProgramFault = 3;
constexpr uint8_t SequenceFault = 4;   // firmware packet out of order
} // namespace status

// Which firmware information block.
enum class FwBlock { Boot, App, Image1, Image2 };

// One logged day: its BcdDate key, the 32-byte header and the hour blocks in
// the order the unit sends them.
struct HistoryDay
{
    uint32_t key = 0;
    QByteArray header;
    QVector<QByteArray> hours;
};

class UnitEmulator : public QObject
{
    Q_OBJECT

public:
    explicit UnitEmulator(UnitKind kind = UnitKind::MkIIApplication, QObject *parent = nullptr);
    ~UnitEmulator() override;

    UnitKind kind() const;
    void setKind(UnitKind kind);

    // One message from the configurator; returns what the unit answers, in
    // order (empty when it answers nothing or the reply is withheld).
    QVector<Message> handleMessage(uint8_t cmd, const QByteArray &payload);

    // Every message handed to handleMessage(), in order.
    const QVector<Message> &received() const;
    void clearReceived();
    // Received messages with one code, in order.
    QVector<Message> receivedWith(uint8_t cmd) const;
    // Keep the received list (on by default; a long-running server turns it off).
    void setRecordReceived(bool on);

    // Failure modes.
    void withholdReplies(uint8_t cmd, int count = -1); // -1: until cleared
    void clearWithheld();
    void setReplySizeDelta(uint8_t cmd, int delta);    // 0 restores the right size
    void setStatusReply(uint8_t cmd, uint8_t status);  // status byte of set/write commands
    // The next commands with this code, one entry each in order: the status
    // byte it answers (0: done), or ReplyLost (done, the reply never sent),
    // after what is left of an earlier script; an empty list ends the script.
    // Then as before.
    static constexpr int ReplyLost = -1;
    void scriptStatus(uint8_t cmd, const QVector<int> &outcomes);
    void sendUnsolicited(uint8_t cmd, const QByteArray &payload); // emits unsolicited()
    void dropConnection();                                         // emits connectionDropRequested()
    // Drops the connection instead of answering the next `count` messages
    // with this code (-1: every one until cleared by count 0).
    void dropOnCommand(uint8_t cmd, int count = 1);
    // Clears every failure mode above.
    void clearFailureModes();

    // Restores every record, serial number and history day of the unit's
    // defaults (failure modes and the received list stay).
    void resetToDefaults();

    // Records as bytes. Setters refuse (return false) a wrong size.
    QByteArray parameters() const;
    bool setParameters(const QByteArray &bytes);
    QByteArray information() const;
    bool setInformation(const QByteArray &bytes);
    QByteArray network() const;                 // mkII network record (112)
    bool setNetwork(const QByteArray &bytes);
    QByteArray ethParameters() const;           // first-generation network reply (24)
    bool setEthParameters(const QByteArray &bytes);
    QByteArray liveValues() const;
    bool setLiveValues(const QByteArray &bytes);
    QByteArray spiInfo() const;
    bool setSpiInfo(const QByteArray &bytes);
    QByteArray firmwareInfo(FwBlock block) const;
    bool setFirmwareInfo(FwBlock block, const QByteArray &bytes);

    // Clock as the 8-byte record. While the clock runs, a get returns the
    // set time plus the time elapsed since (when the set bytes form a valid
    // date and time); stopped, it returns the set bytes unchanged.
    QByteArray timeDate() const;
    void setTimeDate(const QByteArray &bytes);  // any 8 bytes, also invalid ones
    bool clockRunning() const;
    void setClockRunning(bool running);

    // Serial numbers, exactly as the unit answers them (any length). The
    // application and the bootloader have their own; a set command keeps the
    // stored length.
    QByteArray serialNumber() const;
    void setSerialNumber(const QByteArray &bytes);
    QByteArray bootloaderSerialNumber() const;
    void setBootloaderSerialNumber(const QByteArray &bytes);
    QByteArray micSerialNumber() const;
    void setMicSerialNumber(const QByteArray &bytes);
    // MAC address: the six octets (discovery reply) and the text reply.
    QByteArray macOctets() const;
    void setMacOctets(const QByteArray &six);
    QByteArray macAddressReply() const;
    void setMacAddressReply(const QByteArray &bytes);

    // Bootloader start address as the unit reports it.
    uint32_t bootloaderAddress() const;
    void setBootloaderAddress(uint32_t address);

    // Values of the calibration and measured-value replies.
    float calibrationResult(uint8_t cmd) const; // CalibratePreAmp / CalibrateMicSens
    void setCalibrationResult(uint8_t cmd, float value);
    float measuredValue(uint8_t cmd) const;     // 0x0E..0x11, 0x82, 0x83
    void setMeasuredValue(uint8_t cmd, float value);

    // Sample history.
    QVector<HistoryDay> historyDays() const;
    void setHistoryDays(const QVector<HistoryDay> &days);
    // A day built the way the unit logs it: header from the current
    // parameter record, one block per listed hour with a level pattern.
    HistoryDay makeHistoryDay(const QDate &date, const QVector<int> &hours) const;
    static uint32_t bcdDate(const QDate &date);
    static uint32_t bcdTime(int hour, int minute, int second);

    // Live mode of a first-generation unit (switched by 0x51 / 0x52).
    bool liveMode() const;
    // Emits the live values as an unsolicited message, as a unit in live mode does.
    void sendLiveValues();

    // SPI staging (bootloader): the pages received for an image slot, and
    // the image the last successful program command copied into flash.
    QByteArray stagedImage(int imageNo) const;  // pages 0..n-1 concatenated, missing ones empty
    int stagedPageCount(int imageNo) const;
    QByteArray programmedImage() const;

    // Restart on 0x05 / 0x07: an mkII unit switches between application and
    // bootloader and emits restarted(). On by default.
    void setAutoRestart(bool on);
    // The unit runs on as it is for `ms` after a restart command (answering
    // as before), then restarts; 0, the default, restarts at once. Further
    // restart commands while it runs on change nothing.
    void setRestartAfter(int ms);
    bool restartPending() const;

    // CRC-8 (poly 0x31, init 0xFF) as the unit's records carry it.
    static uint8_t crc8(const char *data, int size);

signals:
    // A message handled, with what the unit answers (after the failure
    // modes), as handleMessage() returns it.
    void messageHandled(const emu::Message &request, const QVector<emu::Message> &replies);
    void unsolicited(const emu::Message &message);
    void connectionDropRequested();
    void restarted(emu::UnitKind kind);

private:
    QVector<Message> respond(uint8_t cmd, const QByteArray &payload);
    void restart(uint8_t cmd);

    struct Private;
    Private *d;
};

} // namespace emu

Q_DECLARE_METATYPE(emu::Message)
Q_DECLARE_METATYPE(emu::UnitKind)
