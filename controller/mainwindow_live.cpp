// Main window: live-value polling and the live page.

#include "controller/mainwindow.h"

#include "controller/liveview.h"
#include "firmware/cfwupdater.h"
#include "links/capplication.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"
#include "widgets/uicontrols.h"

#include <cstring>

namespace {
// Index of the stacked widget's page that shows live values. Both timers poll only while this page
// is current.
constexpr int LivePage = 0;
}

// Both timers send the same CmdGetLiveValues. Each timer checks only its own mkII link flag, so a
// timer sends nothing while the other link is in use. Polling also pauses during a firmware
// update.
void MainWindow::PollingTimerUsb()
{
    if (deviceLink().UsbAppMkII && !m_fwUpdater->IsUpdateRunning()
        && ui->stackedWidgetControls->currentIndex() == LivePage)
        sendPolled(CmdGetLiveValues, true);
}

void MainWindow::PollingTimerTcp()
{
    if (ui->stackedWidgetControls->currentIndex() == LivePage && !m_fwUpdater->IsUpdateRunning()
        && deviceLink().TcpAppMkII)
        sendPolled(CmdGetLiveValues, true);
}

void MainWindow::handleLiveValues(const uint8_t *pData)
{
    // Live values are ignored until the parameter record has been received, because each display's
    // response is read from its working copy.
    if (!m_records.param.received())
        return;
    LiveData data;
    std::memcpy(&data, pData, sizeof data);
    const typeParamData &p = m_records.param.working;
    const uint8_t responses[3] = {p.displays[0].response, p.displays[1].response, p.displays[2].response};
    // LiveView::map decides all texts, styles and ranges. The last argument selects the view for
    // service mode or the calibration option.
    const LiveView view = LiveView::map(data, responses, m_serviceMode || m_options.cal);

    struct DisplayWidgets
    {
        QLCDNumber *level;
        QLabel *weighting;
        QLabel *leq, *sec, *min;
        QLCDNumber *leqLcd;
        QSpinBox *leqSpin;
        QSlider *leqSlider;
        QLabel *leqMin, *leqMax;
    };
    // The row order matches the display index, so row i pairs with responses[i], view.displays[i]
    // and leqUnit(i).
    const DisplayWidgets widgets[3] = {
        {ui->lcdNumberTopDisplay, ui->labelTopDisplayFilter, ui->labelTopLeq, ui->labelTopLeqSec, ui->labelTopLeqMin,
         ui->lcdDisplayTopLeq, ui->spinBoxLeq_1, ui->horizontalSliderLeq_1, ui->labelMinLeq_1, ui->labelMaxLeq_1},
        {ui->lcdNumberBottomLeftDisplay, ui->labelBottomLeftDisplayFilter, ui->labelBottomLeftLeq,
         ui->labelBottomLeftLeqSec, ui->labelBottomLeftLeqMin, ui->lcdDisplayBottomLeftLeq, ui->spinBoxLeq_2,
         ui->horizontalSliderLeq_2, ui->labelMinLeq_2, ui->labelMaxLeq_2},
        {ui->lcdNumberBottomRightDisplay, ui->labelBottomRightDisplayFilter, ui->labelBottomRightLeq,
         ui->labelBottomRightLeqSec, ui->labelBottomRightLeqMin, ui->lcdDisplayBottomRightLeq, ui->spinBoxLeq_3,
         ui->horizontalSliderLeq_3, ui->labelMinLeq_3, ui->labelMaxLeq_3},
    };

    ui->groupBoxDeleteSamples->setVisible(view.deleteSamplesVisible);
    for (int i = 0; i < 3; ++i) {
        const LiveDisplayView &d = view.displays[i];
        const DisplayWidgets &w = widgets[i];
        if (d.levelIsText)
            w.level->display(d.levelText);
        else
            w.level->display(d.level);
        w.level->setStyleSheet(d.levelStyle);
        w.weighting->setText(d.weightingText);
        w.weighting->setStyleSheet(d.weightingStyle);
        w.leq->setStyleSheet(d.leqLabelStyle);
        w.sec->setStyleSheet(d.secLabelStyle);
        w.min->setStyleSheet(d.minLabelStyle);
        w.leqLcd->setStyleSheet(d.leqLcdStyle);
        w.leqLcd->display(d.leqValue);
        // The Leq controls' enabled state changes only when the view says so; otherwise it is left
        // as it was.
        if (d.leqControlsTouched) {
            w.leqSpin->setEnabled(d.leqControlsEnabled);
            w.leqSlider->setEnabled(d.leqControlsEnabled);
        }
    }

    QProgressBar *vu = ui->progressBarVu;
    if (view.vuRangeSet) {
        vu->setMinimum(view.vuMinimum);
        vu->setMaximum(view.vuMaximum);
        // A value not above the minimum is shown as minimum + 1. For example, with a minimum of
        // 30, a value of 20 is shown as 31.
        vu->setValue(view.vuValue > vu->minimum() ? view.vuValue : vu->minimum() + 1);
    } else {
        // Without a range the bar is shown full.
        vu->setValue(vu->maximum());
    }
    vu->setStyleSheet(view.vuStyle);

    // The Leq range labels always span 1 to 60 in the unit of each display's response.
    if (view.leqUnitsSet) {
        // The units the record's responses call for, as a refresh shows them;
        // a box being typed in keeps its typing.
        for (int i = 0; i < 3; ++i) {
            m_uiControls->setRangeLabels(widgets[i].leqMax, widgets[i].leqMin, 60, 1, QString(), leqUnit(i));
            setSuffixKeepingTyping(widgets[i].leqSpin, leqUnit(i));
        }
    }
}
