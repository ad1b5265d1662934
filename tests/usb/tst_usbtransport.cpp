// Report framing, release rule, reassembly bounds and the transmit ring of the
// USB links, driven through the hidapi stand-in.

#include "tests/usb/usbtestsupport.h"

using namespace usbtest;

namespace {

// Checks how the USB transport splits messages into 65-byte reports, when it may send the next
// one, how it rebuilds incoming messages, and how its transmit ring fills and empties, all through
// hidstub. Most tests use connectLink for a connected mkII application link whose unit answers
// nothing, then set per-device behaviour: replies, held or dropped acknowledgements, delays or
// failures. Reports written by the link are read back with writtenReports, and whole messages the
// unit received with deliveredMessages. Tests that build the link before any device exists show
// what is stored while disconnected. Every test must end with no malformed writes.
QByteArray rep(uint8_t cmd, uint8_t numbering, uint8_t chunkLength, const QByteArray &chunk = {})
{
    return hidstub::inputReport(cmd, numbering, chunkLength, chunk);
}

// A responder that gives no reply, so only acknowledgements, or the lack of them, release the
// sender.
QVector<emu::Message> noReplies(uint8_t, const QByteArray &)
{
    return {};
}

} // namespace

class TestUsbTransport : public QObject
{
    Q_OBJECT

    int m_id = 0;
    // Owned here so that init and cleanup can destroy it between tests.
    std::unique_ptr<Link> m_link;

    // A connected mkII application link whose unit answers nothing.
    bool connectLink()
    {
        // Adds the device and silences it before enabling. Waits up to 10 s for the connect and
        // returns the result, so callers can QVERIFY it.
        m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        hidstub::setResponder(m_id, noReplies);
        m_link = makeLink(QStringLiteral("application"), 3);
        m_link->enable(true);
        return QTest::qWaitFor([this] { return m_link->connected(); }, 10000);
    }

private slots:
    void initTestCase() { qInstallMessageHandler(captureLog); }

    void init()
    {
        // The link is destroyed before hidstub is reset, so it closes its device while that device
        // still exists.
        m_link.reset();
        hidstub::reset();
        logLines().clear();
    }

    void cleanup()
    {
        // No test may cause a malformed write, whatever it checks.
        QCOMPARE(hidstub::badWrites(), 0);
        m_link.reset();
    }

    void framing_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("numbering"); // numbering byte of each report
        QTest::addColumn<QByteArray>("chunks");    // chunk length of each report

