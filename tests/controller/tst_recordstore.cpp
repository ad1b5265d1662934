#include "controller/devicecommand.h"
#include "controller/savingtick.h"

#include <QtTest>

namespace {

QString describe(const QVector<OutgoingMessage> &out)
{
    QStringList s;
    for (const OutgoingMessage &m : out)
        s << QString::asprintf("%02x/%d%s", m.cmd, m.payload.size(), m.wait ? "w" : "");
    return s.join(QLatin1Char(' '));
}

template <typename T>
QByteArray filled(char c)
{
    return QByteArray(int(sizeof(T)), c);
}

} // namespace

class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void receiveOnlyExactSize_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("n-1") << -1;
        QTest::newRow("n") << 0;
        QTest::newRow("n+1") << 1;
    }
    void receiveOnlyExactSize()
    {
        QFETCH(int, delta);
        RecordCopies<typeParamData> c;
        const QByteArray payload(int(sizeof(typeParamData)) + delta, '\x5a');
        QCOMPARE(c.receive(payload.constData(), uint(payload.size())), delta == 0);
        QCOMPARE(c.received(), delta == 0);
        QCOMPARE(RecordToByteArray(c.working) == payload.left(360), delta == 0);
        QCOMPARE(RecordToByteArray(c.lastSent) == payload.left(360), delta == 0);
        if (delta != 0)
            QCOMPARE(RecordToByteArray(c.working), QByteArray(360, '\0'));
    }

    void nothingSentBeforeReceived()
    {
        UnitRecordStore store;
        store.param.working.vuThresholdGrYe = 80; // an edit before the first reply
        store.info.working.serialChangeDate = 1;
        store.net.working.dhcp = 1;
        QCOMPARE(describe(savingTick(store, {true, false, true, 0})), QStringLiteral("1e/0"));
        // The reply overwrites the edit.
        const QByteArray p = filled<typeParamData>('\0');
        QVERIFY(store.param.receive(p.constData(), 360));
        QCOMPARE(store.param.working.vuThresholdGrYe, 0);
        QCOMPARE(describe(savingTick(store, {true, false, true, 10})), QStringLiteral("1e/0"));
    }

    void editSentOnceThenReadBack()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x01');
        store.param.receive(p.constData(), 360);
        store.param.working.displays[1].thresholdGrYe = 80;
        store.param.working.displays[1].thresholdYeRd = 95;
        const QVector<OutgoingMessage> out = savingTick(store, {false, false, false, 0});
        QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
        QCOMPARE(out.at(1).payload, RecordToByteArray(store.param.working));
        QVERIFY(!store.param.received());
        // Further edits wait for the read-back.
        store.param.working.displays[1].thresholdGrYe = 81;
        QCOMPARE(describe(savingTick(store, {false, false, false, 500})), QStringLiteral("1e/0"));
        // The read-back overwrites the later edit; edits flow again.
        const QByteArray back = RecordToByteArray(store.param.lastSent);
        store.param.receive(back.constData(), 360);
        QCOMPARE(store.param.working.displays[1].thresholdGrYe, 80);
        QCOMPARE(describe(savingTick(store, {false, false, false, 1000})), QStringLiteral("1e/0"));
        store.param.working.illumination = 55;
        QCOMPARE(describe(savingTick(store, {false, false, false, 1500})), QStringLiteral("1e/0 15/360 14/0"));
    }

    void undoneEditSendsNothing()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x02');
        store.param.receive(p.constData(), 360);
        store.param.working.theaterMode = 1;
        store.param.working.theaterMode = 2;
        QCOMPARE(describe(savingTick(store, {false, false, false, 0})), QStringLiteral("1e/0"));
    }

    void updateRunningSkipsClockOnly()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x02');
        store.param.receive(p.constData(), 360);
        store.param.working.theaterMode = 0;
        QCOMPARE(describe(savingTick(store, {false, true, false, 0})), QStringLiteral("15/360 14/0"));
    }

    void informationNotReadBack()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeInfoData>('\0');
        store.info.receive(p.constData(), 152);
        store.info.working.serialChangeDate = 0x00260329;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 18/152"));
        QVERIFY(store.info.received());
        QCOMPARE(describe(savingTick(store, {true, false, false, 500})), QStringLiteral("1e/0"));
    }

    void networkRecordByLink_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("usbMkII");
        QTest::addColumn<QString>("sent");
        QTest::newRow("tcp") << true << false << "1e/0 47/112 46/0w";
        QTest::newRow("usb mkII") << false << true << "1e/0 47/112 46/0";
        QTest::newRow("usb first generation") << false << false << "1e/0";
    }
    void networkRecordByLink()
    {
        QFETCH(bool, tcp);
        QFETCH(bool, usbMkII);
        QFETCH(QString, sent);
        UnitRecordStore store;
        const QByteArray p = filled<typeNetconfData>('\0');
        store.net.receive(p.constData(), 112);
        store.net.working.dhcp = 1;
        QCOMPARE(describe(savingTick(store, {tcp, false, usbMkII, 0})), sent);
    }

    // A set or read-back that was dropped or never answered: the record is
    // asked for again after the timeout, and edits flow once it arrives.
    void withheldReadBackRecovers()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x03');
        store.param.receive(p.constData(), 360);
        store.param.working.dstMode = 1;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 2500})), QStringLiteral("1e/0"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 3000})), QStringLiteral("1e/0 14/0w"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 3500})), QStringLiteral("1e/0"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 6000})), QStringLiteral("1e/0 14/0w"));
        // The unit kept the old value: the read-back shows it, a new edit is sent.
        store.param.receive(p.constData(), 360);
        QCOMPARE(store.param.working.dstMode, 3);
        store.param.working.dstMode = 0;
        QCOMPARE(describe(savingTick(store, {true, false, false, 6500})), QStringLiteral("1e/0 15/360 14/0"));
    }

    void connectionChangeClearsMarksAndRecovery()
    {
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x03');
        store.param.receive(p.constData(), 360);
        store.param.working.dstMode = 1;
        savingTick(store, {true, false, false, 0});
        store.clearMarks();
        QVERIFY(!store.param.awaitingReadBack());
        QCOMPARE(describe(savingTick(store, {true, false, false, 10000})), QStringLiteral("1e/0"));
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
