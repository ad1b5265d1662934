// The history page of the whole window against the unit emulator: the mkII
// day chain over TCP and USB, the first-generation request by date, the
// graph filled with the unit's values, the chain stopping on a bad reply, and
// the print and export buttons.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/datepicker.h"
#include "widgets/qsoundpressuregraph.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QMessageBox>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";
const QByteArray OneUnitIni = "[Network]\nsize=1\n1\\name=Bench\n1\\ip=127.0.0.2\n";

// The emulator's own day: its default history ends on this day.
const QDate EmulatorToday(2026, 4, 8);

enum Transport { Tcp, Usb };

const uint8_t HistoryCodes[] = {emu::code::GetSampleDayList, emu::code::GetSampleDay, emu::code::GraphLegend,
                                emu::code::GraphSamples,     emu::code::GetSampleToDay, emu::code::GetSampleFile};

// Codes of the history requests the unit received, in order.
QString historySequence(const QVector<emu::Message> &messages)
{
    QStringList s;
    for (const emu::Message &m : messages) {
        // Only codes listed in HistoryCodes are kept, in the order received, so connection traffic
        // such as the serial number request never shows up in the compared sequence.
        if (std::find(std::begin(HistoryCodes), std::end(HistoryCodes), m.cmd) != std::end(HistoryCodes))
            s << QString::asprintf("%02x", m.cmd);
    }
    return s.join(QLatin1Char(' '));
}

// Joins n copies of code with single blanks; n of 0 gives an empty string.
QString repeated(const QString &code, int n)
{
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << code;
    return s.join(QLatin1Char(' '));
}

// Offsets of the eight curves' values in an hour block, GraphSeries order
// (the limits are one value for the hour).
struct SeriesSource
{
    // Byte offset of the series inside an hour block.
    int offset;
    // True when the series has one byte per minute; false when one byte covers the whole hour.
    bool perMinute;
};
// Indexed by graph series number, so the order here must match the plot's graph order; the three
// limits are the non-per-minute entries.
const SeriesSource Sources[GraphSeriesCount] = {
    {emu::hourblock::Display1Levels, true}, {emu::hourblock::Display1Limit, false},
    {emu::hourblock::Display2Levels, true}, {emu::hourblock::Display2Limit, false},
    {emu::hourblock::Display3Levels, true}, {emu::hourblock::Display3Limit, false},
    {emu::hourblock::AverageALevels, true}, {emu::hourblock::AverageCLevels, true},
};

// Expected plot value for one series at one minute of the block's hour.
double blockValue(const QByteArray &block, int series, int minute)
{
    const SeriesSource &s = Sources[series];
    // Per-minute series read offset plus minute, and limits always read offset alone; for minute
    // 30 of Display1Levels this is the byte at Display1Levels+30. The uint8_t cast keeps bytes
    // above 127 positive.
    return double(uint8_t(block.at(s.offset + (s.perMinute ? minute : 0))));
}

QString titleOf(QSoundPressureGraph *graph)
{
    // The title is expected at cell (0, 0) of the plot layout; any other element there gives an
    // empty string.
    auto *title = qobject_cast<QCPTextElement *>(graph->plotLayout()->element(0, 0));
    return title ? title->text() : QString();
}

// Builds the eight-byte clock reply the emulator takes from setTimeDate, placing each field at its
// emu::timedate offset.
QByteArray clockBytesOf(const QDateTime &t)
{
    QByteArray b(8, '\0');
    b[emu::timedate::Second] = char(t.time().second());
    b[emu::timedate::Minute] = char(t.time().minute());
    b[emu::timedate::Hour] = char(t.time().hour());
    b[emu::timedate::Day] = char(t.date().day());
    b[emu::timedate::Weekday] = char(t.date().dayOfWeek());
    b[emu::timedate::Month] = char(t.date().month());
    // The year spans two bytes, low byte at Year and high byte at Year + 1.
    b[emu::timedate::Year] = char(t.date().year() & 0xff);
    b[emu::timedate::Year + 1] = char(t.date().year() >> 8);
    return b;
}

// One word of a PDF page as pdftotext places it, in points from the top left.
struct PdfWord
{
    QRectF box;
    QString text;
};

// The words of the first page of `pdf` (pdftotext -bbox); empty with an
// error text when the tool fails.
QVector<PdfWord> pdfWords(const QString &pdf, QString *error)
{
    // A missing tool is reported through error rather than failing, so the caller's QVERIFY2 shows
    // the reason.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("pdftotext not found (tools/setup.sh installs poppler-utils)");
        return {};
    }
    QProcess p;
    // -f 1 -l 1 limits output to page one, and "-" sends the bbox XML to standard output instead
    // of a file.
    p.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                   QStringLiteral("1"), pdf, QStringLiteral("-")});
    // A timeout or non-zero exit both return an empty list with stderr in the error text.
    if (!p.waitForFinished(LongWait) || p.exitCode() != 0) {
        *error = QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QVector<PdfWord> words;
    QXmlStreamReader xml(p.readAllStandardOutput());
    while (!xml.atEnd()) {
        // Only word elements carry boxes; every other token, including the page element, is
        // skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QPointF topLeft(a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble());
        const QPointF bottomRight(a.value(QLatin1String("xMax")).toDouble(),
                                  a.value(QLatin1String("yMax")).toDouble());
        // readElementText is called after the attributes are read, because it moves the reader
        // past the element.
        words.append({QRectF(topLeft, bottomRight), xml.readElementText()});
    }
    // A parse error is reported while the words read before it are still returned.
    if (xml.hasError())
        *error = QStringLiteral("pdftotext output: ") + xml.errorString();
    return words;
}

