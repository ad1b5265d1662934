// Main window: editing state, service groups, live-page blanking, page
// navigation and the result message.

#include "controller/mainwindow.h"

#include "links/udpbroadcast.h"
#include "ui_mainwindow.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#ifndef ORVIK_WEBSITE_URL
// Used only when the build does not define ORVIK_WEBSITE_URL itself.
#define ORVIK_WEBSITE_URL "https://www.orvik.example/"
#endif

// Matches the controls to the current device link: service groups by access, editing groups by
// IsDisabled, graph groups by link kind; disabling also blanks the live readings.
void MainWindow::ControlsSetDisabled(bool IsDisabled)
{
    const DeviceLink link = deviceLink();
    // As after the service password: a granted code or -cal shows the service groups; the MicEq
    // group also needs a UsbApp link.
    const bool service = m_serviceMode || m_options.cal;
    ui->groupBoxDeleteSamples->setVisible(service);
    ui->groupBoxSerialNumber->setVisible(service);
    ui->groupBoxPreAmp->setVisible(service);
    ui->groupBoxMicEq->setVisible(link.UsbApp && service);

    QWidget *const editing[] = {
        ui->groupBoxDisplay_1,     ui->groupBoxDisplay_2,       ui->groupBoxDisplay_3,       ui->groupBoxVuMeter,
        ui->groupBoxMicrophone,    ui->groupBoxIllumination,    ui->groupBoxTimeSlots,       ui->groupBoxTime,
        ui->groupBoxCircuitBreaker, ui->groupBoxFirmware,       ui->groupBoxPreAmp,          ui->groupBoxMicSensitivity,
        ui->groupBoxSerialNumber,  ui->groupBoxSerialNumberMic, ui->groupBoxTest,            ui->groupBoxDeleteSamples,
        ui->groupBoxSettings,      ui->groupBoxMicEq,           ui->groupBoxService,
    };
    // Each of these is enabled exactly when IsDisabled is false.
    for (QWidget *w : editing)
        w->setEnabled(!IsDisabled);

    // While disabled, the graph, date and graph-selection groups stay enabled if any application
    // link (UsbApp, UsbAppMkII or TcpAppMkII) is present.
    const bool application = link.UsbApp || link.UsbAppMkII || link.TcpAppMkII;
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBoxGraph), static_cast<QWidget *>(ui->groupBoxSelectDate),
                       static_cast<QWidget *>(ui->groupBoxSelectGraph)})
        w->setEnabled(application || !IsDisabled);

    // Exactly one sample picker shows: the date edit for a UsbApp link, the log combo box for any
    // other.
    ui->dateEditSampleDate->setVisible(link.UsbApp);
    ui->comboBoxLogData->setVisible(!link.UsbApp);

    // Enabling stops here and leaves the displays as they are; only disabling blanks them.
    if (!IsDisabled)
        return;

    const QString black = QStringLiteral("color:black;");
    // Any bootloader link marks the top display with E3 in red; otherwise it reads 0 in black like
    // the others.
    const bool bootloader = link.UsbBoot || link.UsbBootMkII || link.TcpBootMkII;
    if (bootloader) {
        ui->lcdNumberTopDisplay->display(QStringLiteral("E3"));
        ui->lcdNumberTopDisplay->setStyleSheet(QStringLiteral("color:red;"));
    } else {
        ui->lcdNumberTopDisplay->display(0);
        ui->lcdNumberTopDisplay->setStyleSheet(black);
    }
    for (QLCDNumber *lcd : {ui->lcdDisplayTopLeq, ui->lcdNumberBottomLeftDisplay, ui->lcdDisplayBottomLeftLeq,
                            ui->lcdNumberBottomRightDisplay, ui->lcdDisplayBottomRightLeq}) {
        lcd->display(0);
        lcd->setStyleSheet(black);
    }
    for (QLabel *l : {ui->labelTopDisplayFilter, ui->labelBottomLeftDisplayFilter, ui->labelBottomRightDisplayFilter}) {
        l->setStyleSheet(black);
        l->setText(QStringLiteral("dB"));
    }
    for (QLabel *l : {ui->labelTopLeq, ui->labelTopLeqSec, ui->labelTopLeqMin, ui->labelBottomLeftLeq,
                      ui->labelBottomLeftLeqSec, ui->labelBottomLeftLeqMin, ui->labelBottomRightLeq,
                      ui->labelBottomRightLeqSec, ui->labelBottomRightLeqMin})
        l->setStyleSheet(black);
    // The VU bar drops to its minimum and its chunk is drawn in a black-to-grey gradient.
    ui->progressBarVu->setValue(ui->progressBarVu->minimum());
    ui->progressBarVu->setStyleSheet(QStringLiteral(
        "QProgressBar::chunk{background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 black, stop:1 "
        "rgb(72, 72, 72));}"));
    // Only a bootloader link clears the lineEditSerialNumberMic field.
    if (bootloader)
        ui->lineEditSerialNumberMic->clear();
}

// Index 0 also picks the control page from the checked radio button: Displays 1, TimeSlots 2,
// CircuitBreaker 3, Calibration 5; with none of these checked, page 6 is shown.
void MainWindow::ShowPageMenu(int index)
{
    ui->stackedWidgetMenu->setCurrentIndex(index);
    if (index != 0)
        return;
    int page = 6;
    if (ui->radioButtonDisplays->isChecked())
        page = 1;
    else if (ui->radioButtonTimeSlots->isChecked())
        page = 2;
    else if (ui->radioButtonCircuitBreaker->isChecked())
        page = 3;
    else if (ui->radioButtonCalibration->isChecked())
        page = 5;
    ui->stackedWidgetControls->setCurrentIndex(page);
}

void MainWindow::ShowPageMenuControl(int index)
{
    ui->stackedWidgetControls->setCurrentIndex(index);
}

void MainWindow::ShowDebugInformation(QString msg)
{
    // Each call restarts the 10000 ms timer, so a newer message gets its full time.
    m_resultText = msg;
    ui->labelResultText->setText(msg);
    ui->labelResultText->setVisible(true);
    m_resultTimer->start(10000);
}

void MainWindow::HideDebugInformation()
{
    // Stopping first keeps a pending timeout from firing after the label is hidden.
    m_resultTimer->stop();
    ui->labelResultText->hide();
}

void MainWindow::on_pushButtonVelmoraWebsite_clicked()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(ORVIK_WEBSITE_URL), QUrl::TolerantMode));
}

void MainWindow::on_pushButtonSearchDevice_clicked()
{
    // A new search pass; the dialog runs at most one at a time.
    if (!m_discovery->PollEnabled())
        m_discovery->setPollEnabled(true);
    else
        m_discovery->SearchDevice();
}
