// Main window: calibration, serial numbers, service access, factory
// defaults, reboot and the test buttons of debug mode.

#include "controller/mainwindow.h"
#include "protocol/devicecommand.h"

#include "links/capplication.h"
#include "links/ctcpclient.h"
#include "ui_mainwindow.h"

#include <QDate>
#include <QDebug>
#include <QMessageBox>
#include <QSettings>

#include <cstddef>
#include <cstring>

namespace {

// Default of the INI file's `serviceAccessCode` (12 characters).
const char *const DefaultServiceAccessCode = "OrvikService";

void sendOne(MainWindow *w, uint8_t cmd, uint8_t byte)
{
    uint8_t payload = byte;
    w->StoreMsgInTxBuff(cmd, &payload, 1, false);
}

QString bufferText(const uint8_t (&buffer)[8])
{
    return ReadTextFieldString(reinterpret_cast<const char *>(buffer), sizeof buffer);
}

// Zeroes the buffer and copies the text's bytes into it from its start.
void fillBuffer(uint8_t (&buffer)[8], const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, bytes.constData(), size_t(qMin(bytes.size(), int(sizeof buffer))));
}

} // namespace

QString MainWindow::serviceAccessCode() const
{
    const QSettings ini(m_ini.path(), QSettings::IniFormat);
    return ini.value(QStringLiteral("serviceAccessCode"), QString::fromLatin1(DefaultServiceAccessCode)).toString();
}

void MainWindow::on_pushButtonLedTest_clicked() { sendOne(this, CmdLedTest, LedTestArgument); }
void MainWindow::on_pushButtonMicSensitivity_clicked() { send(CmdCalibrateMicSens, true); }
void MainWindow::on_pushButtonPreAmp_clicked() { send(CmdCalibratePreAmp, true); }
void MainWindow::on_pushButtonDeleteSamples_clicked() { send(CmdResetSampleCntr, false); }

void MainWindow::stampSerialChange()
{
    // Today's date may be the one held already: the stamp is an edit all the same.
    m_records.info.working.serialChangeDate = BcdDate::fromQDate(QDate::currentDate()).word();
    m_records.info.markEdited(offsetof(typeInfoData, serialChangeDate), sizeof(uint32_t));
}

void MainWindow::on_lineEditSetSerialNumber_editingFinished()
{
    // Qt finishes the editing on every focus loss; only typing is an edit,
    // and it goes on after a focus loss to another window or a popup.
    if (!ui->lineEditSetSerialNumber->isModified() || focusLostForAWhile(ui->lineEditSetSerialNumber))
        return;
    ui->lineEditSetSerialNumber->setModified(false);
    const QString text = ui->lineEditSetSerialNumber->text();
    bool number = false;
    text.toInt(&number, 10);
    if (text.size() == 6 && number) {
        fillBuffer(m_serialNumber, text);
        stampSerialChange();
        return;
    }
    const QString shown = bufferText(m_serialNumber);
    ui->lineEditSerialNumber->setText(shown);
    ui->lineEditSetSerialNumber->setText(shown);
}

void MainWindow::on_pushButtonSaveSerialNumber_clicked()
{
    uint8_t payload[8];
    std::memcpy(payload, m_serialNumber, sizeof payload);
    StoreMsgInTxBuff(CmdSetSerialNumber, payload, int(sizeof payload), false);
    send(CmdGetSerialNumberOrvik, false);
}

void MainWindow::on_lineEditSetSerialNumberMic_editingFinished()
{
    if (!ui->lineEditSetSerialNumberMic->isModified() || focusLostForAWhile(ui->lineEditSetSerialNumberMic))
        return;
    ui->lineEditSetSerialNumberMic->setModified(false);
    const QString text = ui->lineEditSetSerialNumberMic->text();
    if (text.size() <= 7) {
        fillBuffer(m_micSerialNumber, text);
        stampSerialChange();
        return;
    }
    const QString shown = bufferText(m_micSerialNumber);
    ui->lineEditSerialNumberMic->setText(shown);
    ui->lineEditSetSerialNumberMic->setText(shown);
}

