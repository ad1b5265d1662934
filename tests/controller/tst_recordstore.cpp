#include "controller/recordrules.h"
#include "controller/savingtick.h"
#include "protocol/devicecommand.h"

#include <QTime>
#include <QtTest>

#include <cstring>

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

// A unit's record, zeros but a sanction delay of 30 s, received by the store.
typeParamData receivedUnitRecord(UnitRecordStore &store)
{
    typeParamData p;
    std::memset(&p, 0, sizeof p);
    p.sanctionDelay = 30 << 4;
    store.param.receive(&p, sizeof p);
    return p;
}

// The link has written the set the saving tick queued, the unit has
// answered it, and the link has written the get behind it.
template <typename T>
void onWire(RecordCopies<T> &record, qint64 nowMs)
{
    record.setWritten(nowMs);
    record.setAnswered();
    record.getWritten(nowMs);
}

// A factory reset confirmed, its command written and answered.
template <typename T>
void resetDone(RecordCopies<T> &record, qint64 nowMs, bool done = true)
{
    record.holdForReset();
    record.factoryWritten(nowMs);
    record.resetAnswered(done);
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
        onWire(store.param, 10);
        // Further edits wait for the read-back.
        store.param.working.displays[1].thresholdGrYe = 81;
        QCOMPARE(describe(savingTick(store, {false, false, false, 500})), QStringLiteral("1e/0"));
        // The read-back keeps the later edit, which goes out next.
        const QByteArray back = RecordToByteArray(store.param.lastSent);
        store.param.receive(back.constData(), 360);
        QCOMPARE(store.param.working.displays[1].thresholdGrYe, 81);
        QCOMPARE(store.param.lastSent.displays[1].thresholdGrYe, 80);
        const QVector<OutgoingMessage> again = savingTick(store, {false, false, false, 1000});
        QCOMPARE(describe(again), QStringLiteral("1e/0 15/360 14/0"));
        QCOMPARE(again.at(1).payload.at(16 + 8 + 3), char(81));
        onWire(store.param, 1010);
        // Read back as sent: nothing more to send until the next edit.
        const QByteArray back2 = RecordToByteArray(store.param.lastSent);
        store.param.receive(back2.constData(), 360);
        QCOMPARE(describe(savingTick(store, {false, false, false, 1500})), QStringLiteral("1e/0"));
        store.param.working.illumination = 55;
        QCOMPARE(describe(savingTick(store, {false, false, false, 2000})), QStringLiteral("1e/0 15/360 14/0"));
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
    // asked for again once the unit has not answered within the bound of
    // the last write, and edits flow once it arrives. A set the link did not
    // take did not reach the unit: its edit goes with the next tick.
    void withheldReadBackRecovers_data()
    {
        QTest::addColumn<int>("lost"); // 0 the read-back, 1 the set's status and the read-back, 2 the set itself
        QTest::newRow("read-back lost") << 0;
        QTest::newRow("status and read-back lost") << 1;
        QTest::newRow("set not taken by the link") << 2;
    }
    void withheldReadBackRecovers()
    {
        QFETCH(int, lost);
        UnitRecordStore store;
        const QByteArray p = filled<typeParamData>('\x03');
        store.param.receive(p.constData(), 360);
        store.param.working.dstMode = 1;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        if (lost == 2) {
            store.param.setNotStored();
            QVERIFY(store.param.received());
            const QVector<OutgoingMessage> out = savingTick(store, {true, false, false, 500});
            QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
            QCOMPARE(out.at(1).payload, RecordToByteArray(store.param.working));
            return;
        }
        // Written late, behind other frames: the bound counts from the writes.
        store.param.setWritten(2000);
        if (lost == 0)
            store.param.setAnswered();
        store.param.getWritten(2100);
        QCOMPARE(describe(savingTick(store, {true, false, false, 5000})), QStringLiteral("1e/0"));
        if (lost == 1) {
            // A reply before the set's status is from before the set.
            bool stale = false;
            QVERIFY(store.param.receive(p.constData(), 360, nullptr, &stale));
            QVERIFY(stale);
            QVERIFY(!store.param.received());
        }
        QCOMPARE(describe(savingTick(store, {true, false, false, 5100})), QStringLiteral("1e/0 14/0w"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 5600})), QStringLiteral("1e/0"));
        // The re-asked get queued behind other frames: no bound until it is written.
        QCOMPARE(describe(savingTick(store, {true, false, false, 8200})), QStringLiteral("1e/0 14/0w"));
        store.param.getWritten(9000);
        QCOMPARE(describe(savingTick(store, {true, false, false, 11500})), QStringLiteral("1e/0"));
        store.param.receive(p.constData(), 360);
        QVERIFY(store.param.received());
        // The unit kept the old value: the read-back shows it, a new edit is sent.
        QCOMPARE(store.param.working.dstMode, 3);
        store.param.working.dstMode = 0;
        const QVector<OutgoingMessage> out = savingTick(store, {true, false, false, 12000});
        QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
        QCOMPARE(out.at(1).payload, RecordToByteArray(store.param.working));
    }

    // A record that lands before the unit has answered the set taken by the
    // saving tick is from before the set: it changes neither copy and the
    // read-back is still awaited. The wait ends with the set's status (what
    // lands after it was answered after the set), a connection change, or
    // the bound after the set's write.
    void replyBeforeTheSetIsAnswered_data()
    {
        QTest::addColumn<int>("end"); // 0 the set's status, 1 connection change, 2 bound
        QTest::newRow("the set answered") << 0;
        QTest::newRow("connection change") << 1;
        QTest::newRow("bound after the write") << 2;
    }
    void replyBeforeTheSetIsAnswered()
    {
        QFETCH(int, end);
        UnitRecordStore store;
        const typeParamData unit = receivedUnitRecord(store);
        store.param.working.sanctionDelay = 45 << 4;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        const QByteArray sent = RecordToByteArray(store.param.working);
        store.param.working.dstMode = 1; // edited since
        const QByteArray edited = RecordToByteArray(store.param.working);
        typeParamData stray = unit;
        stray.theaterMode = 2; // the unit's own change, which the set replaces
        bool stale = false;
        // The set queued; a get queued ahead of it written; the set written.
        for (int step = 0; step < 3; ++step) {
            if (step == 1)
                store.param.getWritten(100);
            else if (step == 2)
                store.param.setWritten(200);
            QVERIFY(store.param.receive(&stray, sizeof stray, nullptr, &stale));
            QVERIFY(stale);
            QCOMPARE(RecordToByteArray(store.param.working), edited);
            QCOMPARE(RecordToByteArray(store.param.lastSent), sent);
            QVERIFY(!store.param.received());
            QVERIFY(store.param.awaitingReadBack());
            QCOMPARE(describe(savingTick(store, {true, false, false, 300})), QStringLiteral("1e/0"));
        }
        typeParamData back = unit;
        back.sanctionDelay = 45 << 4;
        if (end == 0) {
            store.param.setAnswered();
            QVERIFY(store.param.receive(&back, sizeof back, nullptr, &stale));
            QVERIFY(!stale);
            QVERIFY(store.param.received());
            QCOMPARE(RecordToByteArray(store.param.lastSent), RecordToByteArray(back));
        } else if (end == 1) {
            store.clearMarks();
            QVERIFY(store.param.receive(&unit, sizeof unit, nullptr, &stale));
            QVERIFY(!stale);
            QCOMPARE(RecordToByteArray(store.param.working), RecordToByteArray(unit));
        } else {
            QCOMPARE(describe(savingTick(store, {true, false, false, 3100})), QStringLiteral("1e/0"));
            QCOMPARE(describe(savingTick(store, {true, false, false, 3200})), QStringLiteral("1e/0 14/0w"));
            QVERIFY(store.param.receive(&back, sizeof back, nullptr, &stale));
            QVERIFY(!stale);
            QVERIFY(store.param.received());
        }
        if (end != 1) {
            // The edit made since the set is kept and goes next.
            QCOMPARE(int(store.param.working.sanctionDelay), 45 << 4);
            QCOMPARE(store.param.working.dstMode, uint8_t(1));
            QCOMPARE(describe(savingTick(store, {true, false, false, 3500})), QStringLiteral("1e/0 15/360 14/0"));
        }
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

    // What a parameter reply leaves in the working copy when an edit was
    // reported after the record was sent (or, unsent, before any send).
    void replyAndEditsMadeMeanwhile_data()
    {
        QTest::addColumn<int>("before");     // 0: sent, read-back; 1: first reply after a connection change;
                                             // 2: read after a factory reset; 3: read back, then edited
                                             // and a stray reply before the next send; 4: edited, then
                                             // a factory reset
        QTest::addColumn<int>("editedDelay"); // sanctionDelay edited meanwhile, -1: not
        QTest::addColumn<int>("unitDelay");   // sanctionDelay in the reply
        QTest::addColumn<int>("expected");    // sanctionDelay in the working copy after the reply
        QTest::addColumn<bool>("sendsAgain");
        // The unit holds 0x01e0 (30 s); the edit was sent as 0x01e0 + dstMode.
        QTest::newRow("edit since the send kept") << 0 << 0x01f0 << 0x01e0 << 0x01f0 << true;
        QTest::newRow("no edit: the unit's value") << 0 << -1 << 0x02e0 << 0x02e0 << false;
        // Only the low byte was edited, the unit changed the high byte: the
        // field is taken whole from the edit.
        QTest::newRow("field kept whole") << 0 << 0x01f0 << 0x02e0 << 0x01f0 << true;
        QTest::newRow("edit equal to the unit's") << 0 << 0x02e0 << 0x02e0 << 0x02e0 << false;
        QTest::newRow("new connection") << 1 << 0x01f0 << 0x01e0 << 0x01e0 << false;
        QTest::newRow("edit before a factory reset") << 4 << 0x01f0 << 0x01e0 << 0x01e0 << false;
        QTest::newRow("edit after a factory reset") << 2 << 0x01f0 << 0x01e0 << 0x01f0 << true;
        QTest::newRow("stray reply before the send") << 3 << 0x01f0 << 0x01e0 << 0x01f0 << true;
        QTest::newRow("stray reply, no edit") << 3 << -1 << 0x02e0 << 0x02e0 << false;
    }
    void replyAndEditsMadeMeanwhile()
    {
        QFETCH(int, before);
        QFETCH(int, editedDelay);
        QFETCH(int, unitDelay);
        QFETCH(int, expected);
        QFETCH(bool, sendsAgain);
        UnitRecordStore store;
        const typeParamData p = receivedUnitRecord(store);
        store.param.working.dstMode = 1;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        onWire(store.param, 10);
        if (before == 1)
            store.clearMarks();
        else if (before == 2)
            resetDone(store.param, 100);
        else if (before == 3) {
            typeParamData back = p;
            back.dstMode = 1;
            QVERIFY(store.param.receive(&back, sizeof back));
        }
        if (editedDelay >= 0)
            store.param.working.sanctionDelay = uint16_t(editedDelay);
        if (before == 4)
            resetDone(store.param, 100);

        typeParamData reply = p;
        reply.dstMode = 1;
        reply.sanctionDelay = uint16_t(unitDelay);
        QVERIFY(store.param.receive(&reply, sizeof reply));
        QCOMPARE(RecordToByteArray(store.param.lastSent), RecordToByteArray(reply));
        QCOMPARE(int(store.param.working.sanctionDelay), expected);
        QCOMPARE(store.param.working.dstMode, uint8_t(1));
        const QVector<OutgoingMessage> next = savingTick(store, {true, false, false, 500});
        QCOMPARE(describe(next), sendsAgain ? QStringLiteral("1e/0 15/360 14/0") : QStringLiteral("1e/0"));
        if (sendsAgain) {
            typeParamData sent;
            QVERIFY(RecordFromPayload(sent, next.at(1).payload));
            QCOMPARE(int(sent.sanctionDelay), expected);
        }
    }

    // A factory reset confirmed while a read-back is on its way, with an
    // edit finished before the confirmation and one after it: nothing is
    // sent until the record is read after the unit's answer, and no reply
    // from before that answer is taken. Done, the read keeps only the edit
    // made after the confirmation; refused, the edit finished before it,
    // which the unit did not hold, is the user's again.
    void factoryResetHold_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("done") << false;
        QTest::newRow("refused") << true;
    }
    void factoryResetHold()
    {
        QFETCH(bool, refused);
        UnitRecordStore store;
        const typeParamData p = receivedUnitRecord(store);
        store.param.working.theaterMode = 1;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        onWire(store.param, 10);
        store.param.working.sanctionDelay = 45 << 4; // finished before the confirmation
        store.param.holdForReset();
        QVERIFY(store.param.resetHeld());
        // The read-back of the set, answered before the reset: not taken.
        typeParamData before = p;
        before.theaterMode = 1;
        bool stale = false;
        QVERIFY(store.param.receive(&before, sizeof before, nullptr, &stale));
        QVERIFY(stale);
        store.param.working.dstMode = 1; // after the confirmation
        QCOMPARE(describe(savingTick(store, {true, false, false, 500})), QStringLiteral("1e/0"));
        store.param.factoryWritten(600);
        // Long behind other frames: the hold outlasts any bound before the answer.
        QVERIFY(store.param.receive(&before, sizeof before, nullptr, &stale));
        QVERIFY(stale);
        store.param.resetAnswered(!refused);
        QVERIFY(store.param.awaitingReadBack());
        // The read's get queued far behind other frames: no bound runs before its write.
        store.param.getQueued();
        QCOMPARE(describe(savingTick(store, {true, false, false, 9000})), QStringLiteral("1e/0"));
        store.param.getWritten(9100);
        QCOMPARE(describe(savingTick(store, {true, false, false, 9200})), QStringLiteral("1e/0"));
        QVERIFY(store.param.receive(refused ? &before : &p, sizeof p, nullptr, &stale));
        QVERIFY(!stale);
        QVERIFY(store.param.received());
        QVERIFY(!store.param.resetHeld());
        QCOMPARE(store.param.working.theaterMode, uint8_t(refused ? 1 : 0));
        QCOMPARE(int(store.param.working.sanctionDelay), (refused ? 45 : 30) << 4);
        const QVector<OutgoingMessage> out = savingTick(store, {true, false, false, 9300});
        QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
        typeParamData sent;
        QVERIFY(RecordFromPayload(sent, out.at(1).payload));
        QCOMPARE(sent.dstMode, uint8_t(1));
        QCOMPARE(int(sent.sanctionDelay), (refused ? 45 : 30) << 4);
    }

    // A factory reset confirmed while the set of an earlier edit is still
    // queued far behind other frames: no bound runs before the writes, and
    // the reset still replaces every edit made before the confirmation. A
    // second reset confirmed before the first one's read lands starts from
    // what the window holds then: refused, it brings back no edit that the
    // first reset replaced.
    void factoryResetOutlastsAQueuedSet_data()
    {
        QTest::addColumn<bool>("secondRefused");
        QTest::newRow("one reset") << false;
        QTest::newRow("a second reset refused") << true;
    }
    void factoryResetOutlastsAQueuedSet()
    {
        QFETCH(bool, secondRefused);
        UnitRecordStore store;
        const typeParamData p = receivedUnitRecord(store);
        store.param.working.theaterMode = 1;
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
        store.param.working.sanctionDelay = 45 << 4;
        store.param.holdForReset();
        QCOMPARE(describe(savingTick(store, {true, false, false, 3200})), QStringLiteral("1e/0"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 9000})), QStringLiteral("1e/0"));
        onWire(store.param, 9100);
        store.param.factoryWritten(9200);
        store.param.resetAnswered(true);
        if (secondRefused) {
            store.param.holdForReset();
            store.param.factoryWritten(9300);
            store.param.resetAnswered(false);
            QCOMPARE(describe(savingTick(store, {true, false, false, 9400})), QStringLiteral("1e/0"));
        }
        QVERIFY(store.param.receive(&p, sizeof p)); // the defaults
        QVERIFY(store.param.received());
        QCOMPARE(RecordToByteArray(store.param.working), RecordToByteArray(p));
        QCOMPARE(describe(savingTick(store, {true, false, false, 9500})), QStringLiteral("1e/0"));
    }

    // Two resets confirmed before either command is answered, an edit made
    // between the confirmations: the second confirmation replaces it, and
    // the first reset's refusal, answered before the second, brings nothing
    // back. Refused as well, the second brings back the edit made after the
    // first confirmation, not the one the first reset replaced.
    void earlierResetRefusedBehindALaterOne_data()
    {
        QTest::addColumn<bool>("secondRefused");
        QTest::newRow("second done") << false;
        QTest::newRow("second refused") << true;
    }
    void earlierResetRefusedBehindALaterOne()
    {
        QFETCH(bool, secondRefused);
        UnitRecordStore store;
        const typeParamData p = receivedUnitRecord(store);
        store.param.working.theaterMode = 1;
        store.param.holdForReset();
        store.param.working.sanctionDelay = 45 << 4; // between the confirmations
        store.param.holdForReset();
        store.param.factoryWritten(100);
        store.param.factoryWritten(110);
        store.param.resetAnswered(false);
        store.param.resetAnswered(!secondRefused);
        QCOMPARE(describe(savingTick(store, {true, false, false, 200})), QStringLiteral("1e/0"));
        QVERIFY(store.param.receive(&p, sizeof p)); // the unit's record after both
        QVERIFY(!store.param.resetHeld());
        QCOMPARE(int(store.param.working.sanctionDelay), (secondRefused ? 45 : 30) << 4);
        QCOMPARE(store.param.working.theaterMode, uint8_t(0));
        QCOMPARE(describe(savingTick(store, {true, false, false, 300})),
                 secondRefused ? QStringLiteral("1e/0 15/360 14/0") : QStringLiteral("1e/0"));
    }

    // A factory command the unit does not answer: the hold ends with the
    // read asked for 3 s after the command's write, and the tick tells it.
    void unansweredResetEndsAtItsBound()
    {
        UnitRecordStore store;
        const typeParamData p = receivedUnitRecord(store);
        store.param.working.theaterMode = 1;
        store.param.holdForReset();
        store.param.factoryWritten(5000);
        SavingTickNotes notes;
        QCOMPARE(describe(savingTick(store, {true, false, false, 7900}, &notes)), QStringLiteral("1e/0"));
        QVERIFY(notes.resetsUnanswered.isEmpty());
        QCOMPARE(describe(savingTick(store, {true, false, false, 8000}, &notes)), QStringLiteral("1e/0 14/0w"));
        QCOMPARE(notes.resetsUnanswered, QVector<int>{0});
        bool stale = true;
        QVERIFY(store.param.receive(&p, sizeof p, nullptr, &stale));
        QVERIFY(!stale);
        QVERIFY(store.param.received());
        QVERIFY(!store.param.resetHeld());
    }

    // A reply merged with an edit, and an edit sent by the saving tick:
    // where the edit crosses a threshold pair or puts a day's start times
    // out of order with the unit's fields, it gives way to them; a rule the
    // unit's own record breaks is left as the unit holds it.
    void editsGiveWayToTheUnitsRules_data()
    {
        QTest::addColumn<int>("field");   // 0 display 1 green/yellow, 1 VU yellow/red, 2 Monday slot 1, 3 Sunday slot 3
        QTest::addColumn<int>("edited");  // the edit, in dB or minutes of the day
        QTest::addColumn<int>("partner"); // the unit's partner value
        QTest::addColumn<bool>("gives");
        QTest::addColumn<bool>("merge");  // in the merge of a reply, else in the saving tick
        QTest::newRow("green/yellow above the unit's yellow/red") << 0 << 100 << 95 << true << true;
        QTest::newRow("green/yellow equal to it") << 0 << 95 << 95 << true << false;
        QTest::newRow("green/yellow just below") << 0 << 94 << 95 << false << true;
        QTest::newRow("VU yellow/red below the unit's green/yellow") << 1 << 80 << 85 << true << false;
        QTest::newRow("slot 1 at slot 2") << 2 << 18 * 60 << 18 * 60 << true << true;
        QTest::newRow("slot 1 a minute before") << 2 << 18 * 60 - 1 << 18 * 60 << false << false;
        QTest::newRow("slot 3 before slot 2") << 3 << 17 * 60 << 18 * 60 << true << false;
    }
    void editsGiveWayToTheUnitsRules()
    {
        QFETCH(int, field);
        QFETCH(int, edited);
        QFETCH(int, partner);
        QFETCH(bool, gives);
        QFETCH(bool, merge);
        auto bcd = [](int minutes) { return BcdTime::fromTime(minutes / 60, minutes % 60, 0).word(); };
        typeParamData unit;
        std::memset(&unit, 0, sizeof unit);
        for (int d = 0; d < 7; ++d) {
            unit.displays[d % 3].thresholdGrYe = 85;
            unit.displays[d % 3].thresholdYeRd = 95;
            unit.slotTime[d][0] = bcd(8 * 60);
            unit.slotTime[d][1] = bcd(18 * 60);
            unit.slotTime[d][2] = bcd(23 * 60);
        }
        unit.vuThresholdGrYe = 85;
        unit.vuThresholdYeRd = 95;
        unit.displays[2].thresholdGrYe = 99; // the unit's own crossed pair, not edited
        unit.displays[2].thresholdYeRd = 90;
        typeParamData reply = unit;
        UnitRecordStore store;
        store.param.receive(&unit, sizeof unit);
        typeParamData &w = store.param.working;
        const auto setPartner = [&](typeParamData &r) {
            if (field == 0)
                r.displays[0].thresholdYeRd = uint8_t(partner);
            else if (field == 1)
                r.vuThresholdGrYe = uint8_t(partner);
            else
                r.slotTime[field == 2 ? 0 : 6][1] = bcd(partner);
        };
        setPartner(reply);
        if (!merge) {
            setPartner(unit);
            store.param.receive(&unit, sizeof unit);
        } else {
            w.illumination = 5;
            QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 15/360 14/0"));
            onWire(store.param, 10);
        }
        const typeParamData before = w;
        if (field == 0)
            w.displays[0].thresholdGrYe = uint8_t(edited);
        else if (field == 1)
            w.vuThresholdYeRd = uint8_t(edited);
        else
            w.slotTime[field == 2 ? 0 : 6][field == 2 ? 0 : 2] = bcd(edited);
        const typeParamData editedRecord = w;
        QVector<GaveWay> gaveWay;
        QVector<OutgoingMessage> out;
        if (merge) {
            QVERIFY(store.param.receive(&reply, sizeof reply, &gaveWay));
            out = savingTick(store, {true, false, false, 500});
        } else {
            SavingTickNotes notes;
            out = savingTick(store, {true, false, false, 500}, &notes);
            gaveWay = notes.gaveWay;
        }
        QCOMPARE(gaveWay.size(), gives ? 1 : 0);
        QCOMPARE(RecordRuleBreaks(w), QStringList{QStringLiteral("display 3 green/yellow threshold 99 not below display 3 yellow/red threshold 90")});
        if (gives) {
            QVERIFY2(gaveWay.at(0).logLine().contains(QLatin1String("gave way")), qPrintable(gaveWay.at(0).logLine()));
            // The edit is gone: the unit's value again, nothing more to send.
            QCOMPARE(RecordToByteArray(w), merge ? RecordToByteArray(reply) : RecordToByteArray(before));
            QCOMPARE(describe(out), QStringLiteral("1e/0"));
        } else {
            QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
            // The edit goes out as made.
            typeParamData sent;
            QVERIFY(RecordFromPayload(sent, out.at(1).payload));
            QCOMPARE(std::memcmp(&sent.displays[0], &editedRecord.displays[0], sizeof sent.displays[0]), 0);
            QCOMPARE(sent.vuThresholdYeRd, editedRecord.vuThresholdYeRd);
            QCOMPARE(std::memcmp(sent.slotTime, editedRecord.slotTime, sizeof sent.slotTime), 0);
        }
    }

    // The unit's own record breaks a rule (Monday's slot 3 before slot 2,
    // display 1's pair crossed): an edit that breaks only that rule is
    // sent; one that breaks a rule the unit keeps gives way.
    void editsJudgedByWhatTheyBreak_data()
    {
        QTest::addColumn<QString>("unitDay");  // Monday's three starts
        QTest::addColumn<int>("slot");         // the edited start, -1: display 1's green/yellow threshold
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("gives");
        const QString midnight = QStringLiteral("08:00 18:00 00:00");
        QTest::newRow("slot 2 later, slot 3 before it still") << midnight << 1 << "19:00" << false;
        QTest::newRow("slot 2 earlier") << midnight << 1 << "17:00" << false;
        QTest::newRow("slot 2 before slot 1") << midnight << 1 << "07:00" << true;
        QTest::newRow("slot 3 of a day ending 23:59 23:00") << "08:00 23:59 23:00" << 2 << "22:00" << false;
        QTest::newRow("slot 3 at slot 2 of a day in order") << "08:00 18:00 23:00" << 2 << "18:00" << true;
        QTest::newRow("a crossed pair crossed further") << midnight << -1 << "100" << false;
    }
    void editsJudgedByWhatTheyBreak()
    {
        QFETCH(QString, unitDay);
        QFETCH(int, slot);
        QFETCH(QString, edited);
        QFETCH(bool, gives);
        auto bcd = [](const QString &t) {
            const QTime time = QTime::fromString(t, QStringLiteral("HH:mm"));
            return BcdTime::fromTime(time.hour(), time.minute(), 0).word();
        };
        typeParamData unit;
        std::memset(&unit, 0, sizeof unit);
        for (int d = 0; d < 7; ++d) {
            unit.slotTime[d][0] = bcd(QStringLiteral("08:00"));
            unit.slotTime[d][1] = bcd(QStringLiteral("18:00"));
            unit.slotTime[d][2] = bcd(QStringLiteral("23:00"));
        }
        const QStringList starts = unitDay.split(QLatin1Char(' '));
        for (int k = 0; k < 3; ++k)
            unit.slotTime[0][k] = bcd(starts.at(k));
        for (typeDisplaySettings &d : unit.displays) {
            d.thresholdGrYe = 85;
            d.thresholdYeRd = 95;
        }
        unit.displays[0].thresholdGrYe = 99;
        unit.displays[0].thresholdYeRd = 90;
        unit.vuThresholdGrYe = 85;
        unit.vuThresholdYeRd = 95;
        UnitRecordStore store;
        store.param.receive(&unit, sizeof unit);
        if (slot >= 0)
            store.param.working.slotTime[0][slot] = bcd(edited);
        else
            store.param.working.displays[0].thresholdGrYe = uint8_t(edited.toInt());
        const typeParamData editedRecord = store.param.working;
        SavingTickNotes notes;
        const QVector<OutgoingMessage> out = savingTick(store, {true, false, false, 0}, &notes);
        QCOMPARE(notes.gaveWay.size(), gives ? 1 : 0);
        if (gives) {
            QCOMPARE(describe(out), QStringLiteral("1e/0"));
            QCOMPARE(RecordToByteArray(store.param.working), RecordToByteArray(unit));
            return;
        }
        QCOMPARE(describe(out), QStringLiteral("1e/0 15/360 14/0"));
        QCOMPARE(out.at(1).payload, RecordToByteArray(editedRecord));
    }

    // Texts of the network record are merged whole as well.
    void networkTextKeptWhole()
    {
        UnitRecordStore store;
        typeNetconfData n;
        std::memset(&n, 0, sizeof n);
        WriteTextField(n.ipAddress, QByteArray("192.168.1.20"));
        WriteTextField(n.gateway, QByteArray("192.168.1.1"));
        store.net.receive(&n, sizeof n);
        WriteTextField(store.net.working.ipAddress, QByteArray("192.168.1.30"));
        QCOMPARE(describe(savingTick(store, {true, false, false, 0})), QStringLiteral("1e/0 47/112 46/0w"));
        onWire(store.net, 10);
        WriteTextField(store.net.working.gateway, QByteArray("192.168.1.2"));
        typeNetconfData reply = store.net.lastSent;
        WriteTextField(reply.gateway, QByteArray("192.168.2.1")); // the unit's own change
        QVERIFY(store.net.receive(&reply, sizeof reply));
        QCOMPARE(ReadTextField(store.net.working.ipAddress), QByteArray("192.168.1.30"));
        QCOMPARE(ReadTextField(store.net.working.gateway), QByteArray("192.168.1.2"));
    }
};

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
