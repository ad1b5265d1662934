/*
 * Checks the reply rule table that decides, for each command code, whether a reply's payload size
 * is accepted and which line is logged when it is not. `replyRule` finds a code's rule, or gives
 * null when the code has none. `replySizeAccepted` and `replyWrongSizeLine` then judge a size
 * against that rule. The cases group the codes by kind: one exact size, sizes 1 or 4, a size
 * chosen by a flag, at least one byte, and any size. Codes without a rule are also checked, and
 * the table must stay strictly ordered.
 */
#include "controller/replyrule.h"
#include "protocol/devicecommand.h"

#include <QtTest>

class TestReplyRule : public QObject
{
    Q_OBJECT

private slots:
    // Every code with an exact size, at n - 1, n and n + 1.
    void exactSizes_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<uint>("n");
        QTest::addColumn<QString>("line"); // logged at a wrong size m; "%m" stands for m, empty: silent
        // Each row is named by its code in hex with at least two digits, so a failing row shows
        // which code broke.
        auto row = [](uint cmd, uint n, const char *line) {
            QTest::addRow("0x%02x", cmd) << cmd << n << QString::fromLatin1(line);
        };
        row(CmdGetdBAsample, 4, "ProcessMsg-> CmdGetdBAsample: invalid length received");
        row(CmdGetdBCsample, 4, "ProcessMsg-> CmdGetdBCsample: invalid length received");
        row(CmdGetdBsample, 4, "ProcessMsg-> CmdGetdBsample: invalid length received");
        row(CmdGetmVSample, 4, "ProcessMsg-> CmdGetmVSample: invalid length received");
        row(CmdCalibratePreAmp, 4, "ProcessMsg-> CmdCalibratePreAmp: invalid length received");
        row(CmdCalibrateMicSens, 4, "ProcessMsg-> CmdCalibrateMicSens: invalid length received");
        row(CmdGetParameters, 360, "ProcessMsg-> CmdGetParameters Err: size of Orvikparam: 360 != received size: %m");
        row(CmdFactoryParameters, 1, "ProcessMsg-> CmdFactoryParameters: invalid length received: %m");
        row(CmdGetInformation, 152, "ProcessMsg-> CmdGetInformation Err: size of Orvikinfo: 152 != received size: %m");
        row(CmdFactoryInformation, 1, "ProcessMsg-> CmdFactoryInformation: invalid length received: %m");
        row(CmdGetTimeDate, 8, "ProcessMsg-> CmdGetTimeDate invalid length: %m");
        row(CmdFactoryEthParameters, 1, "ProcessMsg-> CmdFactoryEthParameters: invalid length received: %m");
        row(CmdGetLiveValues, 48, "ProcessMsg-> CmdGetLiveValues: LiveData sizeof: 48 != received size: %m");
        row(CmdGraphLegend, 32, "ProcessMsg-> CmdGraphLegend: invalid length received: %m");
        row(CmdGraphSamples, 388, "ProcessMsg-> CmdGraphSamples: invalid length received: %m");
        row(CmdGetPreAmpGain, 4, "ProcessMsg-> CmdGetPreAmpGain: invalid length received");
        row(CmdGetMicSens, 4, "ProcessMsg-> CmdGetMicSens: invalid length received");
        // No `%m` and no text: `expected` stays empty after the replace, so `replyWrongSizeLine`
        // must return an empty string for every wrong size of this code.
        row(cmdFwGetBLDaddr, 4, "");
        row(CmdCreateSampleFile, 4, "ProcessMsg-> CmdCreateSampleFile: invalid length received: %m");
        row(CmdGetSamplesSectorCount, 4, "ProcessMsg-> CmdGetSamplesSectorCount: invalid length received: %m");
        row(CmdGetSampleDay, 4, "ProcessMsg-> CmdGetSampleDay: invalid length received: %m");
        row(CmdEraseSector, 4, "ProcessMsg-> CmdEraseSector: invalid length received: %m");
        row(CmdChipErased, 4, "ProcessMsg-> CmdChipErased: invalid length received: %m");
        row(cmdINFO_SPI, 104, "ProcessMsg->cmdINFO_SPI invalid size received");
    }
    void exactSizes()
    {
        QFETCH(uint, cmd);
        QFETCH(uint, n);
        QFETCH(QString, line);
        const ReplyRule *rule = replyRule(cmd);
        // A code listed here must have a rule before its sizes can be checked.
        QVERIFY(rule);
        QVERIFY(replySizeAccepted(*rule, n));
        // With n = 1, n - 1 is already 0, so size zero is simply tested twice. The `continue`
        // skips any m equal to n, which would be a right size rather than a wrong one.
        for (uint m : {n - 1, n + 1, 0u}) {
            if (m == n)
                continue;
            // The rejected size is printed on failure, since three sizes share one row.
            QVERIFY2(!replySizeAccepted(*rule, m), qPrintable(QString::number(m)));
            QString expected = line;
            // For the 360-byte row at m = 359 the expected line ends "received size: 359"; at m =
            // 0 it ends "received size: 0".
            expected.replace(QLatin1String("%m"), QString::number(m));
            QCOMPARE(replyWrongSizeLine(*rule, m), expected);
        }
    }

    void sampleFileSizes_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::newRow("CmdGetSampleFile") << uint(CmdGetSampleFile);
        QTest::newRow("CmdGetSampleToDay") << uint(CmdGetSampleToDay);
    }
    void sampleFileSizes()
    {
        QFETCH(uint, cmd);
        const ReplyRule &rule = *replyRule(cmd);
        for (uint s = 0; s < 7; ++s)
            QCOMPARE(replySizeAccepted(rule, s), s == 1 || s == 4);
        // Only the tail is compared, so the same check serves both codes, whose line prefixes
        // differ.
        QVERIFY(replyWrongSizeLine(rule, 2).endsWith(QLatin1String("invalid length received: 2")));
    }

    void networkRecord()
    {
        const ReplyRule &rule = *replyRule(CmdGetEthParameters);
        // The third argument selects which record size applies: with true only 112 passes, and 24,
        // its neighbours and 0 are refused.
        for (uint s : {111u, 113u, 24u, 0u})
            QVERIFY(!replySizeAccepted(rule, s, true));
        QVERIFY(replySizeAccepted(rule, 112, true));
        // With false the sizes swap roles: only 24 passes, and 112 is now refused.
        for (uint s : {23u, 25u, 112u, 0u})
            QVERIFY(!replySizeAccepted(rule, s, false));
        QVERIFY(replySizeAccepted(rule, 24, false));
        // The flag also changes the logged line, not just the accepted size.
        QCOMPARE(replyWrongSizeLine(rule, 24, true),
                 QStringLiteral("ProcessMsg-> CmdGetEthParameters: Orvik mkII invalid length received: 24"));
        QCOMPARE(replyWrongSizeLine(rule, 112, false),
                 QStringLiteral("ProcessMsg-> CmdGetEthParameters: invalid length received: 112"));
    }

    // A status byte needs a byte: an empty payload is an invalid length, never success.
    void statusByte_data()
    {
        QTest::addColumn<uint>("cmd");
        QTest::addColumn<QString>("name");
        const uint codes[] = {CmdFat32Error,   CmdSetParameters,    CmdSetInforMation, CmdSetTimeDate,
                              CmdSetSerialNumber, CmdSetMicSerialNumber, CmdSetEthParameters,
                              cmdFwCheckSum,   cmdFwProgramStmFlash, CmdDeleteAllSamples};
        for (uint c : codes)
            QTest::addRow("0x%02x", c) << c << QString::fromLatin1(replyRule(c)->name);
    }
    void statusByte()
    {
        QFETCH(uint, cmd);
        QFETCH(QString, name);
        const ReplyRule &rule = *replyRule(cmd);
        QVERIFY(!replySizeAccepted(rule, 0));
        QCOMPARE(replyWrongSizeLine(rule, 0), QStringLiteral("ProcessMsg-> %1: invalid length received: 0").arg(name));
        // Sizes up to 360 pass, so these rules set only a lower bound of one byte.
        for (uint s : {1u, 2u, 360u})
            QVERIFY(replySizeAccepted(rule, s));
    }

    void anySize_data()
    {
        QTest::addColumn<uint>("cmd");
        const uint codes[] = {CmdDebug, CmdLog, CmdReserved0C, CmdLedTest, CmdSwitchPressed, CmdGetSerialNumberOrvik,
                              CmdGetMacAddress, CmdGetMicSerialNumber, CmdEnableLiveMode, CmdDisableLiveMode,
                              CmdFat32Dir, CmdFat32Deleted, CmdGraphSamplesEnd, cmdINFO_IMG1, cmdINFO_IMG2,
                              CmdResetSampleCntr, CmdGetCurSampleNo, CmdGetSampleDayList, cmdINFO_BOOT, cmdINFO_APP};
        for (uint c : codes)
            QTest::addRow("0x%02x", c) << c;
        // Packet replies of every size reach the updater, which fails the
        // staging on a wrong one.
        for (uint c = cmdFwDataPacket0; c <= cmdFwDataPacket8; ++c)
            QTest::addRow("0x%02x", c) << c;
    }
    void anySize()
    {
        QFETCH(uint, cmd);
        const ReplyRule &rule = *replyRule(cmd);
        // Zero and 1020 bytes both pass, so these rules set neither a lower nor an upper bound.
        for (uint s : {0u, 1u, 7u, 1020u})
            QVERIFY(replySizeAccepted(rule, s));
    }

    void undefinedCodes()
    {
        // Values above 0xFF, such as 0x100 and 0x114, must also find no rule.
        for (uint c : {0x00u, 0x03u, 0x05u, 0x07u, 0xCCu, 0xFEu, 0xFFu, 0x100u, 0x114u})
            QVERIFY2(!replyRule(c), qPrintable(QString::number(c, 16)));
        // The table is ordered and holds each code once.
        for (int i = 1; i < replyRuleCount(); ++i)
            QVERIFY(replyRuleAt(i - 1).cmd < replyRuleAt(i).cmd);
    }
};

// Runs the tests under a non-GUI application object, which is all these checks need.
QTEST_GUILESS_MAIN(TestReplyRule)
#include "tst_replyrule.moc"