void MainWindow::on_pushButtonSaveSerialNumberMic_clicked()
{
    uint8_t payload[8];
    std::memcpy(payload, m_micSerialNumber, sizeof payload);
    StoreMsgInTxBuff(CmdSetMicSerialNumber, payload, int(sizeof payload), false);
    send(CmdGetMicSerialNumber, false);
}

void MainWindow::on_lineEditService_editingFinished()
{
    m_serviceText = ui->lineEditService->text();
}

void MainWindow::on_pushButtonServicePassword_clicked()
{
    const bool granted = m_serviceText == serviceAccessCode();
    const bool shown = granted || m_options.cal;
    ui->groupBoxDeleteSamples->setVisible(shown);
    ui->groupBoxSerialNumber->setVisible(shown);
    ui->groupBoxPreAmp->setVisible(shown);
    ui->groupBoxMicEq->setVisible(shown && deviceLink().UsbApp);
    m_serviceMode = granted;
    m_serviceText.clear();
    ui->lineEditService->clear();
}

void MainWindow::on_pushButtonDefaultParameters_clicked()
{
    if (!askConfirmation(tr("Default settings"), tr("Do you want to load default settings") + QStringLiteral("?")))
        return;
    // The reset replaces every edit made until now, and what the user was
    // entering: from here until the records have been read after it,
    // nothing is sent of them (a read-back on its way merges no earlier
    // edit back). Edits made from now on reach the unit after that read.
    const bool ended = m_edits.endEdits(ParamControls) | m_edits.endEdits(SlotControls)
                       | m_edits.endEdits(NetControls);
    // A first-generation unit has no network record to hold.
    const bool net = unitIsMkII();
    m_records.param.holdForReset();
    m_records.info.holdForReset();
    if (net)
        m_records.net.holdForReset();
    if (ended)
        showRecordsAgain();
    if (!StoreMsgInTxBuff(CmdFactoryParameters, nullptr, 0, false))
        m_records.param.resetNotStored();
    if (!StoreMsgInTxBuff(CmdFactoryInformation, nullptr, 0, false))
        m_records.info.resetNotStored();
    if (!StoreMsgInTxBuff(CmdFactoryEthParameters, nullptr, 0, false) && net)
        m_records.net.resetNotStored();
}

void MainWindow::on_pushButtonReboot_clicked()
{
    cMessageLink *const link = routedLink();
    if (ignoredWhileRestarting(link, "on_pushButtonReboot_clicked"))
        return;
    if (!link) {
        send(CmdReboot, false);
        return;
    }
    if (link != m_tcp)
        noteUsbRestart(link);
    // Closed once the unit has the command, however long the frames before
    // it take. A listed unit is connected to again once it is back.
    if (sendRestartCommand(link, CmdReboot) && link == m_tcp)
        waitForRestartedUnit();
}

void MainWindow::on_pushButtonDeleteSamples_2_clicked()
{
    sendOne(this, CmdDeleteAllSamples, DeleteAllSamplesArgument);
    ui->comboBoxLogData->clear();
    ui->customPlot->clearGraph();
}

void MainWindow::on_pushButtonCmdDebug_clicked() { send(CmdDebug, false); }

// The debug page's buttons go straight to a USB link.
void MainWindow::on_pushButton_clicked()
{
    m_usbApp->UsbStoreMsgInTxBuff(CmdStartBootloader, nullptr, 0, false);
}

void MainWindow::on_pushButton_3_clicked()
{
    if (m_usbApp->Connected())
        m_usbApp->UsbStoreMsgInTxBuff(CmdDebug, nullptr, 0, false);
    else if (m_usbAppMkII->Connected())
        m_usbAppMkII->UsbStoreMsgInTxBuff(CmdDebug, nullptr, 0, false);
}

void MainWindow::on_pushButton_4_clicked()
{
    m_usbApp->UsbStoreMsgInTxBuff(CmdResetSampleCntr, nullptr, 0, false);
}
