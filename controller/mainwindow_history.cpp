// Main window: the history page. Fetches one day of logged levels from the
// unit (by date from a first-generation unit, by list from an mkII unit),
// hands it to the graph, and prints and exports the graph.

#include "controller/mainwindow.h"

#include "controller/historychain.h"
#include "links/capplication.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "ui_mainwindow.h"
#include "widgets/qsoundpressuregraph.h"
#include "widgets/sampledata.h"

#include <QComboBox>
#include <QDebug>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t DataMarkerBlocks = 0x55;
constexpr uint8_t BlockMarkerValid = 0xAA;

// Reads four bytes at p as a uint32_t in host byte order. The memcpy lets p sit at any alignment.
// The caller must supply at least four bytes.
uint32_t u32Of(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

bool MainWindow::historyFirstGenLink() const
{
    return deviceLink().UsbApp;
}

bool MainWindow::historyMkIILink() const
{
    const DeviceLink link = deviceLink();
    return link.UsbAppMkII || link.TcpAppMkII;
}

// A first-generation unit is asked again for the day shown in the date editor. An mkII unit is
// asked for its list of days, and that reply fills the combo box and requests a day itself.
void MainWindow::on_pushButtonHistory_clicked()
{
    if (historyFirstGenLink())
        on_dateEditSampleDate_userDateChanged(ui->dateEditSampleDate->date());
    else if (historyMkIILink())
        StoreMsgInTxBuff(CmdGetSampleDayList, nullptr, 0, false);
}

// Every date change empties the graph and hides the export button, even when the link is not
// first-generation and nothing is requested. Today's date is fetched with CmdGetSampleToDay and no
// payload. Any other date is fetched by a file name built from the date.
void MainWindow::on_dateEditSampleDate_userDateChanged(const QDate &date)
{
    ui->customPlot->clearGraph();
    ui->pushButtonExportGraph->hide();
    if (!historyFirstGenLink())
        return;
    if (date == QDate::currentDate()) {
        StoreMsgInTxBuff(CmdGetSampleToDay, nullptr, 0, false);
        return;
    }
    QByteArray name = HistoryChain::sampleFileName(date);
    // A name of the wrong length is not sent, so the graph stays empty.
    if (name.size() != HistoryChain::SampleFileNameSize)
        return;
    StoreMsgInTxBuff(CmdGetSampleFile, reinterpret_cast<uint8_t *>(name.data()), name.size(), false);
}

// The chosen item's data is the day key stored by handleDayList. It is sent as the first
// DayKeySize bytes of the key in host byte order. Item data that is not a number sends key 0.
void MainWindow::on_comboBoxLogData_currentIndexChanged(int index)
{
    ui->customPlot->clearGraph();
    ui->pushButtonExportGraph->hide();
    // The index is -1 when the box has been cleared or holds no items.
    if (index < 0 || index >= ui->comboBoxLogData->count())
        return;
    bool ok = false;
    uint32_t key = ui->comboBoxLogData->itemData(index).toUInt(&ok);
    if (!ok)
        key = 0;
    uint8_t payload[HistoryChain::DayKeySize];
    std::memcpy(payload, &key, sizeof payload);
    StoreMsgInTxBuff(CmdGetSampleDay, payload, int(sizeof payload), false);
}

// An mkII day is fetched as a chain of requests: the day list leads to CmdGetSampleDay, a found
// address leads to CmdGraphLegend, and a header with the block marker leads to CmdGraphSamples.
// Each valid block then asks for the next one, until CmdGraphSamplesEnd or an invalid block
// arrives.
void MainWindow::handleHistory(uint Cmd, const uint8_t *pData, uint size)
{
    switch (Cmd) {
    case CmdGetSampleDayList:
        handleDayList(pData, size);
        break;
    case CmdGetSampleDay:
        handleSampleDay(pData);
        break;
    case CmdGraphLegend:
        handleDayHeader(pData);
        break;
    case CmdGraphSamples:
        handleHourBlock(pData);
        break;
    // The end of the blocks makes the day exportable and draws it once more.
    case CmdGraphSamplesEnd:
        ui->pushButtonExportGraph->show();
        ui->customPlot->replot();
        break;
    case CmdGetSampleFile:
    case CmdGetSampleToDay:
        handleSampleFileReply(Cmd, pData, size);
        break;
    default:
        break;
    }
}

void MainWindow::handleDayList(const uint8_t *pData, uint size)
{
    if (size == 0) {
        qDebug("ProcessMsg-> CmdGetSampleDayList: no sample data found!");
        return;
    }
    // Each key is inserted at index 0, so the box lists the keys in reverse. For keys k1, k2, k3
    // the box shows k3, k2, k1, and index 0 (k3, the list's last key) is the one requested.
    QVector<uint32_t> keys;
    if (!HistoryChain::parseDayList(pData, size, &keys)) {
        // Not a whole number of entries: the list is not trusted at all.
        qDebug("ProcessMsg-> CmdGetSampleDayList: invalid length received: %u", size);
        return;
    }
    qDebug().noquote() << "ProcessMsg-> CmdGetSampleDayList: no of days:" << keys.size();

    QComboBox *days = ui->comboBoxLogData;
    // Signals stay blocked while the box is rebuilt, so clear, insert and setCurrentIndex send no
    // requests. The explicit call afterwards sends exactly one request. The earlier blocking state
    // is restored instead of being forced on.
    const bool blocked = days->blockSignals(true);
    days->clear();
    for (uint32_t key : qAsConst(keys))
        days->insertItem(0, HistoryChain::dayText(HistoryChain::dateOfKey(key)), QVariant(uint(key)));
    days->setCurrentIndex(0);
    days->blockSignals(blocked);
    on_comboBoxLogData_currentIndexChanged(0);
}

// The dispatcher's rule table has checked the sizes of the replies below.

void MainWindow::handleSampleDay(const uint8_t *pData)
{
    const uint32_t address = u32Of(pData);
    // An address of 0 means the unit has no such day. A nonzero address is only logged: the header
    // is requested without it.
    if (address == 0) {
        qDebug("ProcessMsg-> CmdGetSampleDay: date not found!");
        return;
    }
    qDebug("ProcessMsg-> CmdGetSampleDay: address: %u", address);
    StoreMsgInTxBuff(CmdGraphLegend, nullptr, 0, false);
}

void MainWindow::handleDayHeader(const uint8_t *pData)
{
    // The reply is copied into a local header so that pData may sit at any alignment. A
    // first-generation link never requests blocks from here.
    SampleDayHeader header;
    std::memcpy(&header, pData, sizeof header);
    ui->customPlot->setSampleDayHeader(&header);
    qDebug("ProcessMsg-> CmdGraphLegend: length received: %u", uint(sizeof header));
    if (historyMkIILink() && header.dataMarker == DataMarkerBlocks)
        StoreMsgInTxBuff(CmdGraphSamples, nullptr, 0, false);
}

void MainWindow::handleHourBlock(const uint8_t *pData)
{
    SampleHourBlock block;
    std::memcpy(&block, pData, sizeof block);
    qDebug().noquote() << "ProcessMsg-> CmdGraphSamples: hour:" << uint(block.hour);
    qDebug().noquote() << "ProcessMsg-> CmdGraphSamples: header: 0x" + QString::number(block.blockMarker, 16);

    // An hour outside the day is no block of this day: it is neither drawn
    // nor followed by a request.
    const bool inDay = block.hour < HoursPerDay;
    // On mkII a wrong block marker also ends the chain, because no further request is sent. The
    // graph then keeps the blocks drawn so far.
    if (historyMkIILink()) {
        if (block.blockMarker != BlockMarkerValid || !inDay)
            return;
        ui->customPlot->addSampleHour(&block);
        StoreMsgInTxBuff(CmdGraphSamples, nullptr, 0, false);
        ui->customPlot->replot();
        ui->pushButtonExportGraph->show();
    } else if (historyFirstGenLink()) {
        // On a first-generation link blocks are only drawn; no next block is requested from here.
        if (!inDay)
            return;
        ui->customPlot->addSampleHour(&block);
        ui->customPlot->replot();
        ui->pushButtonExportGraph->show();
    }
}

void MainWindow::handleSampleFileReply(uint Cmd, const uint8_t *pData, uint size)
{
    const char *name = Cmd == CmdGetSampleToDay ? "CmdGetSampleToDay" : "CmdGetSampleFile";
    // 4 bytes: the number read; 1 byte: an error code.
    if (size == 4) {
        qDebug("ProcessMsg-> %s: number of bytes read: %u", name, u32Of(pData));
        if (Cmd == CmdGetSampleToDay)
            ui->pushButtonExportGraph->show();
    } else {
        qDebug("ProcessMsg-> %s: error code: %u", name, uint(pData[0]));
    }
}

void MainWindow::showSamplesErased()
{
    showMessage(QMessageBox::Information, tr("Flash Erased"), tr("Data in spi flash is deleted") + QStringLiteral("."));
}

// The preview dialog calls renderPlot whenever it needs its pages drawn.
void MainWindow::on_pushButtonPrintGraph_clicked()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &MainWindow::renderPlot);
    runPrintPreview(&preview);
}

