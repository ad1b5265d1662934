// The reply dispatcher of a window with no unit connected: size rules, log
// lines and what each handler changes.

#include "controller/mainwindow.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "widgets/timeslottimeedit.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace windowtest;

namespace {

// Everything a reply could change on the form, as one text per widget.
QStringList formState(QWidget *window)
{
    // findChildren returns the same order for an unchanged widget tree, so before and after lists
    // can be compared element by element.
    QStringList s;
    for (QLineEdit *w : window->findChildren<QLineEdit *>())
        s << w->objectName() + QLatin1Char('=') + w->text();
    // Labels also record their style sheet and, with "|h", whether they are hidden, because
    // handlers change colours and visibility as well as text.
    for (QLabel *w : window->findChildren<QLabel *>())
        s << w->objectName() + QLatin1Char('=') + w->text() + QLatin1Char('|') + w->styleSheet()
                 + (w->isHidden() ? QStringLiteral("|h") : QString());
    for (QAbstractSlider *w : window->findChildren<QAbstractSlider *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->value());
    // The suffix and a "|d" for a disabled box are included, because a reply can change the unit
    // shown or the enabled state.
    for (QSpinBox *w : window->findChildren<QSpinBox *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->value()) + w->suffix()
                 + (w->isEnabled() ? QString() : QStringLiteral("|d"));
    for (QComboBox *w : window->findChildren<QComboBox *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->currentIndex());
    for (QCheckBox *w : window->findChildren<QCheckBox *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->checkState());
    for (QLCDNumber *w : window->findChildren<QLCDNumber *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->value()) + w->styleSheet();
    for (QProgressBar *w : window->findChildren<QProgressBar *>())
        s << w->objectName() + QLatin1Char('=') + QString::number(w->value()) + w->styleSheet();
    return s;
}

// Concatenates the working and last-sent copies of all three records plus their received flags, so
// a single compare catches any change in the store.
QByteArray storeBytes(const MainWindow &w)
{
    const UnitRecordStore &r = w.records();
    QByteArray b;
    b += RecordToByteArray(r.param.working) + RecordToByteArray(r.param.lastSent);
    b += RecordToByteArray(r.info.working) + RecordToByteArray(r.info.lastSent);
    b += RecordToByteArray(r.net.working) + RecordToByteArray(r.net.lastSent);
    b += char(r.param.received()) + char(r.info.received()) + char(r.net.received());
    return b;
}

// Raw native-endian float bytes, the way the handlers read them; 2.5f gives 00 00 20 40 on a
// little-endian host.
QByteArray floatBytes(float v)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace

class TestWindowDispatcher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;

    // The size is taken before the trailer is appended, so a handler that reads past its size sees
    // "TRAILING" rather than zeros. The pointer is taken after the append because the append may
    // reallocate.
    void deliver(uint cmd, QByteArray payload)
    {
        // A payload is followed by other bytes, as in a TCP receive buffer.
        const int size = payload.size();
        payload.append("TRAILING", 8);
        m_window->ProcessMsg(cmd, reinterpret_cast<uint8_t *>(payload.data()), uint(size));
    }

    void receiveParameters()
    {
        // 360 zero bytes is the exact parameter record size, so this always passes the size check.
        deliver(CmdGetParameters, QByteArray(360, '\0'));
        QVERIFY(m_window->records().param.received());
        logLines().clear();
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        writeIni(m_dir, QByteArray());
    }

    void init()
    {
        m_window.reset(new MainWindow);
        logLines().clear();
    }

    void cleanup() { m_window.reset(); }

