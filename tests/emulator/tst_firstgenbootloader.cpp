// The first-generation bootloader model, driven report by report the way the
// update procedure drives it.

#include "tools/emulator/firstgenbootloader.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

using emu::FirstGenBootloader;

namespace {

// Tests the first-generation bootloader emulator by feeding it 64-byte reports the way an update
// does, then checking its replies, flash contents and recorded state. cmdReport builds a command
// report: byte 1 is the command code, bytes 0, 2 and 3 are fixed, and two little-endian 32-bit
// arguments sit at offsets 4 and 8. By default it prepends the zero report ID. only unwraps a
// single reply, image builds a checksummed application image, and sectorCodeOf maps a flash offset
// to the erase code the update loop sends. Each test slot builds its own FirstGenBootloader, so no
// state carries between slots.
QByteArray cmdReport(int cmd, uint32_t a1 = 0, uint32_t a2 = 0, bool withId = true)
{
    QByteArray r(64, '\0');
    r[0] = char(0x02);
    r[1] = char(cmd);
    r[2] = char(0x11);
    r[3] = char(0x08);
    qToLittleEndian<quint32>(a1, r.data() + 4);
    qToLittleEndian<quint32>(a2, r.data() + 8);
    return withId ? QByteArray(1, '\0') + r : r;
}

// Returns a marker text when there are no replies or several, so the following QCOMPARE fails on
// content instead of reading first() of an empty vector.
QByteArray only(FirstGenBootloader &bl, const QByteArray &report)
{
    const QVector<QByteArray> r = bl.handleReport(report);
    return r.size() == 1 ? r.first() : QByteArray("<no single reply>");
}

// An application image of 0xE0000 bytes whose word XOR is 0; pages 3 and 9
// (16 KB each) are all 0xFF.
QByteArray image()
{
    // Everything past 0x30000 stays 0xFF except the 40-byte block at 0xDFFD8 and the final word,
    // so wholeUpdate skips most pages as blank.
    QByteArray img(0xE0000, char(0xFF));
    for (int i = 0; i < 0x30000; ++i) {
        if (i / 0x4000 != 3 && i / 0x4000 != 9)
            img[i] = char((i * 7 + 3) & 0xFF);
    }
    // In the default flash, informationReplies reads these two block bytes as 3 and 1; setting
    // them to 9 and 4 makes the new block differ from the installed one.
    img[0xDFFD8 + 24] = char(9);
    img[0xDFFD8 + 25] = char(4);
    // The last word becomes the XOR of every word before it, so the XOR over the whole image is 0;
    // the 0xF5 reply is later compared with this word.
    uint32_t x = 0;
    for (int off = 0; off < 0xDFFFC; off += 4)
        x ^= qFromLittleEndian<quint32>(img.constData() + off);
    for (int i = 0; i < 4; ++i)
        img[0xDFFFC + i] = char((x >> (8 * i)) & 0xFF);
    return img;
}

// Finds the last sector start not above offset and multiplies its index by 8. For example, 0x30000
// lies between 0x20000 (index 5) and 0x40000, giving code 40; offsets from 0xE0000 on give 88.
int sectorCodeOf(uint32_t offset)
{
    static const uint32_t starts[12] = {0x00000, 0x04000, 0x08000, 0x0C000, 0x10000, 0x20000,
                                        0x40000, 0x60000, 0x80000, 0xA0000, 0xC0000, 0xE0000};
    int s = 0;
    while (s < 11 && offset >= starts[s + 1])
        ++s;
    return s * 8;
}

} // namespace

class TestFirstGenBootloader : public QObject
{
    Q_OBJECT

private slots:
    void informationReplies();
    void wholeUpdate();
    void faults();
};

void TestFirstGenBootloader::informationReplies()
{
    FirstGenBootloader bl;
    const QByteArray boot = only(bl, cmdReport(0xF1));
    QCOMPARE(boot.size(), 64);
    QCOMPARE(int(uint8_t(boot[1])), 0xF1);
    // Byte 3 is the payload length, and the payload starts at byte 4.
    QCOMPARE(int(boot[3]), 40);
    QCOMPARE(boot.mid(4, 40), bl.bootInfo());
    const QByteArray app = only(bl, cmdReport(0xF2, 0, 0, false)); // without the report ID too
    QCOMPARE(int(app[3]), 40);
    QCOMPARE(app.mid(4, 40), bl.flash().mid(0xDFFD8, 40));
    QCOMPARE(int(app[4 + 25]), 1);
    QCOMPARE(int(app[4 + 24]), 3);
    const QByteArray state = only(bl, cmdReport(0xF3));
    QCOMPARE(int(uint8_t(state[1])), 0xF3);
    QCOMPARE(int(state[3]), 0);
    // The installed application checks out.
    const QByteArray sum = only(bl, cmdReport(0xF5));
    QCOMPARE(qFromLittleEndian<quint32>(sum.constData() + 4), qFromLittleEndian<quint32>(bl.flash().constData() + 0xDFFFC));
    // Unknown codes and a reply-only code are not answered.
    QVERIFY(bl.handleReport(cmdReport(0xF4)).isEmpty());
    QVERIFY(bl.handleReport(cmdReport(0x14)).isEmpty());
}