// The first page of `pdf` as an image of `dpi` (pdftoppm).
QImage pdfImage(const QString &pdf, int dpi, QString *error)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("pdftoppm not found (tools/setup.sh installs poppler-utils)");
        return {};
    }
    // pdftoppm with -singlefile writes base plus ".png" beside the PDF, without a page number
    // suffix.
    const QString base = pdf + QStringLiteral("-page");
    QProcess p;
    p.start(tool, {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-r"), QString::number(dpi),
                   pdf, base});
    if (!p.waitForFinished(LongWait) || p.exitCode() != 0) {
        *error = QStringLiteral("pdftoppm failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    // The PNG is loaded from the name the tool was told to write.
    QImage image(base + QStringLiteral(".png"));
    if (image.isNull())
        *error = QStringLiteral("no page image");
    // RGB32 gives pixelColor a single known format for holdsColour to compare against.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Words joined into phrases: words on one line with no more than a blank or
// two between them (a turned word stays alone).
QVector<PdfWord> pdfPhrases(QVector<PdfWord> words)
{
    QVector<PdfWord> out;
    // Words whose tops differ by more than one point count as different lines and sort top to
    // bottom; within a line they sort left to right.
    std::sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
        return qAbs(a.box.top() - b.box.top()) > 1.0 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    for (const PdfWord &w : qAsConst(words)) {
        if (!out.isEmpty()) {
            PdfWord &last = out.last();
            const double gap = w.box.left() - last.box.right();
            // A word joins the last phrase only when it is on the same line, of nearly the same
            // height, and starts to the right within 0.6 of its height; with a 10 point word, gaps
            // under 6 points merge.
            if (qAbs(w.box.top() - last.box.top()) <= 1.0 && qAbs(w.box.height() - last.box.height()) <= 1.0
                && gap >= 0 && gap < w.box.height() * 0.6) {
                last.text += QLatin1Char(' ') + w.text;
                // The phrase box grows to cover the added word, so the next gap is measured from
                // the merged right edge.
                last.box |= w.box;
                continue;
            }
        }
        out.append(w);
    }
    return out;
}

// Whether `image` holds, inside `area`, a pixel near `colour`.
bool holdsColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // The area is clipped to the image first, so a sample rectangle reaching off the page cannot
    // index outside it.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int dr = c.red() - colour.red(), dg = c.green() - colour.green(), db = c.blue() - colour.blue();
            // Squared RGB distance under 3600, meaning a Euclidean distance below 60, counts as
            // near; a pixel differing by 30 in each channel gives 2700 and matches.
            if (dr * dr + dg * dg + db * db < 60 * 60)
                return true;
        }
    }
    return false;
}

// The plot's layout while it is drawn for the page.
struct PrintLayout
{
    // Number of print layouts seen; the test expects exactly one.
    int layouts = 0;
    QRect viewport, title, axisOuter, dataArea, legend;
    QVector<QRect> entries;
    // Each entry's minimum width, recorded alongside entries at the same index.
    QVector<int> entryMinimumWidths;
};

struct DialogRecord
{
    // Arguments of the last save dialog requested by the window.
    QString caption, proposed, filter;
    // Count of save dialogs; open dialogs are not counted.
    int saveDialogs = 0;
    // One string per message box, in the order shown.
    QStringList messages; // "warning|title|text"
};

} // namespace