    // Every code with an exact size at n - 1, n and n + 1: a wrong size
    // changes nothing but its log line.
    void exactSizes_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("line"); // %1: the size; empty: ignored silently
        // Adds only the n-1 and n+1 rows; the exact size is covered elsewhere. For n = 1 the n-1
        // row is an empty payload.
        auto row = [](uint cmd, int n, const char *line) {
            // Row names come out as, for example, "0x10 n-1" for a code of 0x10.
            QTest::addRow("0x%02x n-1", cmd) << cmd << n - 1 << QString::fromLatin1(line);
            QTest::addRow("0x%02x n+1", cmd) << cmd << n + 1 << QString::fromLatin1(line);
        };
        row(CmdGetdBAsample, 4, "ProcessMsg-> CmdGetdBAsample: invalid length received");
        row(CmdGetdBCsample, 4, "ProcessMsg-> CmdGetdBCsample: invalid length received");
        row(CmdGetdBsample, 4, "ProcessMsg-> CmdGetdBsample: invalid length received");
        row(CmdGetmVSample, 4, "ProcessMsg-> CmdGetmVSample: invalid length received");
        row(CmdCalibratePreAmp, 4, "ProcessMsg-> CmdCalibratePreAmp: invalid length received");
        row(CmdCalibrateMicSens, 4, "ProcessMsg-> CmdCalibrateMicSens: invalid length received");
        row(CmdGetParameters, 360, "ProcessMsg-> CmdGetParameters Err: size of Orvikparam: 360 != received size: %1");
        row(CmdFactoryParameters, 1, "ProcessMsg-> CmdFactoryParameters: invalid length received: %1");
        row(CmdGetInformation, 152, "ProcessMsg-> CmdGetInformation Err: size of Orvikinfo: 152 != received size: %1");
        row(CmdFactoryInformation, 1, "ProcessMsg-> CmdFactoryInformation: invalid length received: %1");
        row(CmdGetTimeDate, 8, "ProcessMsg-> CmdGetTimeDate invalid length: %1");
        row(CmdGetEthParameters, 24, "ProcessMsg-> CmdGetEthParameters: invalid length received: %1");
        row(CmdFactoryEthParameters, 1, "ProcessMsg-> CmdFactoryEthParameters: invalid length received: %1");
        row(CmdGetLiveValues, 48, "ProcessMsg-> CmdGetLiveValues: LiveData sizeof: 48 != received size: %1");
        row(CmdGraphLegend, 32, "ProcessMsg-> CmdGraphLegend: invalid length received: %1");
        row(CmdGraphSamples, 388, "ProcessMsg-> CmdGraphSamples: invalid length received: %1");
        row(CmdGetPreAmpGain, 4, "ProcessMsg-> CmdGetPreAmpGain: invalid length received");
        row(CmdGetMicSens, 4, "ProcessMsg-> CmdGetMicSens: invalid length received");
        // An empty line means the test expects no log line at all for a wrong size.
        row(cmdFwGetBLDaddr, 4, "");
        // Outside a staging no packet reply of any size is awaited.
        for (uint c = cmdFwDataPacket0; c <= cmdFwDataPacket8; ++c)
            row(c, 1, qPrintable(QStringLiteral("SpiPacketReply-> cmdFwDataPacket%1 reply not awaited, ignored")
                                     .arg(c - cmdFwDataPacket0)));
        row(CmdCreateSampleFile, 4, "ProcessMsg-> CmdCreateSampleFile: invalid length received: %1");
        row(CmdGetSamplesSectorCount, 4, "ProcessMsg-> CmdGetSamplesSectorCount: invalid length received: %1");
        row(CmdGetSampleDay, 4, "ProcessMsg-> CmdGetSampleDay: invalid length received: %1");
        row(CmdEraseSector, 4, "ProcessMsg-> CmdEraseSector: invalid length received: %1");
        row(CmdChipErased, 4, "ProcessMsg-> CmdChipErased: invalid length received: %1");
        // 0x68 in the expected text is 104, the record size written in hex.
        row(cmdINFO_SPI, 104,
            "ProcessMsg->cmdINFO_SPI invalid size received\nreceived size      : %1\nSpiMemoryInfo size : 0x68");
    }
    void exactSizes()
    {
        QFETCH(uint, cmd);
        QFETCH(int, n);
        QFETCH(QString, line);
        receiveParameters(); // live values are read only after a parameter record
        const QStringList before = formState(m_window.get());
        const QByteArray store = storeBytes(*m_window);
        // Filled with 0x01 so the payload differs from the zeroed parameter record and a write
        // would show.
        deliver(cmd, QByteArray(n, '\x01'));
        if (line.isEmpty()) {
            QVERIFY2(logLines().isEmpty(), qPrintable(logLines().join(QLatin1Char('|'))));
        } else {
            // For example, CmdGetParameters n+1 expects "...received size: 361"; lines without %1
            // are compared as they stand.
            QCOMPARE(logLines().join(QLatin1Char('\n')), line.contains(QLatin1String("%1")) ? line.arg(n) : line);
        }
        // A wrong size must leave the records and the form untouched, so only the log may differ.
        QCOMPARE(storeBytes(*m_window), store);
        QCOMPARE(formState(m_window.get()), before);
    }

    // The right size does what its handler does (a few that change state).
    void rightSizes()
    {
        deliver(CmdGetParameters, QByteArray(360, '\x01'));
        QVERIFY(m_window->records().param.received());
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetParameters: received size of Orvikparam: 360")));
        deliver(CmdGetInformation, QByteArray(152, '\x02'));
        QVERIFY(m_window->records().info.received());
        // A received record also becomes the last-sent copy, so it does not count as a pending
        // change.
        QCOMPARE(RecordToByteArray(m_window->records().info.lastSent), QByteArray(152, '\x02'));
        // From a first-generation unit (none is connected) 24 bytes are shown only.
        QByteArray eth(24, '\0');
        eth[8] = char(10), eth[9] = char(1), eth[10] = char(2), eth[11] = char(3);
        deliver(CmdGetEthParameters, eth);
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditIpAddress")->text(), QStringLiteral("010.001.002.003"));
        // Shown only: the network record is not marked as received.
        QVERIFY(!m_window->records().net.received());
    }

    void undefinedCodes_data()
    {
        QTest::addColumn<uint>("cmd");
        // A mix of low and high codes that the dispatcher does not handle, including both ends of
        // the byte range.
        for (uint c : {0x00u, 0x03u, 0x05u, 0x07u, 0xCCu, 0xFEu, 0xFFu})
            QTest::addRow("0x%02x", c) << c;
    }
    void undefinedCodes()
    {
        QFETCH(uint, cmd);
        // Each payload byte gets its own default line, in two-digit hex.
        deliver(cmd, QByteArray("\x3c\x00", 2));
        QCOMPARE(logLines(), (QStringList{QString::asprintf("ProcessMsg-> default: cmd: 0x%02x", cmd),
                                          QStringLiteral("ProcessMsg-> default: pData[0]: 0x3c"),
                                          QStringLiteral("ProcessMsg-> default: pData[1]: 0x00")}));
        logLines().clear();
        deliver(cmd, QByteArray());
        // An empty payload logs only the code line.
        QCOMPARE(logLines().size(), 1);
    }

    void silentCodes()
    {
        // These codes produce no log line at all, whether or not a payload is present.
        deliver(CmdLedTest, QByteArray("\x01\x02", 2));
        deliver(CmdReserved0C, QByteArray());
        QVERIFY(logLines().isEmpty());
    }

    // An empty status reply is an invalid length, never a success.
    void emptyStatusReply_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<QString>("name");
        QTest::newRow("set parameters") << uint(CmdSetParameters) << "CmdSetParameters";
        QTest::newRow("set information") << uint(CmdSetInforMation) << "CmdSetInforMation";
        QTest::newRow("set network") << uint(CmdSetEthParameters) << "CmdSetEthParameters";
        QTest::newRow("set clock") << uint(CmdSetTimeDate) << "CmdSetTimeDate";
        QTest::newRow("set serial") << uint(CmdSetSerialNumber) << "CmdSetSerialNumber";
        QTest::newRow("set mic serial") << uint(CmdSetMicSerialNumber) << "CmdSetMicSerialNumber";
        QTest::newRow("file system error") << uint(CmdFat32Error) << "CmdFat32Error";
        QTest::newRow("delete samples") << uint(CmdDeleteAllSamples) << "CmdDeleteAllSamples";
    }
    void emptyStatusReply()
    {
        QFETCH(uint, cmd);
        QFETCH(QString, name);
        deliver(cmd, QByteArray());
        // Each status code rejects a zero-length reply with the same line, whose size is 0.
        QCOMPARE(logLines(), QStringList{QStringLiteral("ProcessMsg-> %1: invalid length received: 0").arg(name)});
    }

    void statusReplies_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("line");
        // A single zero status byte counts as success.
        QTest::newRow("set ok") << uint(CmdSetParameters) << QByteArray(1, '\0')
                                << "ProcessMsg-> CmdSetParameters: Settings succesfull saved!";
        // Two bytes are accepted, and only the first one is reported as the error code.
        QTest::newRow("set error") << uint(CmdSetInforMation) << QByteArray("\x07\x00", 2)
                                   << "ProcessMsg-> CmdSetInforMation: Settings saving error: , 0x07";
        QTest::newRow("clock ok") << uint(CmdSetTimeDate) << QByteArray(1, '\0')
                                  << "ProcessMsg-> CmdSetTimeDate succesfull changed";
        QTest::newRow("clock error") << uint(CmdSetTimeDate) << QByteArray(1, '\x1f')
                                     << "ProcessMsg-> CmdSetTimeDate HAL error code: 0x1f";
        QTest::newRow("serial error") << uint(CmdSetSerialNumber) << QByteArray(1, '\x02')
                                      << "ProcessMsg-> CmdSetSerialNumber: Settings saving error: , 0x02";
        // The byte is printed as signed, so 0xff logs as -1.
        QTest::newRow("fat32 error") << uint(CmdFat32Error) << QByteArray(1, '\xff') << "ProcessMsg-> CmdFat32Error: -1";
        // Text stops at the first NUL even though the payload is 5 bytes long.
        QTest::newRow("log up to NUL") << uint(CmdLog) << QByteArray("ab\0cd", 5) << "ProcessMsg-> CmdLog: ab";
        // QByteArray("hello") has size 5 with no NUL, so the size alone ends the text.
        QTest::newRow("log by size") << uint(CmdLog) << QByteArray("hello") << "ProcessMsg-> CmdLog: hello";
        QTest::newRow("dir whole") << uint(CmdFat32Dir) << QByteArray("DIR1") << "ProcessMsg-> CmdFat32Dir: DIR1";
        QTest::newRow("deleted") << uint(CmdFat32Deleted) << QByteArray("F.TXT")
                                 << "ProcessMsg-> CmdFat32Deleted: F.TXT";
        QTest::newRow("sector count") << uint(CmdGetSamplesSectorCount) << QByteArray("\x10\x00\x00\x00", 4)
                                      << "ProcessMsg-> CmdGetSamplesSectorCount: Total samples: 16";
        QTest::newRow("erase sector") << uint(CmdEraseSector) << QByteArray("\xef\xbe\x00\x00", 4)
                                      << "ProcessMsg-> CmdEraseSector: erased sector number: 0x0000beef";
        QTest::newRow("gain") << uint(CmdGetPreAmpGain) << floatBytes(2.5f) << "ProcessMsg-> CmdGetPreAmpGain: 2.500000";
        // The sensitivity is logged times 1000, so 0.0125 appears as 12.500000 mV.
        QTest::newRow("mic sens") << uint(CmdGetMicSens) << floatBytes(0.0125f)
                                  << "ProcessMsg-> CmdGetMicSens: 12.500000 mV";
        // This reply is accepted with an empty payload.
        QTest::newRow("live mode") << uint(CmdEnableLiveMode) << QByteArray()
                                   << "ProcessMsg-> CmdEnableLiveMode: LivedMode enabled";
    }
    void statusReplies()
    {
        QFETCH(uint, cmd);
        QFETCH(QByteArray, payload);
        QFETCH(QString, line);
        deliver(cmd, payload);
        QCOMPARE(logLines(), QStringList{line});
    }

    void debugAndSwitchMessages()
    {
        // The first two lines come from CmdDebug's byte dump, the last two from the switch message
        // and its single byte.
        deliver(CmdDebug, QByteArray("\x01\xab", 2));
        deliver(CmdSwitchPressed, QByteArray("\x01", 1));
        QCOMPARE(logLines(), (QStringList{QStringLiteral("ProcessMsg-> CmdDebug: pData[0]: 0x01"),
                                          QStringLiteral("ProcessMsg-> CmdDebug: pData[1]: 0xab"),
                                          QStringLiteral("ProcessMsg-> CmdSwitchPressed: switch pressed"),
                                          QStringLiteral("ProcessMsg-> pData[0]: 1")}));
        logLines().clear();
        // An empty debug payload logs nothing, unlike the default branch.
        deliver(CmdDebug, QByteArray());
        QVERIFY(logLines().isEmpty());
    }

    // Only a finite value above 0 is a calibration result.
    void calibration_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("result");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("sensitivity") << uint(CmdCalibrateMicSens) << 0.0125f << true
                                     << "ProcessMsg-> CmdCalibrateMicSens: New sensitivity 12.500000 mV"
                                     << "Calibration microphone succesfull";
        QTest::newRow("sensitivity 0") << uint(CmdCalibrateMicSens) << 0.0f << false
                                       << "ProcessMsg-> CmdCalibrateMicSens: Calibration failed!"
                                       << "Calibration microphone failed";
        QTest::newRow("sensitivity nan") << uint(CmdCalibrateMicSens) << nan << false
                                         << "ProcessMsg-> CmdCalibrateMicSens: Calibration failed!"
                                         << "Calibration microphone failed";
        QTest::newRow("sensitivity inf") << uint(CmdCalibrateMicSens) << inf << false
                                         << "ProcessMsg-> CmdCalibrateMicSens: Calibration failed!"
                                         << "Calibration microphone failed";
        QTest::newRow("gain") << uint(CmdCalibratePreAmp) << 1.5f << true
                              << "ProcessMsg-> CmdCalibratePreAmp: New gain 1500.000000 x"
                              << "Calibration preamplifier succesfull";
        QTest::newRow("gain negative") << uint(CmdCalibratePreAmp) << -1.0f << false
                                       << "ProcessMsg-> CmdCalibratePreAmp: Calibration failed!"
                                       << "Calibration preamplifier failed";
    }
    void calibration()
    {
        QFETCH(uint, cmd);
        QFETCH(float, value);
        QFETCH(bool, accepted);
        QFETCH(QString, line);
        QFETCH(QString, result);
        // Taken before delivery so a rejected result can be checked to change nothing.
        const QByteArray before = storeBytes(*m_window);
        deliver(cmd, floatBytes(value));
        QCOMPARE(logLines(), QStringList{line});
        QCOMPARE(widget<QLabel>(m_window.get(), "labelResultText")->text(), result);
        // Both accepted and rejected results make the result label visible.
        QVERIFY(!widget<QLabel>(m_window.get(), "labelResultText")->isHidden());
        const typeParamData &p = m_window->records().param.working;
        if (accepted)
            QCOMPARE(cmd == CmdCalibrateMicSens ? p.micSensitivity : p.preAmpGain, value);
        else
            QCOMPARE(storeBytes(*m_window), before);
    }

    void clock_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        // Read in order, the first three bytes are seconds 9, minutes 5 and hours 0x0e = 14,
        // giving "14:05:09". The fourth and sixth bytes are day and month, and the last two are a
        // little-endian year.
        QTest::newRow("valid") << QByteArray("\x09\x05\x0e\x03\x05\x07\xea\x07", 8) << "14:05:09" << "03-07-2026";
        // Hour 0x19 = 25 and month 0x0d = 13 are out of range, so both fields stay empty.
        QTest::newRow("hour 25, month 13") << QByteArray("\x09\x05\x19\x03\x05\x0d\xea\x07", 8) << "" << "";
    }
    void clock()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, time);
        QFETCH(QString, date);
        deliver(CmdGetTimeDate, payload);
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditTimeValue")->text(), time);
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditDateValue")->text(), date);
        // Even the invalid clock produces no log line.
        QVERIFY(logLines().isEmpty());
    }

    // Without a link the serial number is shown up to a NUL, whatever its length.
    void serialNumbers()
    {
        // Six bytes arrive, but the shown text stops at the NUL after "AB".
        deliver(CmdGetSerialNumberOrvik, QByteArray("AB\0CDE", 6));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSerialNumber")->text(), QStringLiteral("AB"));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSerialNumberOrvik size: 6")));
        // The 6-byte payload has no NUL, so all of it is shown.
        deliver(CmdGetMicSerialNumber, QByteArray("M12345"));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSetSerialNumberMic")->text(), QStringLiteral("M12345"));
        deliver(CmdGetMacAddress, QByteArray("00-1A"));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditMacAddress")->text(), QStringLiteral("00-1A"));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetMacAddress: 00-1A")));
    }

    // Live values wait for the parameter record.
    void liveValuesNeedTheParameterRecord()
    {
        QByteArray live(48, '\0');
        // Bytes 41 and 40 set to 1 and 12; once parameters are known, this turns the top display
        // red and fills the VU bar.
        live[41] = char(1);
        live[40] = char(12);
        const QStringList before = formState(m_window.get());
        // Before any parameter record, a live frame changes nothing and logs nothing.
        deliver(CmdGetLiveValues, live);
        QVERIFY(logLines().isEmpty());
        QCOMPARE(formState(m_window.get()), before);
        receiveParameters();
        deliver(CmdGetLiveValues, live);
        auto *top = widget<QLCDNumber>(m_window.get(), "lcdNumberTopDisplay");
        QCOMPARE(top->styleSheet(), QStringLiteral("color:red;"));
        auto *vu = widget<QProgressBar>(m_window.get(), "progressBarVu");
        QCOMPARE(vu->value(), vu->maximum());
        // Levels again: the VU value at the minimum shows minimum + 1.
        QByteArray levels(48, '\0');
        // Bytes 25..27 give the VU bar its range (minimum 40), byte 14 gives the level and byte 11
        // gives the value 66 for the bottom-left Leq display.
        levels[25] = char(40);
        levels[26] = char(120);
        levels[27] = char(40);
        levels[8 + 6] = char(254);
        levels[8 + 3] = char(66);
        deliver(CmdGetLiveValues, levels);
        QCOMPARE(vu->minimum(), 40);
        QCOMPARE(vu->value(), 41);
        QCOMPARE(widget<QLCDNumber>(m_window.get(), "lcdDisplayBottomLeftLeq")->intValue(), 66);
        // (their group boxes are disabled without a unit: the boxes' own state counts)
        QVERIFY(!widget<QSpinBox>(m_window.get(), "spinBoxLeq_2")->testAttribute(Qt::WA_ForceDisabled));
        QVERIFY(widget<QSpinBox>(m_window.get(), "spinBoxLeq_1")->testAttribute(Qt::WA_ForceDisabled));
    }

    // A record refresh writes nothing into the working copy, also for values
    // its widgets cannot show.
    void refreshKeepsTheRecord()
    {
        QByteArray p(360, '\0');
        p[2] = char(150);                 // illumination 101..254
        p[16] = char(7);                  // unknown weighting
        p[18] = char(99);                 // unknown response
        p[308] = char(9);                 // unknown sanction source
        p[320] = char(5);                 // unknown DST mode
        p[321] = char(8);                 // unknown theater mode
        p[327] = char(30);                // equaliser beyond +12 dB
        p[359] = char(0x5a);              // check byte
        deliver(CmdGetParameters, p);
        // Byte-for-byte equal to the payload: no control writes its clamped or fallback value
        // back.
        QCOMPARE(RecordToByteArray(m_window->records().param.working), p);
        // The working copy still matches the last-sent copy, so no set would follow.
        QVERIFY(!m_window->records().param.differs());
        // An illumination value of 150 shows as automatic ambient light.
        QVERIFY(widget<QCheckBox>(m_window.get(), "checkBoxAutoAmbientLight")->isChecked());
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSanctionLevel")->text(), QStringLiteral("not applicable"));
        // Editing such a control writes what it shows.
        widget<QComboBox>(m_window.get(), "comboFilter_1")->setCurrentIndex(1);
        // The combo index goes straight into display 0's weighting byte.
        QCOMPARE(m_window->records().param.working.displays[0].weighting, 1);
    }

    // "Default" copies the template row into every weekday once confirmed,
    // and the editors get limits that fit the new times.
    void defaultTimeSlots_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Ok") << true;
        QTest::newRow("Cancel") << false;
    }
    void defaultTimeSlots()
    {
        QFETCH(bool, confirm);
        QByteArray p(360, '\0');
        // Slot times start at byte 48, with 16 bytes per row and 4 per slot; row 7, slot 2 is at
        // 48 + 112 + 8 = 168. The hour sits in the third byte of the BCD word, so 0x00150000 is
        // 15:00.
        auto putTime = [&](int row, int slot, uint32_t bcd) { std::memcpy(p.data() + 48 + 16 * row + 4 * slot, &bcd, 4); };
        for (int row = 0; row < 7; ++row) {
            putTime(row, 0, 0x00080000);
            putTime(row, 1, 0x00120000);
            putTime(row, 2, 0x00200000);
        }
        putTime(7, 0, 0x00150000); // template: 15:00, 21:00, 22:00
        putTime(7, 1, 0x00210000);
        putTime(7, 2, 0x00220000);
        // Corrections start at byte 176, with 4 per row; row 7, slot index 1 is byte 176 + 28 + 1
        // = 205.
        p[176 + 4 * 7 + 1] = char(-9); // template correction, display 1, slot 2
        deliver(CmdGetParameters, p);
        auto *selector = widget<QComboBox>(m_window.get(), "comboBoxSelectTimeSlot");
        // Index 1 makes timeEditor_4 show slot 1 of a weekday row, which is 12:00 before the
        // default is applied.
        selector->setCurrentIndex(1);

        QStringList asked;
        MainWindow::Dialogs dialogs;
        // Replaces the confirmation dialog: it records the title and text it is asked with and
        // returns the row's answer.
        dialogs.confirm = [&asked, confirm](QWidget *, const QString &title, const QString &text) {
            asked << title + QLatin1Char('|') + text;
            return confirm;
        };
        MainWindow::setDialogs(dialogs);
        m_window->on_pushButtonDefaultTimeSlots_clicked();
        // Restores the real dialogs so later tests do not inherit this stub.
        MainWindow::setDialogs({});
        QCOMPARE(asked,
                 QStringList{QStringLiteral("Default TimeSlot settings|Do you want to load default timeslot settings?")});

        const typeParamData &w = m_window->records().param.working;
        auto *editor = widget<TimeSlotTimeEdit>(m_window.get(), "timeEditor_4");
        if (!confirm) {
            // On Cancel nothing is copied, so the working record still equals the last-sent one.
            QVERIFY(!m_window->records().param.differs());
            QCOMPARE(editor->time(), QTime(12, 0));
            return;
        }
        for (int day = 0; day < 7; ++day) {
            QCOMPARE(uint(w.slotTime[day][0]), 0x00150000u);
            QCOMPARE(uint(w.slotTime[day][1]), 0x00210000u);
            QCOMPARE(uint(w.slotTime[day][2]), 0x00220000u);
            QCOMPARE(int(w.slotCorrection[0][day][1]), -9);
        }
        QCOMPARE(editor->time(), QTime(21, 0));
        // The limits sit one minute inside the neighbouring slots, 15:00 and 22:00, giving 15:01
        // to 21:59.
        QCOMPARE(editor->minimumTime(), QTime(15, 1));
        QCOMPARE(editor->maximumTime(), QTime(21, 59));
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxReduction_10")->value(), -9);
        // A release on the editor writes the template's time, not a clamped one.
        QTest::mouseRelease(editor, Qt::LeftButton);
        // Row 3 keeps 21:00, so the new limits did not clamp the time on release.
        QCOMPARE(uint(w.slotTime[3][1]), 0x00210000u);
    }

    void rangeChecks()
    {
        receiveParameters();
        const QByteArray before = storeBytes(*m_window);
        // Levels 31 and -1 for band 3 are outside the accepted range and are ignored.
        m_window->on_EqSlider_NewLevel(3, 31);
        m_window->on_EqSlider_NewLevel(3, -1);
        // The first call has 7 as its second argument and is dropped; the second names display 3,
        // which is logged as unknown.
        m_window->TimeSlotCorrectionChanged(-5, 7, 0);
        m_window->TimeSlotCorrectionChanged(-5, 0, 3);
        // Slot 9 is beyond the slots a row holds, so the time is ignored.
        m_window->TimeSlotTimeStampChanged(0x00101000, 9);
        // With no selection in the selector, a time change has no row to go into and is ignored.
        widget<QComboBox>(m_window.get(), "comboBoxSelectTimeSlot")->setCurrentIndex(-1);
        m_window->TimeSlotTimeStampChanged(0x00101000, 1);
        // None of the out-of-range calls may touch any record.
        QCOMPARE(storeBytes(*m_window), before);
        QVERIFY(logged(QStringLiteral("TimeSlotCorrectionChanged:: unknown display nr: 3")));
    }
};

WINDOWTEST_MAIN(TestWindowDispatcher)
#include "tst_window_dispatcher.moc"