void TestFirstGenBootloader::wholeUpdate()
{
    FirstGenBootloader bl;
    QSignalSpy started(&bl, &FirstGenBootloader::applicationStarted);
    const QByteArray img = image();
    int current = -1;
    // The erase for a sector is sent once, before its first page, even when that page is blank.
    // That is why code 24, the sector holding blank page 3, appears in erasedSectors.
    for (uint32_t off = 0; off < 0xE0000; off += 0x4000) {
        const int code = sectorCodeOf(off);
        if (code != current) {
            current = code;
            // The erase reply must echo 0xF7 with length 1 and status 0.
            QCOMPARE(only(bl, cmdReport(0xF7, 0, uint32_t(code))).mid(1, 4), QByteArray("\xF7\x11\x01\x00", 4));
        }
        const QByteArray page = img.mid(int(off), 0x4000);
        // Blank pages are skipped, relying on the erase to leave 0xFF; the flash comparison after
        // the loop checks this.
        if (page == QByteArray(0x4000, char(0xFF)))
            continue;
        // The write command carries the absolute address (0x08000000 plus the offset) and the
        // length, and gets no reply of its own.
        QVERIFY(bl.handleReport(cmdReport(0xF6, 0x08000000u + off, 0x4000)).isEmpty());
        for (int r = 0; r < 256; ++r) {
            // 256 data reports of 64 bytes fill the 0x4000-byte page, and only the last draws the
            // 0xF6 reply.
            const QVector<QByteArray> replies = bl.handleReport(QByteArray(1, '\0') + page.mid(r * 64, 64));
            if (r < 255) {
                QVERIFY(replies.isEmpty());
            } else {
                QCOMPARE(replies.size(), 1);
                QCOMPARE(int(uint8_t(replies.first()[1])), 0xF6);
                QCOMPARE(int(replies.first()[4]), 0); // no write errors
            }
        }
    }
    QCOMPARE(bl.erasedSectors(), (QVector<int>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80}));
    QCOMPARE(bl.writtenPages().first(), qMakePair(0u, 0x4000u));
    QVERIFY(!bl.writtenPages().contains(qMakePair(0xC000u, 0x4000u))); // the all-0xFF page
    QCOMPARE(bl.flash().left(0xE0000), img);
    const QByteArray sum = only(bl, cmdReport(0xF5));
    QCOMPARE(int(sum[3]), 4);
    QCOMPARE(qFromLittleEndian<quint32>(sum.constData() + 4), qFromLittleEndian<quint32>(img.constData() + 0xDFFFC));
    QCOMPARE(only(bl, cmdReport(0xF2)).mid(4, 40), img.mid(0xDFFD8, 40));
    // The start command is not answered; it shows only in the signal and the request flag.
    QVERIFY(bl.handleReport(cmdReport(0xF8)).isEmpty());
    QCOMPARE(started.size(), 1);
    QVERIFY(bl.applicationStartRequested());
}

void TestFirstGenBootloader::faults()
{
    FirstGenBootloader bl;
    // Writing over the installed application without an erase fails.
    bl.handleReport(cmdReport(0xF6, 0x08000000, 64));
    // The data report is sent without a report ID, and a non-zero byte 4 marks the failed write.
    const QByteArray written = only(bl, QByteArray(64, '\x5A'));
    QVERIFY(uint8_t(written[4]) > 0);
    // An erase of an unknown sector code reports an error and erases nothing.
    QCOMPARE(int(only(bl, cmdReport(0xF7, 0, 7))[4]), 1);
    QCOMPARE(int(only(bl, cmdReport(0xF7, 0, 96))[4]), 1);
    QVERIFY(bl.erasedSectors().isEmpty());
    // Forced error bytes, checksum and a withheld reply.
    bl.setErrorByte(0xF7, 3);
    QCOMPARE(int(only(bl, cmdReport(0xF7, 0, 0))[4]), 3);
    bl.setChecksumReply(0x12345678);
    QCOMPARE(qFromLittleEndian<quint32>(only(bl, cmdReport(0xF5)).constData() + 4), 0x12345678u);
    // Once cleared, the reply falls back to the computed flashChecksum.
    bl.clearChecksumReply();
    QCOMPARE(qFromLittleEndian<quint32>(only(bl, cmdReport(0xF5)).constData() + 4), bl.flashChecksum());
    bl.withholdReplies(0xF0, 1);
    QVERIFY(bl.handleReport(cmdReport(0xF0)).isEmpty());
    QCOMPARE(bl.handleReport(cmdReport(0xF0)).size(), 1);
    // Every handleReport call is logged, answered or not: two in the write check, two erases,
    // three forced replies and two 0xF0 reports make 9.
    QCOMPARE(bl.received().size(), 9);
}

QTEST_GUILESS_MAIN(TestFirstGenBootloader)
#include "tst_firstgenbootloader.moc"