// Drives a whole MainWindow against an emulated unit over TCP or the HID stub, and checks the
// history requests, the plotted values, the CSV export and the printed page.
class TestWindowHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Emulator used only for the TCP transport; the USB emulator is owned by hidstub.
    std::unique_ptr<emu::UnitEmulator> m_tcpUnit;
    std::unique_ptr<emu::TcpServer> m_server;
    std::unique_ptr<MainWindow> m_window;
    // Chooses where unit() and received() look, so it must be set before either is called.
    Transport m_transport = Tcp;
    // Stub device id for USB; -1 when none has been added.
    int m_id = -1;
    DialogRecord m_dialogs;

    // Over USB the emulator is fetched from hidstub by m_id on each call.
    emu::UnitEmulator *unit() const { return m_transport == Tcp ? m_tcpUnit.get() : hidstub::emulator(m_id); }
    QVector<emu::Message> received() const
    {
        return m_transport == Tcp ? m_tcpUnit->received() : hidstub::deliveredMessages(m_id);
    }
    // Counts one command code over everything the unit has received.
    int countReceived(uint8_t cmd) const { return countOf(received(), cmd); }

    QSoundPressureGraph *graph() const { return widget<QSoundPressureGraph>(m_window.get(), "customPlot"); }
    QComboBox *daySelector() const { return widget<QComboBox>(m_window.get(), "comboBoxLogData"); }
    QPushButton *exportButton() const { return widget<QPushButton>(m_window.get(), "pushButtonExportGraph"); }

    // Replaces the window's file and message dialogs with hooks that record their arguments into
    // m_dialogs instead of blocking the test.
    void installDialogs(const QString &saveName)
    {
        MainWindow::Dialogs d;
        d.fileName = [this, saveName](QWidget *, bool save, const QString &caption, const QString &proposed,
                                      const QString &filter) {
            // Open dialogs answer with an empty name, which the window treats as cancelled.
            if (!save)
                return QString();
            ++m_dialogs.saveDialogs;
            m_dialogs.caption = caption;
            m_dialogs.proposed = proposed;
            m_dialogs.filter = filter;
            // An empty saveName makes the save dialog act as cancelled.
            return saveName;
        };
        // Only Warning maps to "warning"; every other icon is recorded as "information".
        d.message = [this](QWidget *, QMessageBox::Icon icon, const QString &title, const QString &text) {
            m_dialogs.messages << QStringLiteral("%1|%2|%3")
                                      .arg(icon == QMessageBox::Warning ? "warning" : "information", title, text);
        };
        MainWindow::setDialogs(d);
    }

    // Starts the emulated unit, builds the window so it connects, and waits until the connection
    // handshake has finished.
    void connectUnit(Transport transport, emu::UnitKind kind = emu::UnitKind::MkIIApplication, int language = 0)
    {
        m_transport = transport;
        if (transport == Tcp) {
            m_tcpUnit.reset(new emu::UnitEmulator(kind));
            m_server.reset(new emu::TcpServer(m_tcpUnit.get()));
            // The server must listen before the window is built, or activating the list entry
            // would find nothing to connect to.
            QVERIFY2(m_server->listen(QHostAddress(QLatin1String(UnitAddress)), cTcpClient::DefaultPort),
                     qPrintable(m_server->errorString()));
            // The ini names one unit at the address the server listens on, and sets the interface
            // language.
            writeIni(m_dir, "[General]\nlanguage=" + QByteArray::number(language) + '\n' + OneUnitIni);
            m_window.reset(new MainWindow);
            auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");
            QVERIFY(list);
            // Activating the first list entry is what opens the TCP link.
            emit list->activated(0);
        } else {
            m_id = hidstub::addDevice(kind);
            // Over USB no network entry is needed; the window finds the stub device itself.
            writeIni(m_dir, QByteArray());
            m_window.reset(new MainWindow);
        }
        // Parameter records arriving shows that the window has read the unit's settings.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        // Exactly one serial number request marks the end of the connection sequence for both
        // transports.
        QTRY_COMPARE_WITH_TIMEOUT(countReceived(emu::code::GetMicSerialNumber), 1, LongWait);
        // Dialog hooks are installed after the window exists, with save dialogs cancelling by
        // default.
        installDialogs(QString());
    }

    void pressHistory() { widget<QPushButton>(m_window.get(), "pushButtonHistory")->click(); }

    // Runs the mkII chain of the emulator's default history to its end.
    void loadNewestDay()
    {
        // Runs the whole history chain: the day list, the newest day, its header, then one block
        // request after another.
        pressHistory();
        // The newest day has 14 hours: 14 blocks, then the end message.
        QTRY_COMPARE_WITH_TIMEOUT(countReceived(emu::code::GraphSamples), 15, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGraphSamples: hour: 13")), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!exportButton()->isHidden(), LongWait);
        // The unit's end message answers the last request: it is in once
        // the next tick's request has gone out.
        QVERIFY(waitForTicks([this] { return received(); }, 1));
    }

    // Every value of the graph equals the unit's blocks; hours without a
    // block are 0.
    void verifyGraphHolds(const QVector<QByteArray> &blocks)
    {
        // Maps hour to block through each block's first byte, which must be below 24.
        QVector<const QByteArray *> byHour(24, nullptr);
        for (const QByteArray &b : blocks)
            byHour[uint8_t(b.at(0))] = &b;
        for (int series = 0; series < GraphSeriesCount; ++series) {
            auto data = graph()->graph(series)->data();
            // One point per minute of the day: 24 times 60 gives 1440.
            QCOMPARE(data->size(), 1440);
            for (int m = 0; m < 1440; ++m) {
                // Minute 810 maps to hour 13, minute 30 of that block.
                const QByteArray *b = byHour.at(m / 60);
                const double expected = b ? blockValue(*b, series, m % 60) : 0.0;
                // QFAIL at the first mismatch names the series and minute, which is more useful
                // than a bare QCOMPARE.
                if (data->at(m)->value != expected)
                    QFAIL(qPrintable(QStringLiteral("series %1 minute %2: %3 != %4")
                                         .arg(series).arg(m).arg(data->at(m)->value).arg(expected)));
            }
        }
    }

private slots:
    void initTestCase()
    {
        // Log capture is installed once so that logged() can find the window's ProcessMsg lines.
        installLogCapture();
        QVERIFY(m_dir.isValid());
        // Registered so that emu::Message can travel through queued signals.
        qRegisterMetaType<emu::Message>();
    }

    void init()
    {
        // Each test starts with no log lines and an empty dialog record, so logged() and the
        // counts see only its own activity.
        logLines().clear();
        m_dialogs = DialogRecord();
    }

    void cleanup()
    {
        // The window goes first, before the stub and server it is linked to are torn down.
        m_window.reset();
        // Empty hooks so that later tests do not write into a destroyed test's record.
        MainWindow::setDialogs({});
        hidstub::reset();
        m_server.reset();
        m_tcpUnit.reset();
        m_id = -1;
    }

    // The same chain is run over both transports.
    void mkIIChainEndToEnd_data()
    {
        QTest::addColumn<int>("transport");
        QTest::newRow("TCP") << int(Tcp);
        QTest::newRow("USB") << int(Usb);
    }
    void mkIIChainEndToEnd()
    {
        QFETCH(int, transport);
        connectUnit(Transport(transport));
        QVERIFY(exportButton());
        loadNewestDay();

        // List, newest day, header, then block after block until the end.
        QCOMPARE(historySequence(received()), QStringLiteral("d2 cf 78 ") + repeated(QStringLiteral("79"), 15));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSampleDayList: no of days: 3")));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSampleDay: address: 196608")));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGraphLegend: length received: 32")));
        QCOMPARE(loggedCount(QStringLiteral("ProcessMsg-> CmdGraphSamples: header: 0xaa")), 14);

        // The selector lists the days newest first and requested the first
        // with its key unchanged.
        QComboBox *days = daySelector();
        // Three days in the emulator's default history.
        QCOMPARE(days->count(), 3);
        QCOMPARE(days->currentIndex(), 0);
        QCOMPARE(days->itemText(0), QStringLiteral("08 April, 2026"));
        QCOMPARE(days->itemText(1), QStringLiteral("07 April, 2026"));
        QCOMPARE(days->itemText(2), QStringLiteral("06 April, 2026"));
        // The item data holds the value UnitEmulator::bcdDate gives for the newest day, and that
        // same key goes out in the day request.
        QCOMPARE(days->itemData(0).toUInt(), emu::UnitEmulator::bcdDate(EmulatorToday));
        const QVector<emu::Message> dayRequests = unit()->receivedWith(emu::code::GetSampleDay);
        QCOMPARE(dayRequests.size(), 1);
        QCOMPARE(dayRequests.at(0).payload, QByteArray("\x08\x04\x26\x00", 4));

        // The graph holds the unit's day.
        const emu::HistoryDay newest = unit()->historyDays().last();
        verifyGraphHolds(newest.hours);
        QCOMPARE(graph()->Date(), EmulatorToday);
        QCOMPARE(titleOf(graph()), QLocale().toString(EmulatorToday, QStringLiteral("dddd, d MMMM yyyy")));

        // Another day starts again at the day request and loads all 24 hours.
        days->setCurrentIndex(2);
        // The chosen day has all 24 hours: 24 block replies plus the end message add 25 requests
        // to the earlier 15.
        QTRY_COMPARE_WITH_TIMEOUT(countReceived(emu::code::GraphSamples), 15 + 25, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGraphSamples: hour: 23")), LongWait);
        QCOMPARE(unit()->receivedWith(emu::code::GetSampleDay).last().payload, QByteArray("\x06\x04\x26\x00", 4));
        // Index 2 of the newest-first selector is the emulator's first, oldest day.
        verifyGraphHolds(unit()->historyDays().first().hours);
        QCOMPARE(graph()->Date(), EmulatorToday.addDays(-2));
    }

    void firstGenerationByDate_data()
    {
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<QString>("request");
        // "today" goes through the history button, and the other row through the date picker; the
        // request column is the single history code expected on the wire.
        QTest::newRow("today") << 0 << "ce";
        QTest::newRow("chosen date") << 3 << "cd";
    }
    void firstGenerationByDate()
    {
        QFETCH(int, daysBack);
        QFETCH(QString, request);
        connectUnit(Usb, emu::UnitKind::FirstGenApplication);
        // First-generation units are asked by date relative to the host's current date, so the
        // emulator's clock is set to match it.
        const QDate today = QDate::currentDate();
        const QDate day = today.addDays(-daysBack);
        emu::UnitEmulator *u = unit();
        // Noon keeps a small time zone offset from moving the date.
        u->setTimeDate(clockBytesOf(QDateTime(today, QTime(12, 0), Qt::UTC)));
        // A stopped clock cannot cross midnight during the test.
        u->setClockRunning(false);
        // Four logged hours: 0, 1, 5 and 23.
        const emu::HistoryDay logged_ = u->makeHistoryDay(day, {0, 1, 5, 23});
        // An extra day one day earlier ensures that the right day is picked and not simply the
        // only one held.
        u->setHistoryDays({u->makeHistoryDay(today.addDays(-1), {0}), logged_});

        auto *picker = widget<DatePicker>(m_window.get(), "dateEditSampleDate");
        QVERIFY(!picker->isHidden());
        QCOMPARE(picker->date(), today);
        // With daysBack 0, day equals today and the history button asks for today's samples.
        if (daysBack == 0) {
            pressHistory();
        } else {
            // The picker reports the new date itself.
            picker->setDate(day);
        }
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGraphSamples: hour: 23")), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!exportButton()->isHidden(), LongWait);

        // One request, nothing further: the unit sends the whole day.
        QVERIFY(waitForTicks([this] { return received(); }));
        // One history request only, with no list, header or block chain as on an mkII unit.
        QCOMPARE(historySequence(received()), request);
        const QVector<emu::Message> sent = received();
        // The one request found by historySequence above, so dereferencing the result is valid
        // here.
        const emu::Message &m = *std::find_if(sent.begin(), sent.end(), [](const emu::Message &x) {
            return x.cmd == emu::code::GetSampleToDay || x.cmd == emu::code::GetSampleFile;
        });
        if (daysBack == 0) {
            QCOMPARE(m.payload, QByteArray());
            // A header of 32 bytes plus 4 hour blocks of 388 bytes each gives 1584 bytes; the 32
            // and 388 match the lengths chainStops rejects at 31 and 389.
            QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSampleToDay: number of bytes read: %1")
                               .arg(32 + 4 * 388)));
        } else {
            const QByteArray name = "Samples_" + day.toString(QStringLiteral("ddMMyy")).toLatin1() + ".spl";
            QCOMPARE(m.payload, name);
            // "Samples_" is 8 bytes, the ddMMyy date 6, and ".spl" 4, for 18 in all.
            QCOMPARE(m.payload.size(), 18);
            QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSampleFile: number of bytes read: %1")
                               .arg(32 + 4 * 388)));
        }
        verifyGraphHolds(logged_.hours);
        QCOMPARE(graph()->Date(), day);
    }

    void firstGenerationMissingDay()
    {
        connectUnit(Usb, emu::UnitKind::FirstGenApplication);
        // No days held, so the file request for any date fails.
        unit()->setHistoryDays({});
        const QDate day = QDate::currentDate().addDays(-1);
        // Emitting userDateChanged directly runs the window's date handler without going through
        // the picker.
        emit widget<DatePicker>(m_window.get(), "dateEditSampleDate")->userDateChanged(day);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGetSampleFile: error code: 1")), LongWait);
        QVERIFY(exportButton()->isHidden());
        // No data found, so the title shows the empty-day text and export stays hidden.
        QCOMPARE(titleOf(graph()), QStringLiteral("No data found"));
    }

    // A bad header or block stops the chain where it arrives.
    void chainStops_data()
    {
        // Selects which reply the emulator corrupts.
        QTest::addColumn<QString>("fault");
        // Block requests expected before the chain stops.
        QTest::addColumn<int>("blockRequests");
        // Log line expected at the stop; empty when none is checked.
        QTest::addColumn<QString>("line");
        // Hours whose values must remain on the graph.
        QTest::addColumn<QVector<int>>("drawnHours");
        QTest::newRow("header one byte short")
            << "header-1" << 0 << "ProcessMsg-> CmdGraphLegend: invalid length received: 31" << QVector<int>{};
        QTest::newRow("block one byte long")
            << "block+1" << 1 << "ProcessMsg-> CmdGraphSamples: invalid length received: 389" << QVector<int>{};
        QTest::newRow("header without data marker") << "dataMarker" << 0 << "" << QVector<int>{};
        QTest::newRow("block marker 0x00")
            << "blockMarker" << 2 << "ProcessMsg-> CmdGraphSamples: header: 0x0" << QVector<int>{0};
        QTest::newRow("hour outside the day")
            << "hour" << 2 << "ProcessMsg-> CmdGraphSamples: hour: 24" << QVector<int>{0};
    }
    void chainStops()
    {
        QFETCH(QString, fault);
        QFETCH(int, blockRequests);
        QFETCH(QString, line);
        QFETCH(QVector<int>, drawnHours);
        connectUnit(Tcp);
        emu::UnitEmulator *u = unit();
        // Three hours, so a fault in hours[1] stops the chain after hour 0 has been drawn.
        emu::HistoryDay day = u->makeHistoryDay(EmulatorToday, {0, 1, 2});
        if (fault == QLatin1String("header-1"))
            u->setReplySizeDelta(emu::code::GraphLegend, -1);
        else if (fault == QLatin1String("block+1"))
            u->setReplySizeDelta(emu::code::GraphSamples, 1);
        else if (fault == QLatin1String("dataMarker"))
            day.header[emu::dayheader::DataMarker] = 0;
        else if (fault == QLatin1String("blockMarker"))
            day.hours[1][emu::hourblock::BlockMarker] = 0;
        else if (fault == QLatin1String("hour"))
            day.hours[1][emu::hourblock::Hour] = 24;
        // Installed after the faults are applied, so the emulator serves the corrupted day.
        u->setHistoryDays({day});

        pressHistory();
        // The header is always requested once, whatever the fault.
        QTRY_VERIFY_WITH_TIMEOUT(countReceived(emu::code::GraphLegend) == 1, LongWait);
        // Block replies with a wrong marker or hour are still counted as requested; the chain
        // stops on the reply.
        QTRY_COMPARE_WITH_TIMEOUT(countReceived(emu::code::GraphSamples), blockRequests, LongWait);
        if (!line.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(logged(line), LongWait);
        // Nothing more is asked for.
        QVERIFY(waitForTicks([this] { return received(); }));
        QCOMPARE(countReceived(emu::code::GraphSamples), blockRequests);
        // The export button is shown only once at least one hour has been drawn.
        QCOMPARE(exportButton()->isHidden(), drawnHours.isEmpty());
        QVector<QByteArray> drawn;
        for (int h : qAsConst(drawnHours))
            drawn << day.hours.at(h);
        verifyGraphHolds(drawn);
        // A header without the data marker still sets the date title, while a short header leaves
        // "No data found".
        if (fault == QLatin1String("dataMarker"))
            QCOMPARE(titleOf(graph()), QLocale().toString(EmulatorToday, QStringLiteral("dddd, d MMMM yyyy")));
        if (fault == QLatin1String("header-1"))
            QCOMPARE(titleOf(graph()), QStringLiteral("No data found"));
    }

    void firstGenerationDrawsAnyMarker()
    {
        connectUnit(Usb, emu::UnitKind::FirstGenApplication);
        emu::UnitEmulator *u = unit();
        const QDate day = QDate::currentDate().addDays(-2);
        emu::HistoryDay d = u->makeHistoryDay(day, {4, 5});
        // A cleared block marker and a cleared data marker both stop the mkII chain, but the
        // first-generation path still draws the day.
        d.hours[0][emu::hourblock::BlockMarker] = 0;
        d.header[emu::dayheader::DataMarker] = 0;
        u->setHistoryDays({d});
        emit widget<DatePicker>(m_window.get(), "dateEditSampleDate")->userDateChanged(day);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGraphSamples: hour: 5")), LongWait);
        verifyGraphHolds(d.hours);
        // One file request only, even with the markers cleared.
        QCOMPARE(historySequence(received()), QStringLiteral("cd"));
    }

    void missingAndEmptyDays()
    {
        connectUnit(Tcp);
        loadNewestDay();
        // The unit no longer holds the days: the chosen one is not found.
        unit()->setHistoryDays({});
        daySelector()->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGetSampleDay: date not found!")), LongWait);
        QVERIFY(exportButton()->isHidden());
        QCOMPARE(titleOf(graph()), QStringLiteral("No data found"));
        // The missing day never reached the header request, so the count stays at the one from the
        // first load.
        QCOMPARE(countReceived(emu::code::GraphLegend), 1);

        // An empty list keeps the selector as it was.
        pressHistory();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdGetSampleDayList: no sample data found!")),
                                 LongWait);
        QCOMPARE(daySelector()->count(), 3);
        QCOMPARE(daySelector()->currentIndex(), 1);
        // One day request from the first load and one from the index 1 selection; the empty list
        // adds none.
        QCOMPARE(countReceived(emu::code::GetSampleDay), 2);

        // The date handler on an mkII link clears the graph and asks nothing.
        const int before = received().size();
        emit widget<DatePicker>(m_window.get(), "dateEditSampleDate")->userDateChanged(QDate::currentDate());
        QVERIFY(waitForTicks([this] { return received(); }, 1));
        QTest::qWait(100);
        // No history code after the mark means the handler sent nothing on the mkII link.
        QCOMPARE(historySequence(received().mid(before)), QString());
        QCOMPARE(daySelector()->currentIndex(), 1);
    }

    void malformedDayListIsNotUsed()
    {
        connectUnit(Tcp);
        loadNewestDay();
        const int before = countReceived(emu::code::GetSampleDay);
        // Three bytes are fed straight into ProcessMsg as if the unit had sent them, a length the
        // day list rejects.
        m_window->ProcessMsg(CmdGetSampleDayList, reinterpret_cast<uint8_t *>(const_cast<char *>("\x01\x04\x26")), 3);
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSampleDayList: invalid length received: 3")));
        QCOMPARE(daySelector()->count(), 3);
        QVERIFY(waitForTicks([this] { return received(); }, 1));
        QTest::qWait(100);
        // No new day request follows the rejected list.
        QCOMPARE(countReceived(emu::code::GetSampleDay), before);
    }

    void historyButtonWithoutLink()
    {
        // No unit is connected: an empty ini, no server and no stub device.
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        logLines().clear();
        pressHistory();
        // Pressing with no link must not even try to queue a request.
        QVERIFY(!logged(QStringLiteral("StoreMsgInTxBuff-> no device connected")));
        QCOMPARE(daySelector()->count(), 0);
    }

    void exportsTheDay_data()
    {
        // "ok" writes into a temporary directory, "unwritable" names a file in a directory that
        // does not exist, and "cancel" returns an empty name.
        QTest::addColumn<QString>("target"); // "ok", "unwritable", "cancel"
        QTest::newRow("written") << "ok";
        QTest::newRow("unwritable") << "unwritable";
        QTest::newRow("cancelled") << "cancel";
    }
    void exportsTheDay()
    {
        QFETCH(QString, target);
        connectUnit(Tcp);
        loadNewestDay();
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QString name;
        if (target == QLatin1String("ok"))
            name = out.filePath(QStringLiteral("day.csv"));
        else if (target == QLatin1String("unwritable"))
            name = out.filePath(QStringLiteral("missing/day.csv"));
        // The hooks are reinstalled so that the save dialog returns this test's target.
        installDialogs(name);

        exportButton()->click();
        // Exactly one save dialog per click, whatever the outcome.
        QCOMPARE(m_dialogs.saveDialogs, 1);
        QCOMPARE(m_dialogs.caption, QStringLiteral("Save file"));
        QCOMPARE(m_dialogs.filter, QStringLiteral("Comma separated values *.csv"));
        const QString serial = widget<QLineEdit>(m_window.get(), "lineEditSerialNumber")->text();
        QVERIFY(!serial.isEmpty());
        // The proposed name carries the serial shown in the window and the day as ddMMyy.
        QCOMPARE(m_dialogs.proposed, QStringLiteral("Orvik-[%1-080426]").arg(serial));

        if (target == QLatin1String("ok")) {
            QVERIFY(m_dialogs.messages.isEmpty());
            QFile f(name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().split('\n');
            // Split on line feeds, 1454 lines each ending in one gives 1455 parts with an empty
            // last one; 1440 minute rows follow 14 header lines.
            QCOMPARE(lines.size(), 1455); // 1454 lines, each ended by a line feed
            QCOMPARE(lines.at(0), QByteArray("Date;08-04-2026"));
            QCOMPARE(lines.at(1), QByteArray("Serial Number;") + serial.toLatin1());
            // The row of 13:30 carries the unit's values of that minute.
            const QByteArray block = unit()->historyDays().last().hours.at(13);
            QByteArray row = "13:30:00";
            for (int s = 0; s < GraphSeriesCount; ++s)
                row += ';' + QByteArray::number(int(blockValue(block, s, 30)));
            QCOMPARE(lines.at(14 + 13 * 60 + 30), row);
            // The newest day has hours 0 to 13 only, so 14:00 is all zeros.
            QCOMPARE(lines.at(14 + 14 * 60), QByteArray("14:00:00;0;0;0;0;0;0;0;0"));
        } else if (target == QLatin1String("unwritable")) {
            QCOMPARE(m_dialogs.messages.size(), 1);
            QVERIFY2(m_dialogs.messages.at(0).startsWith(QLatin1String("warning|Export failed|")),
                     qPrintable(m_dialogs.messages.at(0)));
            QVERIFY(m_dialogs.messages.at(0).contains(name));
            QVERIFY(logged(QStringLiteral("customPlot->ExportGraphDataToCSV-> write failed!")));
        } else {
            QVERIFY(m_dialogs.messages.isEmpty());
        }
        // A failed or cancelled export leaves no file behind.
        if (target != QLatin1String("ok"))
            QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void printsToPdf()
    {
        connectUnit(Tcp);
        // Shown at a fixed size so that the plot has a real on-screen layout before it prints.
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), LongWait));
        widget<QPushButton>(m_window.get(), "pushButtonHistory")->click();
        QTRY_COMPARE_WITH_TIMEOUT(countReceived(emu::code::GraphSamples), 15, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!exportButton()->isHidden(), LongWait);

        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString pdf = out.filePath(QStringLiteral("graph.pdf"));
        int previews = 0;
        QPageLayout printed;
        MainWindow::Dialogs d;
        d.runPreview = [&](QPrintPreviewDialog *dialog) {
            ++previews;
            QPrinter *printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            // Another page chosen in the preview is overridden.
            printer->setPageSize(QPageSize(QPageSize::A5));
            printer->setPageOrientation(QPageLayout::Portrait);
            emit dialog->paintRequested(printer);
            // The layout is read after painting, so it reflects what the handler actually used.
            printed = printer->pageLayout();
        };
        MainWindow::setDialogs(d);
        widget<QPushButton>(m_window.get(), "pushButtonPrintGraph")->click();

        QCOMPARE(previews, 1);
        // A4 landscape whatever the preview chose.
        QCOMPARE(printed.pageSize().id(), QPageSize::A4);
        QCOMPARE(printed.orientation(), QPageLayout::Landscape);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // The trailing newline, carriage return or space excludes "/Type /Pages", so the sum
        // counts page objects only.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
        const int box = bytes.indexOf("/MediaBox");
        QVERIFY(box >= 0);
        const QByteArray mediaBox = bytes.mid(box, bytes.indexOf(']', box) + 1 - box);
        // 842 by 595 points is A4 in landscape.
        QCOMPARE(mediaBox, QByteArray("/MediaBox [0 0 842.000000 595.000000]"));

        // Far more than a blank page of the same printer: the graph is drawn.
        const QString blankPdf = out.filePath(QStringLiteral("blank.pdf"));
        {
            // Same page and format with nothing drawn, giving the size of an empty PDF from this
            // printer.
            QPrinter blank(QPrinter::ScreenResolution);
            blank.setOutputFormat(QPrinter::PdfFormat);
            blank.setOutputFileName(blankPdf);
            blank.setPageSize(QPageSize(QPageSize::A4));
            blank.setPageOrientation(QPageLayout::Landscape);
            // The painter begins the page and its destruction at the end of the block finishes the
            // file, so blankPdf is complete before its size is read.
            QPainter painter(&blank);
        }
        const qint64 blankSize = QFileInfo(blankPdf).size();
        QVERIFY(blankSize > 0);
        // The graph must add at least 5000 bytes over the blank page.
        QVERIFY2(bytes.size() > blankSize + 5000,
                 qPrintable(QStringLiteral("%1 vs blank %2").arg(bytes.size()).arg(blankSize)));
        // The legend is for the page only.
        QVERIFY(!graph()->legend->visible());
    }

    // The page printed through the print button holds the whole graph: the
    // title, both axes with their labels, the data area and every legend
    // entry (colour sample and text) inside the printable area, the legend
    // clear of the axes. The screen keeps its layout.
    void printedPageHoldsTheWholeGraph_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("English, the form's size") << 0 << QSize(1420, 1221);
        QTest::newRow("Dutch, the form's size") << 1 << QSize(1420, 1221);
        QTest::newRow("English, a smaller desktop") << 0 << QSize(1280, 1024);
        QTest::newRow("English, the smallest window") << 0 << QSize(); // its minimum size
    }
    void printedPageHoldsTheWholeGraph()
    {
        QFETCH(int, language);
        QFETCH(QSize, windowSize);
        connectUnit(Tcp, emu::UnitKind::MkIIApplication, language);
        m_window->show();
        // The window is taken out of maximized or full-screen state so that resize sets the size
        // the data row asks for.
        m_window->setWindowState(Qt::WindowNoState);
        if (!windowSize.isValid())
            windowSize = m_window->minimumSizeHint();
        m_window->resize(windowSize);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_COMPARE(m_window->size(), windowSize);
        loadNewestDay();
        QSoundPressureGraph *plot = graph();
        plot->replot();
        QCoreApplication::processEvents();

        // Screen layout saved before printing, to check later that printing restores it.
        const QRect screenAxes = plot->axisRect()->outerRect();
        const int screenRows = plot->plotLayout()->rowCount();
        PrintLayout at;
        // afterLayout fires for screen layouts too; the legend being visible marks the print
        // layout.
        const QMetaObject::Connection watch = connect(plot, &QCustomPlot::afterLayout, this, [&] {
            if (!plot->legend->visible())
                return;
            ++at.layouts;
            at.viewport = plot->viewport();
            at.title = plot->plotLayout()->element(0, 0)->outerRect();
            at.axisOuter = plot->axisRect()->outerRect();
            at.dataArea = plot->axisRect()->rect();
            at.legend = plot->legend->outerRect();
            at.entries.clear();
            at.entryMinimumWidths.clear();
            // (The legend's grid may end in empty cells.)
            for (int i = 0; i < plot->legend->itemCount(); ++i) {
                if (QCPAbstractLegendItem *entry = plot->legend->item(i)) {
                    at.entries << entry->outerRect();
                    at.entryMinimumWidths << entry->minimumOuterSizeHint().width();
                }
            }
        });

        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString pdf = out.filePath(QStringLiteral("graph.pdf"));
        QRectF printable; // points
        MainWindow::Dialogs d;
        d.runPreview = [&](QPrintPreviewDialog *dialog) {
            QPrinter *printer = dialog->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            emit dialog->paintRequested(printer);
            printable = printer->pageLayout().paintRect(QPageLayout::Point);
        };
        MainWindow::setDialogs(d);
        widget<QPushButton>(m_window.get(), "pushButtonPrintGraph")->click();
        // Disconnected so that later screen layouts cannot overwrite the values recorded for the
        // page.
        disconnect(watch);

        // The layout drawn: everything inside the drawing, the legend below
        // or beside the axes, every entry as wide as its text needs.
        QCOMPARE(at.layouts, 1);
        QVERIFY(at.viewport.contains(at.title));
        QVERIFY(at.viewport.contains(at.axisOuter));
        QVERIFY2(at.viewport.contains(at.legend), qPrintable(QStringLiteral("legend %1,%2 %3x%4")
                     .arg(at.legend.x()).arg(at.legend.y()).arg(at.legend.width()).arg(at.legend.height())));
        QVERIFY(!at.legend.intersects(at.axisOuter));
        QVERIFY(!at.legend.intersects(at.title));
        // The data area must keep more than half the width and a third of the height of the
        // drawing.
        QVERIFY(at.dataArea.width() > at.viewport.width() / 2 && at.dataArea.height() > at.viewport.height() / 3);
        QCOMPARE(at.entries.size(), GraphSeriesCount);
        for (int i = 0; i < at.entries.size(); ++i) {
            QVERIFY2(at.legend.contains(at.entries.at(i)), qPrintable(plot->graph(i)->name()));
            // An entry narrower than its minimum hint would clip its text.
            QVERIFY2(at.entries.at(i).width() >= at.entryMinimumWidths.at(i), qPrintable(plot->graph(i)->name()));
        }

        // The page itself.
        QString error;
        const QVector<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The printable rectangle is widened by half a point each side, since pdftotext boxes are
        // rounded.
        const QRectF inside = printable.adjusted(-0.5, -0.5, 0.5, 0.5);
        // Checks each blank-separated word of a label separately, since pdftotext reports words,
        // and returns the first fault or an empty string.
        auto onPage = [&](const QString &text) {
            for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                auto w = std::find_if(words.begin(), words.end(), [&](const PdfWord &x) { return x.text == part; });
                if (w == words.end())
                    return QStringLiteral("\"%1\" not printed").arg(part);
                if (!inside.contains(w->box))
                    return QStringLiteral("\"%1\" outside the printable area").arg(part);
            }
            return QString();
        };
        // Title, x axis label and y axis label must all be printed inside the printable area.
        for (const QString &label : {titleOf(plot), plot->xAxis->label(), plot->yAxis->label()}) {
            const QString fault = onPage(label);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }

        // Every entry's text once, inside the printable area, with a sample
        // of its curve's colour to its left. Curves of one name share their
        // texts.
        const QImage page = pdfImage(pdf, 300, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Points to pixels at 300 dpi: 72 points become 300 pixels.
        const double px = 300.0 / 72.0;
        const QVector<PdfWord> phrases = pdfPhrases(words);
        QMap<QString, QVector<int>> curvesByName;
        // Curves sharing a name print the same text, so they are grouped to match phrases against
        // them as a set.
        for (int i = 0; i < GraphSeriesCount; ++i)
            curvesByName[plot->graph(i)->name()] << i;
        for (auto it = curvesByName.cbegin(); it != curvesByName.cend(); ++it) {
            QVector<PdfWord> printed;
            std::copy_if(phrases.begin(), phrases.end(), std::back_inserter(printed),
                         [&](const PdfWord &p) { return p.text == it.key(); });
            // Each name must be printed exactly as many times as curves carry it.
            QVERIFY2(printed.size() == it.value().size(),
                     qPrintable(QStringLiteral("\"%1\" printed %2 times for %3 curves")
                                    .arg(it.key()).arg(printed.size()).arg(it.value().size())));
            // Indices were appended in increasing order, so this starts sorted and
            // next_permutation can try every pairing of curves to printed phrases.
            QVector<int> curves = it.value();
            bool matched = false;
            do {
                bool all = true;
                for (int k = 0; k < printed.size() && all; ++k) {
                    const QRectF box = printed.at(k).box;
                    // The sample is drawn left of the text, on the page.
                    const QRectF sample = QRectF(box.left() - 40, box.top(), 38, box.height()) & inside;
                    const QRect area(QPoint(int(sample.left() * px), int(sample.top() * px)),
                                     QPoint(int(sample.right() * px), int(sample.bottom() * px)));
                    // Each phrase needs its box inside the page, a non-empty strip, and a pixel
                    // near its curve's pen colour.
                    all = inside.contains(box) && !sample.isEmpty()
                          && holdsColour(page, area, plot->graph(curves.at(k))->pen().color());
                }
                matched = all;
            } while (!matched && std::next_permutation(curves.begin(), curves.end()));
            QVERIFY2(matched, qPrintable(QStringLiteral("\"%1\": text outside the printable area or no colour sample")
                                             .arg(it.key())));
        }

        // The screen as it was.
        QVERIFY(!plot->legend->visible());
        // After printing, the legend goes back into the axis rect's inset layout, hidden, and the
        // plot has its screen rows and axis rectangle again.
        QCOMPARE(plot->legend->layout(), static_cast<QCPLayout *>(plot->axisRect()->insetLayout()));
        QCOMPARE(plot->plotLayout()->rowCount(), screenRows);
        QCOMPARE(plot->axisRect()->outerRect(), screenAxes);
    }

    void flashErasedIsConfirmed()
    {
        connectUnit(Tcp);
        // The reset reply is fed in directly with no payload.
        m_window->ProcessMsg(CmdResetSampleCntr, nullptr, 0);
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdResetSampleCntr: flash erased!")));
        QCOMPARE(m_dialogs.messages,
                 QStringList{QStringLiteral("information|Flash Erased|Data in spi flash is deleted.")});
    }
};

WINDOWTEST_MAIN(TestWindowHistory)
#include "tst_window_history.moc"