void MainWindow::renderPlot(QPrinter *printer)
{
    // Both early returns come before beginPrint, so no endPrint is owed on those paths.
    if (!printer)
        return;
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Landscape);

    QSoundPressureGraph *graph = ui->customPlot;
    const int w = graph->viewport().width();
    const int h = graph->viewport().height();
    if (w <= 0 || h <= 0) {
        qDebug("renderPlot-> graph has no size, nothing printed");
        return;
    }
    QCPPainter painter(printer);
    if (!painter.isActive()) {
        qDebug("renderPlot-> printer could not be opened");
        return;
    }
    // The graph as on screen with the legend's row below it, as large as
    // the printable area holds.
    const int height = h + graph->beginPrint(w);
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const double scale = std::min(double(page.width()) / double(w), double(page.height()) / double(height));
    // Each setMode call adds one flag. Together they draw vectors without a cache and with scaled
    // pen widths, as the printer needs.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    painter.setMode(QCPPainter::pmNonCosmetic);
    painter.scale(scale, scale);

    graph->toPainter(&painter, w, height);
    // Pairs with beginPrint above and must follow toPainter.
    graph->endPrint();
    painter.end();
}

void MainWindow::on_pushButtonExportGraph_clicked()
{
    // The proposed name is built from the unit's serial number and the date of the graph shown.
    const QString proposed = HistoryChain::exportFileName(ui->lineEditSerialNumber->text(), ui->customPlot->Date());
    const QString fileName =
        askFileName(true, tr("Save file"), proposed, tr("Comma separated values") + QStringLiteral(" *.csv"));
    // Cancelled: nothing is written.
    if (fileName.isEmpty())
        return;
    // A failed write is reported, but the export can be tried again with the same data.
    if (!ui->customPlot->ExportGraphDataToCSV(fileName))
        showMessage(QMessageBox::Warning, tr("Export failed"),
                    tr("The file could not be written:") + QStringLiteral(" ") + fileName);
}
