// Main window: the reply dispatcher and the handlers of the clock, serial
// number, calibration, measured-value, diagnostic and sample-storage replies.

#include "controller/mainwindow.h"

#include "controller/payloadtext.h"
#include "controller/replyrule.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"

#include <QDate>
#include <QDebug>
#include <QTime>

#include <cmath>
#include <cstring>

namespace {

// Copies the bytes instead of casting, so a payload at any alignment is read without breaking
// aliasing rules; the bytes are taken in host order, and p must hold at least sizeof(float) of
// them.
float floatAt(const uint8_t *p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Same as floatAt for a 32-bit unsigned value: sizeof(uint32_t) bytes in host order, read at any
// alignment.
uint32_t u32At(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Replies the window shows or keeps as the shown unit's.
bool describesShownUnit(uint cmd)
{
    switch (cmd) {
    case CmdGetLiveValues:
    case CmdGetTimeDate:
    case CmdGetSerialNumberOrvik:
    case CmdGetMicSerialNumber:
    case CmdGetMacAddress:
    case CmdGetParameters:
    case CmdSetParameters:
    case CmdFactoryParameters:
    case CmdGetInformation:
    case CmdSetInforMation:
    case CmdFactoryInformation:
    case CmdGetEthParameters:
    case CmdSetEthParameters:
    case CmdFactoryEthParameters:
        return true;
    default:
        return false;
    }
}

} // namespace

// True when any of the four mkII link flags is set. ProcessMsg asks this only for the
// network-parameters reply, whose accepted size depends on it.
bool MainWindow::unitIsMkII() const
{
    const DeviceLink link = deviceLink();
    return link.UsbAppMkII || link.UsbBootMkII || link.TcpAppMkII || link.TcpBootMkII;
}

void MainWindow::ProcessMsg(uint Cmd, uint8_t *pData, uint size)
{
    // A reply that arrives once the form is gone (ui null) is dropped before any widget is
    // touched.
    if (!ui)
        return;
    // A null payload is treated as empty, so the size check and the byte loops below never read
    // through it.
    if (!pData)
        size = 0;
    // Commands without a reply rule are only dumped byte by byte by logDefault; no handler sees
    // them.
    const ReplyRule *rule = replyRule(Cmd);
    if (!rule) {
        logDefault(Cmd, pData, size);
        return;
    }
    // For every other command the flag passed to the size check is true.
    const bool mkII = Cmd == CmdGetEthParameters ? unitIsMkII() : true;
    // The handlers below read fixed offsets, such as pData[0], four bytes or a whole struct,
    // without checking size themselves, so they rely on this check having passed.
    if (!replySizeAccepted(*rule, size, mkII)) {
        const QString line = replyWrongSizeLine(*rule, size, mkII);
        if (!line.isEmpty())
            qDebug().noquote() << line;
        // A wrong-size SPI information reply also logs the received size against the size of the
        // structure it should fill.
        if (Cmd == cmdINFO_SPI)
            logSpiInfoSize(size);
        return;
    }
    // The first payload byte, or 0 when the payload is empty.
    const uint8_t status = size > 0 ? pData[0] : 0;
    // What describes the unit comes only from the link the window talks to:
    // a USB unit asked before the TCP link came up says nothing about the
    // TCP peer, and its records are not the peer's.
    const QObject *from = sender();
    // sender() is null when ProcessMsg is called directly rather than through a signal, so such
    // calls are never filtered here.
    if (from && from != routedLink() && describesShownUnit(Cmd)) {
        qDebug("ProcessMsg-> %s from a unit the window does not show, ignored", rule->name);
        return;
    }

    switch (Cmd) {
    // Accepted and deliberately left without any action.
    case CmdReserved0C:
    case CmdLedTest:
        break;

    // Live values
    case CmdGetLiveValues:
        handleLiveValues(pData);
        break;
    case CmdEnableLiveMode:
        qDebug("ProcessMsg-> CmdEnableLiveMode: LivedMode enabled");
        break;
    case CmdDisableLiveMode:
        qDebug("ProcessMsg-> CmdDisableLiveMode: LivedMode disabled");
        break;

    // Clock, serial numbers, MAC address
    case CmdGetTimeDate:
        handleTimeDate(pData);
        break;
    case CmdSetTimeDate:
        if (status == StatusOk)
            qDebug("ProcessMsg-> CmdSetTimeDate succesfull changed");
        else
            qDebug("ProcessMsg-> CmdSetTimeDate HAL error code: 0x%02hx", ushort(status));
        break;
    case CmdGetSerialNumberOrvik:
        handleSerialNumber(pData, size);
        break;
    case CmdGetMacAddress: {
        const QString text = payloadTextToNul(pData, size);
        ui->lineEditMacAddress->setText(text);
        qDebug("ProcessMsg-> CmdGetMacAddress: %s", utf8(text).constData());
        break;
    }
    case CmdSetSerialNumber:
    case CmdSetMicSerialNumber:
    case CmdSetParameters:
    case CmdSetInforMation:
    case CmdSetEthParameters:
        // The counter is only lowered while above zero, so a set-information reply that matches no
        // request leaves it at zero rather than driving it below.
        if (Cmd == CmdSetInforMation && m_infoSetsUnanswered > 0)
            --m_infoSetsUnanswered;
        // What lands after a set's status was answered after the set.
        if (Cmd == CmdSetParameters)
            m_records.param.setAnswered();
        else if (Cmd == CmdSetInforMation)
            m_records.info.setAnswered();
        else if (Cmd == CmdSetEthParameters)
            m_records.net.setAnswered();
        handleStatusReply(rule->name, status);
        break;
    case CmdGetMicSerialNumber:
        handleMicSerialNumber(pData, size);
        break;

    // Calibration, measured values, diagnostics
    case CmdCalibratePreAmp:
    // Both calibration replies carry one float; handleCalibration tells them apart by Cmd.
    case CmdCalibrateMicSens:
        handleCalibration(Cmd, pData);
        break;
    case CmdGetdBAsample:
    case CmdGetdBCsample:
    case CmdGetdBsample:
    case CmdGetmVSample:
    case CmdGetPreAmpGain:
    case CmdGetMicSens:
        handleMeasuredValue(Cmd, pData);
        break;
    case CmdDebug:
        for (uint i = 0; i < size; ++i)
            qDebug("ProcessMsg-> CmdDebug: pData[%u]: 0x%02hx", i, ushort(pData[i]));
        break;
    case CmdFat32Error:
        // The status byte is read as signed, so 0xFF logs as -1.
        qDebug("ProcessMsg-> CmdFat32Error: %i", int(int8_t(status)));
        break;
    case CmdLog:
        qDebug("ProcessMsg-> CmdLog: %s", utf8(payloadText(pData, size)).constData());
        break;
    case CmdFat32Dir:
        qDebug("ProcessMsg-> CmdFat32Dir: %s", utf8(payloadText(pData, size)).constData());
        break;
    case CmdFat32Deleted:
        qDebug("ProcessMsg-> CmdFat32Deleted: %s", utf8(payloadText(pData, size)).constData());
        break;
    case CmdSwitchPressed:
        qDebug("ProcessMsg-> CmdSwitchPressed: switch pressed");
        for (uint i = 0; i < size; ++i)
            qDebug("ProcessMsg-> pData[%u]: %u", i, uint(pData[i]));
        break;

    // Records
    case CmdGetParameters:
        handleParameters(pData, size);
        break;
    case CmdGetInformation:
        handleInformation(pData, size);
        break;
    case CmdGetEthParameters:
        handleNetwork(pData, size);
        break;
    case CmdFactoryParameters:
    case CmdFactoryInformation:
    case CmdFactoryEthParameters:
        // Factory replies are judged by their status byte alone.
        handleFactoryReply(Cmd, status);
        break;

    // Sample storage
    case CmdCreateSampleFile:
    case CmdResetSampleCntr:
    case CmdGetSamplesSectorCount:
    case CmdGetCurSampleNo:
    case CmdDeleteAllSamples:
    case CmdEraseSector:
    case CmdChipErased:
        handleSampleStorage(Cmd, pData, size);
        break;

    // History retrieval
    case CmdGraphLegend:
    case CmdGraphSamples:
    case CmdGraphSamplesEnd:
    case CmdGetSampleFile:
    case CmdGetSampleToDay:
    case CmdGetSampleDay:
    case CmdGetSampleDayList:
        handleHistory(Cmd, pData, size);
        break;

    // Firmware and flash
    case cmdINFO_BOOT:
    case cmdINFO_APP:
    case cmdINFO_IMG1:
    case cmdINFO_IMG2:
    case cmdFwGetBLDaddr:
    case cmdFwDataPacket0:
    case cmdFwDataPacket1:
    case cmdFwDataPacket2:
    case cmdFwDataPacket3:
    case cmdFwDataPacket4:
    case cmdFwDataPacket5:
    case cmdFwDataPacket6:
    case cmdFwDataPacket7:
    case cmdFwDataPacket8:
    case cmdFwCheckSum:
    case cmdFwProgramStmFlash:
    case cmdINFO_SPI:
        handleFirmwareReply(Cmd, pData, size);
        break;

    default:
        // History and the rest of the firmware replies are handled by the
        // history and update front ends; their sizes have been checked.
        break;
    }
}

// pData is null only together with size 0 (see ProcessMsg), so the loop never dereferences it in
// that case.
void MainWindow::logDefault(uint Cmd, const uint8_t *pData, uint size)
{
    qDebug("ProcessMsg-> default: cmd: 0x%02hx", ushort(Cmd));
    for (uint i = 0; i < size; ++i)
        qDebug("ProcessMsg-> default: pData[%u]: 0x%02hx", i, ushort(pData[i]));
}

// Only logs the outcome; no widget or record changes here.
void MainWindow::handleStatusReply(const char *name, uint8_t status)
{
    if (status == StatusOk)
        qDebug("ProcessMsg-> %s: Settings succesfull saved!", name);
    else
        qDebug("ProcessMsg-> %s: Settings saving error: , 0x%02hx", name, ushort(status));
}

// Copies a whole typeTimeDateData, so the payload must be at least that long. An invalid time or
// date makes toString give an empty string, which is what the field then shows. The year is used
// as received, with no century added.
void MainWindow::handleTimeDate(const uint8_t *pData)
{
    typeTimeDateData t;
    std::memcpy(&t, pData, sizeof t);
    const QTime time(t.hour, t.minute, t.second, 0);
    const QDate date(t.year, t.month, t.day);
    ui->lineEditTimeValue->setText(time.toString(QStringLiteral("hh:mm:ss")));
    ui->lineEditDateValue->setText(date.toString(QStringLiteral("dd-MM-yyyy")));
}

// Whether serialReplyFromApplication says the reply came from an application or a bootloader
// decides two things: which kind the TCP peer is marked as, and how the text is built. Only a
// connected TCP link whose flags disagree is reclassified, and ConnectionChange runs again
// afterwards.
void MainWindow::handleSerialNumber(const uint8_t *pData, uint size)
{
    qDebug().noquote() << "ProcessMsg-> CmdGetSerialNumberOrvik size:" << size;
    QString text;
    // A TCP peer is identified again only when its kind changed: re-running
    // the connection branch clears the record marks and reads the records
    // again over edits the saving tick has not sent yet (a serial number is
    // read back after every save).
    if (serialReplyFromApplication(size)) {
        if (m_tcp->Connected() && !m_tcp->ApplicationConnected()) {
            // A true result ends handling before any flag, field or stored serial number changes.
            if (letGoOfUnitNotYetGone(false))
                return;
            m_tcp->setApplicationConnected(true);
            m_tcp->setBootloaderConnected(false);
            ConnectionChange();
        }
        const DeviceLink link = deviceLink();
        // On these links the raw payload is also kept in m_serialNumber; on other links the reply
        // only produces the shown text.
        if (link.UsbApp || link.UsbAppMkII || link.Tcp) {
            std::memcpy(m_serialNumber, pData, size);
            text = payloadText(pData, size);
        } else {
            text = payloadTextToNul(pData, size);
        }
    } else {
        if (m_tcp->Connected() && !m_tcp->BootloaderConnected()) {
            if (letGoOfUnitNotYetGone(true))
                return;
            m_tcp->setApplicationConnected(false);
            m_tcp->setBootloaderConnected(true);
            ConnectionChange();
        }
        text = payloadTextToNul(pData, size);
    }
    ui->lineEditSerialNumber->setText(text);
    // A serial number being typed stays until the user leaves the field.
    if (!ui->lineEditSetSerialNumber->isModified())
        ui->lineEditSetSerialNumber->setText(text);
    // The plot keeps the same text as the displayed serial number.
    ui->customPlot->serialNumber = text;
    qDebug("ProcessMsg-> CmdGetSerialNumberOrvik: %s", utf8(text).constData());
}

// Raw bytes are kept only when exactly 6 arrive on one of these links. Unlike the unit serial
// number, the plain TCP flag does not qualify here, only TcpAppMkII does.
void MainWindow::handleMicSerialNumber(const uint8_t *pData, uint size)
{
    QString text;
    const DeviceLink link = deviceLink();
    if (size == 6 && (link.UsbApp || link.UsbAppMkII || link.TcpAppMkII)) {
        std::memcpy(m_micSerialNumber, pData, 6);
        text = payloadText(pData, size);
    } else {
        text = payloadTextToNul(pData, size);
    }
    ui->lineEditSerialNumberMic->setText(text);
    if (!ui->lineEditSetSerialNumberMic->isModified())
        ui->lineEditSetSerialNumberMic->setText(text);
    qDebug("ProcessMsg-> CmdGetMicSerialNumber: %s", utf8(text).constData());
}

// The reply's float is the new value. NaN, infinity, zero and negative values all count as
// failures. The log shows the value times 1000, e.g. 0.0125 logs as 12.5. On success the value
// goes into the working parameter record only; nothing is sent to the unit here.
void MainWindow::handleCalibration(uint Cmd, const uint8_t *pData)
{
    const float value = floatAt(pData);
    const bool preAmp = Cmd == CmdCalibratePreAmp;
    const QString what = preAmp ? tr("preamplifier") : tr("microphone");
    // Only a finite value above 0 is a calibration result.
    if (std::isfinite(value) && value > 0.0f) {
        if (preAmp) {
            qDebug("ProcessMsg-> CmdCalibratePreAmp: New gain %f x", double(value) * 1000.0);
            m_records.param.working.preAmpGain = value;
        } else {
            qDebug("ProcessMsg-> CmdCalibrateMicSens: New sensitivity %f mV", double(value) * 1000.0);
            m_records.param.working.micSensitivity = value;
        }
        ShowDebugInformation(tr("Calibration") + QStringLiteral(" ") + what + QStringLiteral(" ") + tr("succesfull"));
    } else {
        qDebug(preAmp ? "ProcessMsg-> CmdCalibratePreAmp: Calibration failed!"
                      : "ProcessMsg-> CmdCalibrateMicSens: Calibration failed!");
        ShowDebugInformation(tr("Calibration") + QStringLiteral(" ") + what + QStringLiteral(" ") + tr("failed"));
    }
}

// The level is 20·log10(v), e.g. v = 0.1 gives -20 dB. For the mV sample, v is scaled by 1000 for
// the mV line, and the dBV line divides back, e.g. 0.0316 gives 31.6 mV and about -30 dBV.
void MainWindow::handleMeasuredValue(uint Cmd, const uint8_t *pData)
{
    const float v = floatAt(pData);
    // The logarithm of 0 or a negative value is logged as printf shows it
    // (-inf or nan).
    const double db = 20.0 * std::log10(double(v));
    switch (Cmd) {
    case CmdGetdBAsample:
        qDebug("ProcessMsg-> CmdGetdBAsample: %f dBA", db);
        break;
    case CmdGetdBCsample:
        qDebug("ProcessMsg-> CmdGetdBCsample: %f dBC", db);
        break;
    case CmdGetdBsample:
        qDebug("ProcessMsg-> CmdGetdBsample: %f dB", db);
        qDebug("ProcessMsg-> CmdGetdBsample: %f mV", double(v) * 1000.0);
        break;
    case CmdGetmVSample: {
        const float m = v * 1000.0f;
        qDebug("ProcessMsg-> CmdGetmVSample: %f mV", double(m));
        qDebug("ProcessMsg-> CmdGetmVSample: %f dBV", 20.0 * std::log10(double(m) / 1000.0));
        break;
    }
    case CmdGetPreAmpGain:
        qDebug("ProcessMsg-> CmdGetPreAmpGain: %f", double(v));
        break;
    case CmdGetMicSens:
        qDebug("ProcessMsg-> CmdGetMicSens: %f mV", double(v) * 1000.0);
        break;
    default:
        break;
    }
}

// Counts and addresses are read from the first four payload bytes with u32At. Only the
// reset-counter reply changes the window, through showSamplesErased; the others only log.
void MainWindow::handleSampleStorage(uint Cmd, const uint8_t *pData, uint size)
{
    switch (Cmd) {
    case CmdCreateSampleFile:
        qDebug("ProcessMsg-> CmdCreateSampleFile: New sample files saved, total sd card sectors (512 bytes): %u",
               u32At(pData));
        break;
    case CmdResetSampleCntr:
        qDebug("ProcessMsg-> CmdResetSampleCntr: flash erased!");
        showSamplesErased();
        break;
    case CmdGetSamplesSectorCount:
        qDebug("ProcessMsg-> CmdGetSamplesSectorCount: Total samples: %u", u32At(pData));
        break;
    case CmdGetCurSampleNo:
        for (uint i = 0; i < size; ++i)
            qDebug("ProcessMsg-> CmdGetCurSampleNo: pData[%u]: 0x%02hx", i, ushort(pData[i]));
        break;
    case CmdDeleteAllSamples:
        // Reads the first byte directly, which depends on the dispatcher's size check having
        // passed.
        qDebug("ProcessMsg-> CmdDeleteAllSamples: reply: %u", uint(pData[0]));
        break;
    case CmdEraseSector:
        qDebug("ProcessMsg-> CmdEraseSector: erased sector number: 0x%08x", u32At(pData));
        break;
    case CmdChipErased:
        qDebug("ProcessMsg-> CmdChipErased: chips erased: 0x%08x", u32At(pData));
        break;
    default:
        break;
    }
}
