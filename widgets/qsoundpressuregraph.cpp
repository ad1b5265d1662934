/*
 * Plots one day of sound levels, one value per minute, as curves for three displays, their limits
 * and the A- and C-weighted averages. A day header sets the date title and the legend names and
 * emits each display's legend text. Each hour block fills that hour's minutes in every series and
 * then pushes the whole day to the graphs. Wheel turns are counted to cap zooming, the time axis
 * is held inside the day, and a click shows one value. beginPrint and endPrint go in pairs around
 * printing to move the legend into a row of its own and back, and the same minute values can be
 * exported as a CSV file.
 */
#include "widgets/qsoundpressuregraph.h"

#include <QDebug>
#include <QSaveFile>
#include <QTime>
#include <QWheelEvent>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr double DayStart = 0;
// The time axis counts minutes: the key of minute m is m, so a full view spans 0 to MinutesPerDay.
constexpr double DayEnd = MinutesPerDay;
constexpr int WheelNotch = 120;   // eighths of a degree per wheel notch
constexpr int LegendColumns = 6;  // legend entries to a printed row, at most
constexpr double LegendRowStretch = 0.001; // the legend's row takes only what it needs
constexpr int LegendGap = 10;     // around the printed legend and the level axis's label

// Pen of one series, indexed like the graphs created in the constructor.
struct SeriesStyle {
    const char *color;
    Qt::PenStyle style;
};

// Each display and its limit share a colour; the limit is dashed.
constexpr SeriesStyle seriesStyles[GraphSeriesCount] = {
    {"#BD0202", Qt::SolidLine}, {"#BD0202", Qt::DashLine},
    {"#089E00", Qt::SolidLine}, {"#089E00", Qt::DashLine},
    {"#00089E", Qt::SolidLine}, {"#00089E", Qt::DashLine},
    {"#FFAAAA", Qt::SolidLine}, {"#BB00BB", Qt::SolidLine},
};

// Head values are written unquoted: drop what would end the line or the field.
QString headValue(QString value)
{
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    value.remove(QLatin1Char(';'));
    return value;
}

} // namespace