        // An empty message still takes one report: numbering 0x11, chunk length 0.
        QTest::newRow("empty") << 0 << QByteArray("\x11", 1) << QByteArray("\x00", 1);
        QTest::newRow("1 byte") << 1 << QByteArray("\x11") << QByteArray("\x01");
        QTest::newRow("60 bytes") << 60 << QByteArray("\x11") << QByteArray("\x3C");
        // The numbering byte holds the report count in the high nibble and the index, from 1, in
        // the low one. 61 bytes give 0x21 with 60 bytes, then 0x22 with 1 byte.
        QTest::newRow("61 bytes") << 61 << QByteArray("\x21\x22") << QByteArray("\x3C\x01");
        QTest::newRow("360 bytes") << 360 << QByteArray("\x61\x62\x63\x64\x65\x66") << QByteArray(6, '\x3C');
        // 900 bytes fill all fifteen reports, 0xF1 to 0xFF, of 60 bytes each, which is the largest
        // message stored.
        QTest::newRow("900 bytes") << 900
                                   << QByteArray("\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF")
                                   << QByteArray(15, '\x3C');
        // Nothing is written for 901 bytes, and the refusal is logged once.
        QTest::newRow("901 bytes refused") << 901 << QByteArray() << QByteArray();
        QTest::newRow("negative size stores nothing") << -1 << QByteArray() << QByteArray();
    }

    void framing()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, numbering);
        QFETCH(QByteArray, chunks);
        QVERIFY(connectLink());

        // The payload is clamped at zero for the buffer, while the raw size, even -1, is passed to
        // store.
        const QByteArray payload = pattern(qMax(size, 0));
        m_link->store(0x15, reinterpret_cast<const uint8_t *>(payload.constData()), size, false);
        // A marker message shows when everything before it has gone out.
        m_link->send(0x1E, {}, false);
        QTRY_VERIFY(!hidstub::writtenReports(m_id).isEmpty()
                    && hidstub::writtenReports(m_id).last().at(2) == '\x1E');

        QVector<QByteArray> written = hidstub::writtenReports(m_id);
        // The marker's own report is dropped before checking the payload's reports.
        written.removeLast();
        QCOMPARE(written.size(), numbering.size());
        int offset = 0;
        for (int i = 0; i < written.size(); ++i) {
            const QByteArray &r = written.at(i);
            // Each report is 65 bytes: 0x00, 0x02, the code, the numbering byte, the chunk length,
            // then up to 60 payload bytes with zero padding after the chunk.
            QCOMPARE(r.size(), 65);
            QCOMPARE(r.left(3), QByteArray("\x00\x02\x15", 3));
            QCOMPARE(uint8_t(r.at(3)), uint8_t(numbering.at(i)));
            const int chunk = uint8_t(chunks.at(i));
            QCOMPARE(uint8_t(r.at(4)), uint8_t(chunk));
            QCOMPARE(r.mid(5, chunk), payload.mid(offset, chunk));
            QCOMPARE(r.mid(5 + chunk), QByteArray(60 - chunk, '\0'));
            offset += chunk;
        }
        // The chunks together must cover the whole payload, or nothing when the message was
        // refused.
        QCOMPARE(offset, numbering.isEmpty() ? 0 : size);
        if (size > 900)
            QCOMPARE(logCountContaining(QStringLiteral("exceeds 900 bytes")), 1);
        else if (!numbering.isEmpty())
            QCOMPARE(hidstub::deliveredMessages(m_id).first().payload, payload);
    }

    // Each row sets the message size, the wait flag, what ends the last report (acknowledgement,
    // reply with the same code, or reply with another code) and whether the marker behind it gets
    // written.
    void releaseRule_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<QString>("release"); // ack, same (reply with the code), other (another code)
        QTest::addColumn<bool>("released");

        // An acknowledgement releases only when wait is off. A same-code reply releases either
        // way. An other-code message never releases, since the acknowledgement stays held.
        QTest::newRow("ack after report without wait flag") << 0 << false << "ack" << true;
        QTest::newRow("ack after report with wait flag") << 0 << true << "ack" << false;
        QTest::newRow("same-code reply, wait flag") << 0 << true << "same" << true;
        QTest::newRow("same-code reply, no wait flag") << 0 << false << "same" << true;
        QTest::newRow("other-code reply, wait flag") << 0 << true << "other" << false;
        QTest::newRow("other-code reply, no wait flag") << 0 << false << "other" << false;
        QTest::newRow("360 bytes with wait: acks release up to the last report") << 360 << true << "ack" << false;
        QTest::newRow("360 bytes with wait: reply releases the last report") << 360 << true << "same" << true;
        QTest::newRow("360 bytes without wait: ack releases the last report") << 360 << false << "ack" << true;
    }

    void releaseRule()
    {
        QFETCH(int, size);
        QFETCH(bool, wait);
        QFETCH(QString, release);
        QFETCH(bool, released);
        QVERIFY(connectLink());
        // Held acknowledgements wait for releaseHeld, so each report's release is chosen by the
        // test.
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Held);

        // 0 bytes still take 1 report, and 360 bytes take (360 + 59) / 60 = 6.
        const int reports = size == 0 ? 1 : (size + 59) / 60;
        m_link->send(0x14, pattern(size), wait);
        m_link->send(0x1E, {}, false);

        // Every report but the last is released by its acknowledgement.
        for (int i = 1; i <= reports; ++i) {
            QTRY_COMPARE(hidstub::writtenReports(m_id).size(), i);
            QTRY_COMPARE(hidstub::heldCount(m_id), 1);
            if (i < reports)
                hidstub::releaseHeld(m_id);
        }

        if (release == QLatin1String("ack"))
            hidstub::releaseHeld(m_id);
        else if (release == QLatin1String("same"))
            hidstub::pushMessage(m_id, 0x14, QByteArray(360, '\x01'));
        else
            hidstub::pushMessage(m_id, 0x08, QByteArray("unit log"));

        // When released, the marker 0x1E is the next report written. Otherwise, after settle,
        // nothing more has been written.
        if (released) {
            QTRY_COMPARE(hidstub::writtenReports(m_id).size(), reports + 1);
            QCOMPARE(hidstub::writtenReports(m_id).last().at(2), '\x1E');
        } else {
            QVERIFY(settle(m_id));
            QCOMPARE(hidstub::writtenReports(m_id).size(), reports);
        }
        // A reply is delivered whether or not it releases the sender.
        if (release == QLatin1String("same"))
            QCOMPARE(m_link->received, QByteArrayList{messageBytes(0x14, QByteArray(360, '\x01'))});
        else if (release == QLatin1String("other"))
            QCOMPARE(m_link->received, QByteArrayList{messageBytes(0x08, "unit log")});
        else
            QVERIFY(m_link->received.isEmpty());
    }

    // Ticks driven by hand, with the service timer stopped. A tick that comes
    // late serves the ticks missed since the one before, four at most, each
    // writing one report once the one before is released; the acknowledgement
    // of a report with wait flag and the reply queued behind it are read in
    // one tick.
    void lateTickCatchesUp_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("released by acknowledgements") << false;
        QTest::newRow("released by replies behind acknowledgements") << true;
    }

    void lateTickCatchesUp()
    {
        QFETCH(bool, wait);
        QVERIFY(connectLink());
        // Every code gets a one-byte reply, so with wait set each report is released by its reply
        // and not by its acknowledgement.
        hidstub::setResponder(m_id, [](uint8_t cmd, const QByteArray &) {
            return QVector<emu::Message>{emu::Message{cmd, QByteArray(1, '\0')}};
        });
        // With the service timer stopped, only the two manual ticks below do any work.
        m_link->timer("serviceTimer")->stop();
        for (int i = 0; i < 20; ++i)
            m_link->send(static_cast<uint8_t>(0x20 + i), {}, wait);

        m_link->tick();
        const int first = hidstub::writtenReports(m_id).size();
        QVERIFY(first >= 1);
        // The 30 ms pause means many ticks have been missed, so the second tick is limited by the
        // cap and writes exactly 1 + MaxCatchUpTicks reports.
        QThread::msleep(30);
        m_link->tick();
        const int written = first + 1 + UsbTransport::MaxCatchUpTicks;
        QCOMPARE(hidstub::writtenReports(m_id).size(), written);
        // Each report written was answered, but the reply to the last one arrives after this tick
        // has read its input.
        QCOMPARE(m_link->received.size(), written - 1); // the last reply is read by the next tick
    }

    void silentUnitReleasedAfterTimeout()
    {
        QVERIFY(connectLink());
        // Acknowledgements are dropped and no replies come, so only a timeout can release 0x50 and
        // the marker.
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Dropped);
        m_link->send(0x50, {}, true);
        m_link->send(0x1E, {}, false);
        m_link->send(0x17, {}, true);
        // All three messages are written within 20 s. Each of the first two logs a single line,
        // with the code in lowercase hex, and the link stays connected.
        QTRY_VERIFY_WITH_TIMEOUT(hidstub::writtenReports(m_id).size() == 3, 20000);
        QCOMPARE(logCountContaining(QStringLiteral("no reply or acknowledgement to 0x50")), 1);
        QCOMPARE(logCountContaining(QStringLiteral("no reply or acknowledgement to 0x1e")), 1);
        QVERIFY(m_link->connected());

        // A reply still releases as usual afterwards.
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Immediate);
        hidstub::setResponder(m_id, [](uint8_t cmd, const QByteArray &) {
            return QVector<emu::Message>{emu::Message{cmd, QByteArray(4, '\0')}};
        });
        m_link->send(0x12, {}, true);
        m_link->send(0x13, {}, true);
        QTRY_COMPARE(hidstub::writtenReports(m_id).size(), 5);
        QTRY_COMPARE(m_link->received.size(), 2);
    }

    // Each row gives input reports and the messages that must come out of them. An input report is
    // 0x02, the code, the numbering byte and the chunk length, followed by the chunk.
    void reassemblyBounds_data()
    {
        QTest::addColumn<QByteArrayList>("reports");
        QTest::addColumn<QByteArrayList>("delivered");

        const QByteArray a = pattern(60, 1), b = pattern(60, 2), c = pattern(60, 3);

        // Chunk lengths above 60 are rejected, whether alone or inside a multi-report message.
        QTest::newRow("chunk length 61") << QByteArrayList{rep(0x14, 0x11, 61, a)} << QByteArrayList{};
        QTest::newRow("chunk length 255") << QByteArrayList{rep(0x14, 0x11, 255, a)} << QByteArrayList{};
        QTest::newRow("chunk length 61 inside a message")
            << QByteArrayList{rep(0x79, 0x21, 60, a), rep(0x79, 0x22, 61, b)} << QByteArrayList{};
        // Cut to 20 bytes, the report leaves 16 chunk bytes after its 4 header bytes. A stated
        // length of 30 is rejected, while 16 is accepted.
        QTest::newRow("chunk longer than the bytes read")
            << QByteArrayList{rep(0x14, 0x11, 30, a).left(20)} << QByteArrayList{};
        QTest::newRow("short report") << QByteArrayList{QByteArray("\x02\x14\x11", 3)} << QByteArrayList{};
        QTest::newRow("chunk exactly the bytes read")
            << QByteArrayList{rep(0x14, 0x11, 16, a).left(20)} << QByteArrayList{messageBytes(0x14, a.left(16))};

        QByteArrayList full;
        QByteArray fullPayload;
        for (int k = 1; k <= 15; ++k) {
            const QByteArray chunk = pattern(60, k);
            full << rep(0x79, static_cast<uint8_t>(0xF0 | k), 60, chunk);
            fullPayload += chunk;
        }
        // A complete 15-report message is delivered once. The continuations after it, 0xF2 and
        // 0xFF, find no open message and are dropped.
        QTest::newRow("stray continuation after a complete 900-byte message")
            << (full + QByteArrayList{rep(0x79, 0xF2, 60, b), rep(0x79, 0xFF, 60, c)})
            << QByteArrayList{messageBytes(0x79, fullPayload)};

        // One first report followed by sixteen second reports: repeats must not grow a message
        // beyond 900 bytes, and nothing is delivered.
        QByteArrayList overrun{rep(0x79, 0xF1, 60, a)};
        for (int i = 0; i < 16; ++i)
            overrun << rep(0x79, 0xF2, 60, b);
        QTest::newRow("repeated continuations past 900 bytes") << overrun << QByteArrayList{};

        // An acknowledgement (numbering 0x00) arriving between the reports of a reply is skipped,
        // and the reply is still built from a, b and 10 bytes of c.
        QTest::newRow("acknowledgement with a chunk inside a multi-report reply")
            << QByteArrayList{rep(0x79, 0x31, 60, a), rep(0x79, 0x00, 60, c), rep(0x79, 0x32, 60, b),
                              rep(0x79, 0x33, 10, c)}
            << QByteArrayList{messageBytes(0x79, a + b + c.left(10))};
        // Index 0 and an index above the count are invalid numbering, and each of them also drops
        // the message being built.
        QTest::newRow("numbering 0x10") << QByteArrayList{rep(0x20, 0x10, 5, a)} << QByteArrayList{};
        QTest::newRow("numbering 0x10 inside a message")
            << QByteArrayList{rep(0x79, 0x21, 60, a), rep(0x79, 0x10, 5, b), rep(0x79, 0x22, 5, c)}
            << QByteArrayList{};
        QTest::newRow("number above count") << QByteArrayList{rep(0x79, 0x13, 5, a)} << QByteArrayList{};
        QTest::newRow("continuation with no message open")
            << QByteArrayList{rep(0x79, 0x32, 60, a), rep(0x79, 0x33, 60, b)} << QByteArrayList{};
        // A new first report discards the unfinished message and starts over.
        QTest::newRow("report 1 restarts an unfinished message")
            << QByteArrayList{rep(0x79, 0x21, 60, a), rep(0x14, 0x11, 3, b)}
            << QByteArrayList{messageBytes(0x14, b.left(3))};
        QTest::newRow("three-report message delivered once")
            << QByteArrayList{rep(0x79, 0x31, 60, a), rep(0x79, 0x32, 60, b), rep(0x79, 0x33, 7, c)}
            << QByteArrayList{messageBytes(0x79, a + b + c.left(7))};
        // A report whose first byte is not 0x02 is ignored. So are messages with codes 0 and 1.
        QByteArray wrongMarker = rep(0x14, 0x11, 3, a);
        wrongMarker[0] = 0x03;
        QTest::newRow("wrong marker, codes 0 and 1")
            << QByteArrayList{wrongMarker, rep(0x00, 0x11, 3, a), rep(0x01, 0x11, 3, a)} << QByteArrayList{};
    }

    void reassemblyBounds()
    {
        QFETCH(QByteArrayList, reports);
        QFETCH(QByteArrayList, delivered);
        QVERIFY(connectLink());

        for (const QByteArray &r : reports)
            hidstub::pushReport(m_id, r);
        // A well-formed message afterwards must come through whole.
        const QByteArray live = pattern(48, 9);
        hidstub::pushMessage(m_id, 0x50, live);
        delivered << messageBytes(0x50, live);

        QTRY_COMPARE(m_link->received.size(), delivered.size());
        QCOMPARE(m_link->received, delivered);
        // The largest message delivered never exceeds 900 bytes, and no bad input drops the link.
        QVERIFY(m_link->largestSize <= 900);
        QVERIFY(m_link->connected());
    }

    // The ring holds 99 reports, and a message is stored whole or not at all. 90 + 10 overflows,
    // 90 + 9 fits, 99 + 1 overflows, and 84 + 15 fits.
    void ring_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("reports");
        QTest::addColumn<bool>("stored");

        QTest::newRow("90 pending, 10-report message dropped") << 90 << 10 << false;
        QTest::newRow("90 pending, 9-report message stored") << 90 << 9 << true;
        QTest::newRow("99 pending, empty message dropped") << 99 << 1 << false;
        QTest::newRow("84 pending, 15-report message stored") << 84 << 15 << true;
    }

    // Messages stored before the first connection go out once the device opens.
    void ring()
    {
        QFETCH(int, pending);
        QFETCH(int, reports);
        QFETCH(bool, stored);

        m_link = makeLink(QStringLiteral("application"), 3);
        QVector<uint8_t> expected;
        uint8_t cmd = 0x20;
        // Fills the ring with messages of up to 15 full reports. For example, 84 reports become
        // five of 15 plus one of 9, with codes 0x20 to 0x25.
        for (int left = pending; left > 0; left -= 15, ++cmd) {
            m_link->send(cmd, pattern(qMin(left, 15) * 60, cmd), false);
            expected << cmd;
        }
        // reports × 60 − 30 bytes needs exactly the given number of reports, the last one half
        // full.
        m_link->send(0x47, pattern(reports * 60 - 30, 5), false);
        if (stored)
            expected << 0x47;

        m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        hidstub::setResponder(m_id, noReplies);
        m_link->enable(true);
        QTRY_VERIFY(m_link->connected());
        QTRY_COMPARE(hidstub::deliveredMessages(m_id).size(), expected.size());
        QVERIFY(settle(m_id));
        QVector<uint8_t> got;
        for (const emu::Message &m : hidstub::deliveredMessages(m_id))
            got << m.cmd;
        QCOMPARE(got, expected);
        // Every queued report goes out once the device opens, and the last message only when it
        // was stored.
        QCOMPARE(hidstub::writtenReports(m_id).size(), pending + (stored ? reports : 0));
    }

    // A polled request is not stored while one of its kind is queued or
    // written and not released; an ordinary message of the code is.
    void polledRequestsNotRepeated()
    {
        QVERIFY(connectLink());
        hidstub::setResponder(m_id, [](uint8_t cmd, const QByteArray &) {
            return cmd == 0x50 ? QVector<emu::Message>{emu::Message{0x50, pattern(48)}} : QVector<emu::Message>();
        });
        // The 500 ms reply delay keeps the first 0x50 written and not yet released while the
        // repeats are tried.
        hidstub::setReplyDelay(m_id, 500);
        m_link->storePolled(0x50, nullptr, 0, true);
        QTRY_COMPARE(hidstub::writtenReports(m_id).size(), 1);
        QVERIFY(m_link->pending(0x50));
        // The repeat 0x50 is refused because one is written, and the second 0x1E because one is
        // queued. That leaves one queued, while other codes such as 0x14 are not pending.
        m_link->storePolled(0x50, nullptr, 0, true);
        m_link->storePolled(0x1E, nullptr, 0, false);
        m_link->storePolled(0x1E, nullptr, 0, false);
        QCOMPARE(m_link->queued(), 1);
        QVERIFY(!m_link->pending(0x14));

        // Answered: asked again.
        QTRY_COMPARE(m_link->received.size(), 1);
        QTRY_COMPARE(hidstub::deliveredMessages(m_id).size(), 2);
        QVERIFY(settle(m_id));
        QVERIFY(!m_link->pending(0x50));
        m_link->storePolled(0x50, nullptr, 0, true);
        QTRY_COMPARE(hidstub::deliveredMessages(m_id).size(), 3);
        // An ordinary message of a pending code is stored all the same.
        m_link->storePolled(0x50, nullptr, 0, true);
        m_link->send(0x50, {}, true);
        QCOMPARE(m_link->queued(), 1);
    }

    // A full ring: a message other than a polled request takes the place
    // of polled requests not yet begun, whole or not at all; a polled
    // request finds no room.
    void fullRingGivesWayToASet()
    {
        m_link = makeLink(QStringLiteral("application"), 3);
        // 1 polled report + 90 + 8 fills all 99 places.
        m_link->storePolled(0x50, nullptr, 0, true);           // 1 report
        for (uint8_t cmd = 0x20; cmd < 0x26; ++cmd)
            m_link->send(cmd, pattern(15 * 60, cmd), false);  // 90 reports
        m_link->send(0x26, pattern(8 * 60, 6), false);        // 8: the ring is full
        QCOMPARE(m_link->queued(), 99);
        // No room for a new polled request, nor for a 2-report message, because only one polled
        // report could give way.
        m_link->storePolled(0x1E, nullptr, 0, false);
        m_link->send(0x14, pattern(120, 7), false);           // 2 reports: no room
        QCOMPARE(m_link->queued(), 99);
        QVERIFY(m_link->pending(0x50));
        // A 1-report message takes the place of the polled 0x50, so the count stays at 99.
        m_link->send(0x15, pattern(30, 8), false);            // 1 report: the poll gives way
        QCOMPARE(m_link->queued(), 99);
        QVERIFY(!m_link->pending(0x50));
        QVERIFY(m_link->pending(0x15));

        m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        hidstub::setResponder(m_id, noReplies);
        m_link->enable(true);
        QTRY_VERIFY(m_link->connected());
        QTRY_COMPARE(hidstub::deliveredMessages(m_id).size(), 8);
        QVERIFY(settle(m_id));
        QVector<uint8_t> got;
        for (const emu::Message &m : hidstub::deliveredMessages(m_id))
            got << m.cmd;
        // The eight stored messages go out in order, with 0x15 last. Neither polled request is
        // delivered.
        QCOMPARE(got, (QVector<uint8_t>{0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x15}));
        QCOMPARE(hidstub::deliveredMessages(m_id).last().payload, pattern(30, 8));
    }

    void messagesBeforeLinkErrorLost()
    {
        QVERIFY(connectLink());
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Held);
        // With acknowledgements held, only the first of the six reports of 0x15 is written, and
        // 0x18 waits behind it.
        m_link->send(0x15, pattern(360), false);
        m_link->send(0x18, pattern(152), false);
        QTRY_COMPARE(hidstub::writtenReports(m_id).size(), 1);

        QSignalSpy dropped(m_link->object.get(), SIGNAL(IsDisConnected()));
        QSignalSpy opened(m_link->object.get(), SIGNAL(IsConnected()));
        // The failed read drops the link and it reopens.
        hidstub::failNextRead(m_id);
        QTRY_COMPARE(dropped.count(), 1);
        QTRY_COMPARE(opened.count(), 1);

        // After the reopen, only the new marker is written and delivered, so the rest of 0x15 and
        // all of 0x18 were discarded with the link.
        hidstub::clearWritten(m_id);
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Immediate);
        m_link->send(0x1E, {}, false);
        QTRY_COMPARE(hidstub::deliveredMessages(m_id).size(), 1);
        QVERIFY(settle(m_id));
        QCOMPARE(hidstub::writtenReports(m_id).size(), 1);
        QCOMPARE(hidstub::deliveredMessages(m_id).first().cmd, uint8_t(0x1E));
    }

    // Everything that has arrived is read before the next report goes out:
    // the reply and two messages queued behind it are delivered before the
    // next message is written, so none of them can pass for its answer.
    // MsgSent comes once the last report of a message has been written.
    void waitingInputReadBeforeWrite()
    {
        QVERIFY(connectLink());
        // 0xB6 is answered by its reply plus two more messages, one of them with code 0xBC, all
        // arriving together.
        hidstub::setResponder(m_id, [](uint8_t cmd, const QByteArray &) {
            if (cmd != 0xB6)
                return QVector<emu::Message>();
            return QVector<emu::Message>{emu::Message{0xB6, pattern(40)}, emu::Message{0x08, QByteArray("log")},
                                         emu::Message{0xBC, QByteArray(1, '\0')}};
        });
        auto *app = static_cast<cApplication *>(m_link->object.get());
        QStringList events;
        connect(app, &cApplication::MsgReceived, app, [&](uint c, uint8_t *, uint) {
            events << QStringLiteral("got %1").arg(c, 2, 16, QLatin1Char('0'));
        });
        connect(app, &cApplication::MsgSent, app, [&](uint c) {
            events << QStringLiteral("sent %1").arg(c, 2, 16, QLatin1Char('0'));
        });
        m_link->send(0xB6, {}, true);
        // 61 bytes take two reports, so 0xB6 plus this message make three written in all.
        m_link->send(0xBC, pattern(61), false);
        QTRY_COMPARE(events.size(), 5);
        // All three arrivals are delivered before the second report of 0xBC goes out, and MsgSent
        // for 0xBC follows its last report.
        QCOMPARE(events, (QStringList{"sent b6", "got b6", "got 08", "got bc", "sent bc"}));
        QCOMPARE(hidstub::writtenReports(m_id).size(), 3);
    }

    // Queued messages with a code in the range go, reports of one partly
    // written included; the others keep their order.
    void dropQueued()
    {
        QVERIFY(connectLink());
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Held);
        // 150 bytes take three reports, and held acknowledgements stop the sending after the
        // first.
        m_link->send(0xBE, pattern(150, 1), false); // three reports, the first written
        QTRY_COMPARE(hidstub::writtenReports(m_id).size(), 1);
        m_link->send(0x30, pattern(10, 2), false);
        m_link->send(0xC6, pattern(450, 3), true);
        m_link->send(0x31, pattern(10, 4), false);
        m_link->send(0xBC, {}, false);
        auto *app = static_cast<cApplication *>(m_link->object.get());
        // Both ends of the range count. The two unwritten reports of 0xBE, the eight of 0xC6 and
        // the one of 0xBC make 11.
        QCOMPARE(app->DropQueued(0xBC, 0xC6), 2 + 8 + 1);
        hidstub::setAckDelivery(m_id, hidstub::Delivery::Immediate);
        hidstub::releaseHeld(m_id);
        // Only the written first report of 0xBE remains, followed by 0x30 and 0x31 in their
        // original order.
        QTRY_COMPARE(hidstub::writtenReports(m_id).size(), 3);
        QVERIFY(settle(m_id));
        const QVector<QByteArray> written = hidstub::writtenReports(m_id);
        QCOMPARE(written.size(), 3);
        QCOMPARE(uint8_t(written.at(1).at(2)), uint8_t(0x30));
        QCOMPARE(uint8_t(written.at(2).at(2)), uint8_t(0x31));
    }

    // A reply handler may queue the next message from inside MsgReceived.
    void sendFromReceiver()
    {
        QVERIFY(connectLink());
        hidstub::setResponder(m_id, [](uint8_t cmd, const QByteArray &) {
            return QVector<emu::Message>{emu::Message{cmd, QByteArray(1, '\0')}};
        });
        auto *app = static_cast<cApplication *>(m_link->object.get());
        int sent = 0;
        // Each reply with the expected code queues the next 450-byte part, up to eight parts,
        // using codes 0xBF to 0xC6.
        connect(app, &cApplication::MsgReceived, app, [app, &sent](uint cmd, uint8_t *, uint) {
            if (cmd == 0xBE + static_cast<uint>(sent) && sent < 8) {
                ++sent;
                const QByteArray packet = pattern(450, sent);
                app->UsbStoreMsgInTxBuff(static_cast<uint8_t>(0xBE + sent),
                                         reinterpret_cast<const uint8_t *>(packet.constData()), packet.size(), true);
            }
        });
        // 512 bytes take 9 reports. Each 450-byte part takes 8, so 9 + 8 × 8 = 73 written, and
        // nine replies come back.
        m_link->send(0xBE, pattern(512), true);
        QTRY_COMPARE(m_link->received.size(), 9);
        QCOMPARE(hidstub::writtenReports(m_id).size(), 9 + 8 * 8);
        QCOMPARE(hidstub::deliveredMessages(m_id).size(), 9);
        QCOMPARE(hidstub::deliveredMessages(m_id).last().payload, pattern(450, 8));
    }
};

QTEST_GUILESS_MAIN(TestUsbTransport)
#include "tst_usbtransport.moc"
