#pragma once

#include "widgets/sampledata.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <qcustomplot.h>

// History graph: one day of the unit's logged levels, minute by minute, as
// eight curves (GraphSeries order). Keeps the serial number and installer
// details for the head of the CSV export.
class QSoundPressureGraph : public QCustomPlot
{
    Q_OBJECT
    Q_PROPERTY(QDate Date READ Date)

public:
    explicit QSoundPressureGraph(QWidget *parent = nullptr);
    ~QSoundPressureGraph() override;

    QDate Date() const { return m_date; }

    // The caller checks the payload size; a block outside the day's 24 hours
    // is dropped. addSampleHour does not redraw.
    void setSampleDayHeader(const SampleDayHeader *header);
    void addSampleHour(const SampleHourBlock *block);
    void clearGraph();

    // Writes the day as ';'-separated values; false when the file could not
    // be written (an existing file is then left as it was).
    bool ExportGraphDataToCSV(const QString &fileName);

    // Lays the graph out for a printed page drawn `width` wide: the legend,
    // hidden on screen, in a row of its own below the axes, with as many
    // entries to a row as the width holds (at most six). Returns the height
    // the drawing needs beyond the graph's on screen: the legend's row, and
    // room for the level axis's label where the axes are lower than it.
    int beginPrint(int width);
    // Puts the screen layout back and redraws.
    void endPrint();

    bool eventFilter(QObject *object, QEvent *event) override;

    QString serialNumber;

signals:
    void Graph_1_NewLegendTitle(QString Title);
    void Graph_2_NewLegendTitle(QString Title);
    void Graph_3_NewLegendTitle(QString Title);

public slots:
    void GraphDisplay1_Visible_Changed(int NewState);
    void GraphDisplay2_Visible_Changed(int NewState);
    void GraphDisplay3_Visible_Changed(int NewState);
    void GraphAvgAweighted_Visible_Changed(int NewState);
    void GraphAvgCweighted_Visible_Changed(int NewState);

    void setContact(QString value);
    void setCompany(QString value);
    void setAddress(QString value);
    void setZipcode(QString value);
    void setTown(QString value);
    void setCountry(QString value);
    void setEmail(QString value);
    void setWebsite(QString value);
    void setPhone(QString value);
    void setFax(QString value);
    void setInstallationDate(QString value);

private slots:
    void xAxisScaleChanged(QCPRange newRange);
    void graphClicked(QCPAbstractPlottable *plottable, int dataIndex);

private:
    // Installer details without the remark.
    struct Installer {
        QString contact;
        QString company;
        QString address;
        QString zipcode;
        QString town;
        QString country;
        QString email;
        QString website;
        QString phone;
        QString fax;
        QString installationDate;
    };

    void setSeriesVisible(int series, bool visible);
    void setLegendColumns(int columns);
    void pushSeriesData();

    QVector<double> minuteKeys;
    QVector<double> seriesValues[GraphSeriesCount];
    QCPTextElement *titleElement = nullptr;
    QCPItemText *readoutText = nullptr;
    QCPLayoutGrid *printLegendRow = nullptr; // between beginPrint and endPrint
    // Wheel zoom level kept as the accumulated wheel angle (120 per level), so
    // fractional notches count toward the limits.
    int zoomAngle = 0;
    int minZoomLevel = 0;
    int maxZoomLevel = 15;
    QDate m_date;
    Installer installer;
};