QSoundPressureGraph::QSoundPressureGraph(QWidget *parent)
    : QCustomPlot(parent)
    , minuteKeys(MinutesPerDay)
    , m_date(QDate::currentDate())
{
    // The filter counts wheel turns before the plot's own zoom handles them (see eventFilter).
    installEventFilter(this);

    // Every change of the time range, whether by drag, zoom or code, is clamped to the day and
    // hides the readout.
    connect(xAxis, SIGNAL(rangeChanged(QCPRange)), this, SLOT(xAxisScaleChanged(QCPRange)));
    connect(this, &QCustomPlot::plottableClick, this, &QSoundPressureGraph::graphClicked);

    readoutText = new QCPItemText(this);
    readoutText->setPositionAlignment(Qt::AlignTop | Qt::AlignRight);
    // Placed by fractions of the axis rectangle, so it stays at the rectangle's top right whatever
    // the range.
    readoutText->position->setType(QCPItemPosition::ptAxisRectRatio);
    readoutText->position->setCoords(0.95, 0.0);
    readoutText->setFont(QFont(font().family(), 12));
    readoutText->setVisible(false);

    xAxis->setLabel(tr("Time"));
    QSharedPointer<QCPAxisTickerTime> timeTicker(new QCPAxisTickerTime);
    // The ticker reads keys as seconds, so with minute keys %m:%s prints hours and minutes: key 90
    // shows 01:30.
    timeTicker->setTimeFormat(QStringLiteral("%m:%s"));
    timeTicker->setTickCount(12);
    xAxis->setTicker(timeTicker);
    xAxis->setRange(DayStart, DayEnd);

    yAxis->setLabel(tr("SoundPressure") + QStringLiteral(" (dBSPL)"));
    yAxis->setRange(30, 130);

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Drag and zoom move only the time axis; the level axis keeps 30 to 130.
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeDragAxes(xAxis, yAxis);
    axisRect()->setRangeZoomAxes(xAxis, yAxis);

    setBackground(QBrush(QColor(QStringLiteral("#F7F7F7"))));

    const QString names[GraphSeriesCount] = {
        QStringLiteral("Display 1"), QStringLiteral("Limit Display 1"),
        QStringLiteral("Display 2"), QStringLiteral("Limit Display 2"),
        QStringLiteral("Display 3"), QStringLiteral("Limit Display 3"),
        tr("dB(A)"), tr("dB(C)"),
    };
    // Graph i is series i, so the series indices double as graph indices throughout.
    for (int i = 0; i < GraphSeriesCount; ++i) {
        QCPGraph *g = addGraph();
        g->setName(names[i]);
        g->setPen(QPen(QColor(QLatin1String(seriesStyles[i].color)), 1.0, seriesStyles[i].style));
    }

    // Shown only when printing.
    legend->setVisible(false);
    setLegendColumns(LegendColumns);

    // The title takes a new top row, which pushes the axis rectangle down to row one.
    plotLayout()->insertRow(0);
    titleElement = new QCPTextElement(this, tr("No date selected"), QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    plotLayout()->addElement(0, 0, titleElement);

    replot();
    // Keys are fixed minute numbers from 0 to MinutesPerDay-1; only the values change later.
    for (int m = 0; m < MinutesPerDay; ++m)
        minuteKeys[m] = m;
    // Every series starts as zeros for every minute, so keys and values have equal length when
    // they are pushed.
    for (auto &values : seriesValues)
        values.fill(0, MinutesPerDay);
}

// titleElement and readoutText belong to the plot's layout and item list.
QSoundPressureGraph::~QSoundPressureGraph() = default;

void QSoundPressureGraph::setSampleDayHeader(const SampleDayHeader *header)
{
    // The year is stored little-endian; month and day are used as read.
    m_date = QDate(qFromLittleEndian(header->year), header->month, header->day);
    titleElement->setText(QLocale::system().toString(m_date, QStringLiteral("dddd, d MMMM yyyy")));

    for (int k = 0; k < 3; ++k) {
        const SampleDisplaySetting &d = header->displays[k];
        QString title;
        switch (d.weighting) {
        case 0:
            title = QStringLiteral("dB(A)");
            break;
        case 1:
            title = QStringLiteral("dB(C)");
            break;
        default:
            title = QStringLiteral("dB");
            break;
        }
        // Response 255 adds an Leq in minutes and 254 an Leq in seconds; any other response leaves
        // the weighting text alone. Weighting 0, response 255 and leqTime 15 give dB(A) -
        // Leq(15min).
        if (d.response == 255)
            title += QStringLiteral(" - Leq(") + QString::number(d.leqTime) + tr("min") + QStringLiteral(")");
        else if (d.response == 254)
            title += QStringLiteral(" - Leq(") + QString::number(d.leqTime) + tr("sec") + QStringLiteral(")");

        // Relies on display k and its limit being graphs Display1 + 2k and LimitDisplay1 + 2k.
        graph(Display1 + 2 * k)->setName(title);
        graph(LimitDisplay1 + 2 * k)->setName(tr("Limit") + QStringLiteral(" - ") + title);
        // Each display has its own legend signal; k equal to 2 falls to the last one.
        if (k == 0)
            emit Graph_1_NewLegendTitle(title);
        else if (k == 1)
            emit Graph_2_NewLegendTitle(title);
        else
            emit Graph_3_NewLegendTitle(title);
    }
    replot();
}

void QSoundPressureGraph::addSampleHour(const SampleHourBlock *block)
{
    // Any hour from HoursPerDay upward would write past the minute arrays.
    if (block->hour >= HoursPerDay) {
        qWarning("customPlot->addSampleHour-> hour %u outside the day, block dropped", unsigned(block->hour));
        return;
    }
    // Block hour h fills the MinutesPerHour slots that start at minute h times MinutesPerHour.
    const int first = block->hour * MinutesPerHour;
    for (int i = 0; i < MinutesPerHour; ++i) {
        const int m = first + i;
        seriesValues[Display1][m] = block->display1Levels[i];
        // Each block carries one limit per display, repeated over all of its minutes so the limit
        // draws as a flat line.
        seriesValues[LimitDisplay1][m] = block->display1Limit;
        seriesValues[Display2][m] = block->display2Levels[i];
        seriesValues[LimitDisplay2][m] = block->display2Limit;
        seriesValues[Display3][m] = block->display3Levels[i];
        seriesValues[LimitDisplay3][m] = block->display3Limit;
        seriesValues[AverageA][m] = block->averageALevels[i];
        seriesValues[AverageC][m] = block->averageCLevels[i];
    }
    // No replot here: the new values show at the next replot, so a caller adding many hours can
    // replot once at the end.
    pushSeriesData();
}

void QSoundPressureGraph::pushSeriesData()
{
    // Replaces each graph's data with the whole day, keyed by minuteKeys, so every block pushes
    // all minutes of every series, not only its own hour.
    for (int i = 0; i < GraphSeriesCount; ++i)
        graph(i)->setData(minuteKeys, seriesValues[i]);
}

void QSoundPressureGraph::clearGraph()
{
    // The data are cleared and then refilled with zeros below, so each curve ends up as a zero
    // line across the day.
    for (int i = 0; i < graphCount(); ++i)
        graph(i)->data()->clear();

    titleElement->setText(tr("No data found"));

    graph(Display1)->setName(tr("Display 1"));
    // The legend receivers get a placeholder until the next day header names the displays.
    emit Graph_1_NewLegendTitle(QStringLiteral("???"));
    graph(LimitDisplay1)->setName(tr("Limit display 1"));
    graph(Display2)->setName(tr("Display 2"));
    emit Graph_2_NewLegendTitle(QStringLiteral("???"));
    graph(LimitDisplay2)->setName(tr("Limit display 2"));
    graph(Display3)->setName(tr("Display 3"));
    emit Graph_3_NewLegendTitle(QStringLiteral("???"));
    graph(LimitDisplay3)->setName(tr("Limit display 3"));

    for (auto &values : seriesValues)
        values.fill(0);
    pushSeriesData();

    // The view returns to the whole day and the wheel count to its lowest zoom level.
    xAxis->setRange(DayStart, DayEnd);
    zoomAngle = minZoomLevel * WheelNotch;
    replot();
}

bool QSoundPressureGraph::eventFilter(QObject *object, QEvent *event)
{
    // zoomAngle sums wheel deltas in eighths of a degree and is held between minZoomLevel and
    // maxZoomLevel notches.
    if (object == this && event->type() == QEvent::Wheel) {
        // Positive deltas turn the wheel away from the user and zoom in.
        const qint64 v = qint64(zoomAngle) + static_cast<QWheelEvent *>(event)->angleDelta().y();
        // Below the lowest level the count stops but zoom stays on; zooming out is then bounded by
        // the range clamp in xAxisScaleChanged.
        if (v < minZoomLevel * WheelNotch) {
            zoomAngle = minZoomLevel * WheelNotch;
            setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        } else if (v >= maxZoomLevel * WheelNotch) {
            zoomAngle = maxZoomLevel * WheelNotch;
            setInteractions(QCP::iRangeDrag);
        } else {
            zoomAngle = int(v);
            setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        }
        return false;   // the plot then zooms, or not, with the interactions just set
    }
    return QCustomPlot::eventFilter(object, event);
}

void QSoundPressureGraph::xAxisScaleChanged(QCPRange newRange)
{
    const double size = newRange.size();
    // fullDay holds when the size equals a day to within a relative 1e-12, so a size with rounding
    // error from drag or zoom still snaps exactly to both ends.
    const bool fullDay = std::fabs(size - DayEnd) * 1e12 <= std::min(std::fabs(size), DayEnd);
    // A range that starts before midnight is shifted to start at 0 with its size kept: -30 to 90
    // becomes 0 to 120.
    if (newRange.lower < DayStart) {
        newRange.lower = DayStart;
        newRange.upper = size;
        // A range wider than the day is cut back to exactly the day.
        if (newRange.upper > DayEnd || fullDay)
            newRange.upper = DayEnd;
        xAxis->setRange(newRange);
    } else if (newRange.upper > DayEnd) {
        newRange.upper = DayEnd;
        newRange.lower = DayEnd - size;
        if (newRange.lower < DayStart || fullDay)
            newRange.lower = DayStart;
        xAxis->setRange(newRange);
    }
    // Any range change hides the readout, including the change made by the clamp's own setRange.
    readoutText->setVisible(false);
}

void QSoundPressureGraph::graphClicked(QCPAbstractPlottable *plottable, int dataIndex)
{
    QCPPlottableInterface1D *data = plottable ? plottable->interface1D() : nullptr;
    // dataIndex also indexes minuteKeys, which holds MinutesPerDay keys, hence both bounds.
    if (!data || dataIndex < 0 || dataIndex >= data->dataCount() || dataIndex >= MinutesPerDay)
        return;
    const double value = data->dataMainValue(dataIndex);
    readoutText->setVisible(true);
    // Minute keys become milliseconds since midnight: index 754 gives 12:34.
    const QString time =
        QTime::fromMSecsSinceStartOfDay(int(minuteKeys[dataIndex] * 60000)).toString(QStringLiteral("hh:mm"));
    // The value is printed with up to six significant digits and followed by the series name.
    readoutText->setText((tr("Time of day") + QStringLiteral(" %1, ") + tr("level") + QStringLiteral(": %2%3 "))
                             .arg(time, QString::number(value, 'g', 6), plottable->name()));
    replot();
}

void QSoundPressureGraph::setLegendColumns(int columns)
{
    legend->setWrap(columns);
    // Each row filled before the next; the entries already there move too.
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
}

int QSoundPressureGraph::beginPrint(int width)
{
    // On screen the legend sits, hidden, inside the axis rectangle, where it
    // would cover the curves: on paper it has a row of its own, which keeps
    // its frame off the edges of the drawing.
    if (!printLegendRow) {
        // The legend is taken from the inset layout so it is not drawn over the curves. The new
        // row is added only once, and later calls reuse it.
        axisRect()->insetLayout()->take(legend);
        printLegendRow = new QCPLayoutGrid;
        const int row = plotLayout()->rowCount();
        plotLayout()->insertRow(row);
        plotLayout()->addElement(row, 0, printLegendRow);
        plotLayout()->setRowStretchFactor(row, LegendRowStretch);
        printLegendRow->setMargins(QMargins(LegendGap, 0, LegendGap, LegendGap));
        printLegendRow->addElement(0, 0, legend);
    }
    int columns = LegendColumns;
    setLegendColumns(columns);
    // Columns drop one at a time until the legend row's minimum width fits the given width,
    // stopping at one column even if that is still too wide.
    while (columns > 1 && printLegendRow->minimumOuterSizeHint().width() > width)
        setLegendColumns(--columns);
    legend->setVisible(true);

    // The label is centred along the axis; a low graph on screen cuts it.
    const int labelLength = QFontMetrics(yAxis->labelFont()).horizontalAdvance(yAxis->label()) + 2 * LegendGap;
    // Extra height for a level-axis label longer than the axis rectangle is tall: a 300 px label
    // plus its 20 px of gap, against a 250 px rectangle, asks for 70 px more.
    const int labelRoom = std::max(0, labelLength - axisRect()->rect().height());
    // The caller gets the extra height the printed drawing needs and must call endPrint afterwards
    // to restore the screen layout.
    return printLegendRow->minimumOuterSizeHint().height() + labelRoom;
}

void QSoundPressureGraph::endPrint()
{
    // Hiding comes first, so a call without a preceding beginPrint only leaves the legend hidden.
    legend->setVisible(false);
    if (!printLegendRow)
        return;
    // The legend is taken out before remove, which deletes the row grid, so that the legend itself
    // survives.
    printLegendRow->take(legend);
    plotLayout()->remove(printLegendRow);
    printLegendRow = nullptr;
    // simplify drops the emptied row so the axis rectangle takes the space back.
    plotLayout()->simplify();
    axisRect()->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    // Restores the screen wrap that beginPrint may have narrowed.
    setLegendColumns(LegendColumns);
    replot();
}

void QSoundPressureGraph::setSeriesVisible(int series, bool visible)
{
    // No replot here: the slots below replot after changing their series.
    graph(series)->setVisible(visible);
}

void QSoundPressureGraph::GraphDisplay1_Visible_Changed(int NewState)
{
    // NewState is a check box state: any nonzero state, checked or partly checked, shows the
    // display and its limit together.
    setSeriesVisible(Display1, NewState != 0);
    setSeriesVisible(LimitDisplay1, NewState != 0);
    replot();
}

void QSoundPressureGraph::GraphDisplay2_Visible_Changed(int NewState)
{
    setSeriesVisible(Display2, NewState != 0);
    setSeriesVisible(LimitDisplay2, NewState != 0);
    replot();
}

void QSoundPressureGraph::GraphDisplay3_Visible_Changed(int NewState)
{
    setSeriesVisible(Display3, NewState != 0);
    setSeriesVisible(LimitDisplay3, NewState != 0);
    replot();
}

void QSoundPressureGraph::GraphAvgAweighted_Visible_Changed(int NewState)
{
    setSeriesVisible(AverageA, NewState != 0);
    replot();
}

void QSoundPressureGraph::GraphAvgCweighted_Visible_Changed(int NewState)
{
    setSeriesVisible(AverageC, NewState != 0);
    replot();
}

// The installer fields are used only for the CSV head lines.
void QSoundPressureGraph::setContact(QString value) { installer.contact = value; }
void QSoundPressureGraph::setCompany(QString value) { installer.company = value; }
void QSoundPressureGraph::setAddress(QString value) { installer.address = value; }
void QSoundPressureGraph::setZipcode(QString value) { installer.zipcode = value; }
void QSoundPressureGraph::setTown(QString value) { installer.town = value; }
void QSoundPressureGraph::setCountry(QString value) { installer.country = value; }
void QSoundPressureGraph::setEmail(QString value) { installer.email = value; }
void QSoundPressureGraph::setWebsite(QString value) { installer.website = value; }
void QSoundPressureGraph::setPhone(QString value) { installer.phone = value; }
void QSoundPressureGraph::setFax(QString value) { installer.fax = value; }
void QSoundPressureGraph::setInstallationDate(QString value) { installer.installationDate = value; }

bool QSoundPressureGraph::ExportGraphDataToCSV(const QString &fileName)
{
    qDebug("customPlot->ExportGraphDataToCSV-> filename: %s", fileName.toUtf8().constData());

    QString text;
    // Reserves about 80 characters for each minute row plus fourteen more lines: twelve head
    // lines, a blank line and the column header.
    text.reserve(80 * (MinutesPerDay + 14));
    const auto headLine = [&text](const char *label, const QString &value) {
        text += QLatin1String(label) + headValue(value) + QLatin1Char('\n');
    };
    headLine("Date;", m_date.toString(QStringLiteral("dd-MM-yyyy")));
    headLine("Serial Number;", serialNumber);
    headLine("Last instalation;", installer.installationDate);
    headLine("Installer;", installer.company);
    headLine("Contact;", installer.contact);
    headLine("Phone;", installer.phone);
    headLine("E-mail;", installer.email);
    headLine("Website;", installer.website);
    headLine("Address;", installer.address);
    headLine("Place;", installer.town);
    headLine("Zipcode;", installer.zipcode);
    headLine("Country;", installer.country);
    text += QLatin1Char('\n');
    text += QLatin1String("Timestamp (hh:mm:ss);Top display;Top limit;Bottom left display;Bottom left limit;"
                          "Bottom right;Bottom right limit;A-weighed;C-weighted\n");
    // One row per minute: hh:mm:ss, then one field per series in series order, each with up to six
    // significant digits. Minute 61 gives 01:01:00.
    for (int m = 0; m < MinutesPerDay; ++m) {
        text += QTime::fromMSecsSinceStartOfDay(int(minuteKeys[m] * 60000)).toString(QStringLiteral("hh:mm:ss"));
        for (const auto &values : seriesValues) {
            text += QLatin1Char(';');
            text += QString::number(values[m], 'g', 6);
        }
        text += QLatin1Char('\n');
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug("customPlot->ExportGraphDataToCSV-> write failed!");
        return false;
    }
    // The text is written in the local 8-bit encoding.
    const QByteArray bytes = text.toLocal8Bit();
    // A short write counts as failure and skips commit, and the uncommitted file is discarded when
    // file goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug("customPlot->ExportGraphDataToCSV-> write failed!");
        return false;
    }
    return true;
}
