/*
 * Tests the FwInfo helpers on cIntelHex images. LoadImage writes a random binary with a chosen
 * reset vector, converts it to Intel HEX with objcopy and opens it. Each test then lets FwInfo
 * encode the jump stub, derive a layout or prepare the image, and reads words back through ReadU32
 * and Bytes. For mkII, RelocateInfoBlock must move the information block to the bootloader before
 * PrepareImage, and an unmoved image is refused. A prepared image is checked by its XOR of all
 * words, checksum included, being zero.
 */
#include "firmware/cintelhex.h"
#include "firmware/fwinfo.h"

#include "hextestutil.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace HexTest;

class TestFwInfo : public QObject
{
    Q_OBJECT

private:
    // Holds app.bin and app.hex, which each LoadImage call overwrites.
    QTemporaryDir dir;

    // A random application image at `start`, its reset vector set, read back
    // through objcopy's Intel-HEX output.
    bool LoadImage(cIntelHex &hex, uint32_t start, int size, uint32_t resetVector, uint32_t pageSize,
                   QByteArray *bin = nullptr)
    {
        QByteArray bytes = RandomBytes(size, uint32_t(size) ^ resetVector);
        // Bytes 4 to 7, the second word, take the reset vector low byte first, so 0x08000189 is
        // stored as 89 01 00 08.
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = char(resetVector >> (8 * i));
        const QString binPath = dir.filePath("app.bin");
        const QString hexPath = dir.filePath("app.hex");
        if (!WriteFile(binPath, bytes))
            return false;
        // --change-addresses places the binary at start. A non-empty return is the tool's error
        // text, which is logged and turned into false.
        const QString error = RunTool(
            "objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", Hex(start), binPath, hexPath});
        if (!error.isEmpty()) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        // The caller gets the bytes before any FwInfo call changes the image, so untouched ranges
        // can be compared against them.
        if (bin)
            *bin = bytes;
        return hex.OpenHexFile(hexPath, pageSize);
    }

    static QByteArray Bytes(const cIntelHex &hex, uint32_t address, int count)
    {
        // Reads only the first segment, at the offset address minus SegmentStart. mid clips a
        // count that runs past the data.
        return hex.Segments().at(0).data.mid(int(address - hex.SegmentStart()), count);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void jumpStub_data()
    {
        QTest::addColumn<uint32_t>("stackPointer");
        QTest::addColumn<uint32_t>("resetVector");
        QTest::addColumn<QByteArray>("stub");

        // fromHex skips the blanks inside some of these strings, so each still yields 20 bytes,
        // which jumpStub checks first.
        QTest::newRow("first generation, 0x08000189")
            << 0x2002FFFCu << 0x08000189u << QByteArray::fromHex("4FF6FC70C2F2020085 46 40F28910C0F600000047");
        QTest::newRow("mkII, 0x08000189")
            << 0x2000FFFCu << 0x08000189u << QByteArray::fromHex("4FF6FC70C2F2000085 46 40F28910C0F600000047");
        QTest::newRow("mkII, 0x12345678")
            << 0x2000FFFCu << 0x12345678u << QByteArray::fromHex("4FF6FC70C2F200008546 45F27860C1F234200047");
        QTest::newRow("mkII, 0xFFFFFFFF")
            << 0x2000FFFCu << 0xFFFFFFFFu << QByteArray::fromHex("4FF6FC70C2F200008546 4FF6FF70CFF6FF700047");
        QTest::newRow("mkII, 0") << 0x2000FFFCu << 0u
                                 << QByteArray::fromHex("4FF6FC70C2F200008546 40F20000C0F200000047");
    }

    void jumpStub()
    {
        QFETCH(uint32_t, stackPointer);
        QFETCH(uint32_t, resetVector);
        QFETCH(QByteArray, stub);
        QCOMPARE(stub.size(), 20);

        uint8_t encoded[FwInfo::StubSize];
        FwInfo::EncodeJumpStub(stackPointer, resetVector, encoded);
        // Compares hex text so that a failure prints readable bytes.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(encoded), 20).toHex(), stub.toHex());

        // Written into an image through the accessors: the same bytes, nothing around them touched.
        cIntelHex hex;
        QByteArray bin;
        QVERIFY(LoadImage(hex, 0x08000000, 0x1000, 0x08000189, 0x1000, &bin));
        // The layout's image ends at 0x08001000, so the stub lands 40 bytes below it at
        // 0x08000FD8. The stack pointer is replaced by the row's, so the written bytes must equal
        // the encoded ones.
        FwInfo::ImageLayout layout = FwInfo::MkIILayout(0x08000000, 0x08001000);
        layout.stackPointer = stackPointer;
        QVERIFY(FwInfo::WriteJumpStub(hex, layout, resetVector));
        QCOMPARE(Bytes(hex, 0x08000FD8, 20).toHex(), stub.toHex());
        // Only the 20 stub bytes may differ: everything before 0x08000FD8 and from 0xFD8 + 20 =
        // 0xFEC on is compared with the binary.
        QVERIFY(hex.Segments().at(0).data.left(0xFD8) == bin.left(0xFD8));
        QVERIFY(hex.Segments().at(0).data.mid(0xFEC) == bin.mid(0xFEC));
    }

    void firstGenerationImage()
    {
        cIntelHex hex;
        // 0xE0000 bytes fill whole 16 KiB pages, so no padding is added, and the first-generation
        // block ends at 0x080E0000.
        QVERIFY(LoadImage(hex, 0x08000000, 0xE0000, 0x08000189, 0x4000));
        QCOMPARE(hex.SegmentLength(), 0xE0000u);
        uint32_t checksum = 0;
        QVERIFY(FwInfo::PrepareImage(hex, FwInfo::FirstGenLayout(0x08000000), checksum));

        // The stub holds the image's original reset vector 0x08000189. These are the same bytes as
        // the first jumpStub row.
        QCOMPARE(Bytes(hex, 0x080DFFD8, 20).toHex(),
                 QByteArray("4ff6fc70c2f20200854640f28910c0f600000047"));
        uint32_t word = 0;
        QVERIFY(hex.ReadU32(0x08000000, word));
        QCOMPARE(word, 0x2002FFFCu);
        QVERIFY(hex.ReadU32(0x08000004, word));
        // The reset vector word now holds the image length plus one, 0xE0000 + 1, while the
        // original vector moved into the stub.
        QCOMPARE(word, 0x000E0001u);
        QVERIFY(hex.ReadU32(0x080DFFFC, word));
        QCOMPARE(word, checksum);
        const QByteArray &image = hex.Segments().at(0).data;
        // 0xE0000 bytes are 0x38000 words. With the checksum in the last word, their XOR is zero.
        QCOMPARE(image.size() / 4, 0x38000);
        QCOMPARE(XorOfWords(image), 0u);
    }

    void firstGenerationShortImage()
    {
        // Too short for the block: the caller is told, and the checksum is 0.
        cIntelHex hex;
        QByteArray bin;
        // 0x20000 bytes end well below the first-generation block at 0x080DFFD8.
        QVERIFY(LoadImage(hex, 0x08000000, 0x20000, 0x08000189, 0x4000, &bin));
        uint32_t checksum = 0x12345678;
        QVERIFY(!FwInfo::PrepareImage(hex, FwInfo::FirstGenLayout(0x08000000), checksum));
        QCOMPARE(checksum, 0u);
        QCOMPARE(hex.SegmentLength(), 0x20000u);
        // Only bytes from offset 8 on are compared; the first two words are left unchecked.
        QVERIFY(hex.Segments().at(0).data.mid(8) == bin.mid(8));
    }

    void mkIIImage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<uint32_t>("bootloader");

        // The first two rows give a bootloader at 0x08040000, reached by moving the data or
        // already met by it. The third row uses a smaller image with a lower bootloader.
        QTest::newRow("moved below the bootloader") << 0x21000 << 0x08040000u;
        QTest::newRow("already ending at the bootloader") << 0x40000 << 0x08040000u;
        QTest::newRow("bootloader at 0x08020000") << 0x8000 << 0x08020000u;
    }

    void mkIIImage()
    {
        QFETCH(int, size);
        QFETCH(uint32_t, bootloader);
        const uint32_t start = 0x08000000;

        cIntelHex hex;
        QByteArray bin;
        QVERIFY(LoadImage(hex, start, size, 0x080001C1, 0x1000, &bin));
        // Moves the data's last bytes up so that they end at the bootloader. The segment then
        // spans start to bootloader, for example 0x40000 bytes.
        QVERIFY(hex.RelocateInfoBlock(bootloader));
        QCOMPARE(hex.SegmentLength(), bootloader - start);
        uint32_t checksum = 0;
        QVERIFY(FwInfo::PrepareImage(hex, FwInfo::MkIILayout(start, bootloader), checksum));

        uint32_t word = 0;
        QVERIFY(hex.ReadU32(start, word));
        QCOMPARE(word, 0x2000FFFCu);
        QVERIFY(hex.ReadU32(start + 4, word));
        // For a bootloader at 0x08040000 this is 0x40001, the same rule as in the first-generation
        // image.
        QCOMPARE(word, bootloader - start + 1);
        QCOMPARE(Bytes(hex, bootloader - 40, 20).toHex(),
                 QByteArray("4ff6fc70c2f20000854640f2c110c0f600000047"));
        // The block's own fields moved with it.
        QVERIFY(Bytes(hex, bootloader - 20, 16) == bin.mid(size - 20, 16));
        QVERIFY(hex.ReadU32(bootloader - 4, word));
        QCOMPARE(word, checksum);
        // SegmentChecksum agrees with the word PrepareImage stored at bootloader − 4.
        QCOMPARE(hex.SegmentChecksum(), checksum);
        QCOMPARE(XorOfWords(hex.Segments().at(0).data), 0u);
    }

    void mkIIResetVector()
    {
        const FwInfo::ImageLayout layout = FwInfo::MkIILayout(0x08000000, 0x08040000);
        // 0x08040000 − 0x08000000 + 1 = 0x40001. The block starts 40 bytes below the bootloader.
        QCOMPARE(layout.resetVector, 0x00040001u);
        QCOMPARE(layout.blockAddress, 0x0803FFD8u);
    }

    void mkIIUnmovedImageIsRefused()
    {
        // The checksum word must be the image's last word.
        cIntelHex hex;
        // 0x21000 bytes, not relocated, so the segment ends at 0x08021000 and not at the
        // bootloader.
        QVERIFY(LoadImage(hex, 0x08000000, 0x21000, 0x080001C1, 0x1000));
        uint32_t checksum = 1;
        QVERIFY(!FwInfo::PrepareImage(hex, FwInfo::MkIILayout(0x08000000, 0x08040000), checksum));
        // A refusal also clears the checksum from 1 to 0.
        QCOMPARE(checksum, 0u);
    }

    void parseFirmwareInfo_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<uint8_t>("minor");
        QTest::addColumn<uint8_t>("major");
        QTest::addColumn<uint16_t>("date");
        QTest::addColumn<QString>("text");

        // The date packs a year offset in bits 9 up, the month in bits 5 to 8 and the day in bits
        // 0 to 4. The year prints as 2000 plus the offset, so 127 gives 2127. The minor number
        // always prints with two digits.
        QTest::newRow("1.05") << 40 << uint8_t(0x05) << uint8_t(0x01) << uint16_t(0x34A8)
                              << "1.05 build at: 08/05/2026";
        QTest::newRow("10.12") << 40 << uint8_t(12) << uint8_t(10) << uint16_t((25 << 9) | (12 << 5) | 31)
                               << "10.12 build at: 31/12/2025";
        QTest::newRow("3.00, largest year") << 40 << uint8_t(0) << uint8_t(3) << uint16_t((127 << 9) | (1 << 5) | 1)
                                            << "3.00 build at: 01/01/2127";
        QTest::newRow("255.255") << 40 << uint8_t(255) << uint8_t(255) << uint16_t(0) << "255.255 build at: 00/00/2000";
        // Any length other than 40 gives the same text, whatever the bytes hold.
        QTest::newRow("39 bytes") << 39 << uint8_t(5) << uint8_t(1) << uint16_t(0x34A8) << " invalid length received!";
        QTest::newRow("41 bytes") << 41 << uint8_t(5) << uint8_t(1) << uint16_t(0x34A8) << " invalid length received!";
        QTest::newRow("0 bytes") << 0 << uint8_t(5) << uint8_t(1) << uint16_t(0x34A8) << " invalid length received!";
    }

    void parseFirmwareInfo()
    {
        QFETCH(int, length);
        QFETCH(uint8_t, minor);
        QFETCH(uint8_t, major);
        QFETCH(uint16_t, date);
        QFETCH(QString, text);

        // 41 random bytes, so even the 41-byte row reads inside the buffer. ID 'OV' sits at 20,
        // the date at 22 low byte first, then minor at 24 and major at 25.
        QByteArray block = RandomBytes(41, 9);
        block[20] = 'O';
        block[21] = 'V';
        block[22] = char(date & 0xFF);
        block[23] = char(date >> 8);
        block[24] = char(minor);
        block[25] = char(major);
        const auto *data = reinterpret_cast<const uint8_t *>(block.constData());
        QCOMPARE(FwInfo::ParseFirmwareInfo(data, uint8_t(length)), text);

        // The first generation's variant logs the fields as well.
        if (length == 40) {
            // The version is the text's first word and the build date its last.
            const QString version = text.section(' ', 0, 0);
            const QString day = text.section(' ', -1);
            QTest::ignoreMessage(QtDebugMsg, " ID           : OV");
            QTest::ignoreMessage(QtDebugMsg, qPrintable(" Build state  : " + version));
            QTest::ignoreMessage(QtDebugMsg, qPrintable(" Build date   : " + day));
        }
        QCOMPARE(FwInfo::ParseFirmwareInfo(data, uint8_t(length), true), text);
    }

    // The size is passed as uint8_t, so 296 − 256 = 40 makes the length valid. The zero bytes give
    // date 00/00/2000, and bytes 24 and 25 give version 2.01.
    void parseFirmwareInfoTakesTheLowByteOfTheSize()
    {
        // A 296-byte payload passed as its low 8 bits is 40.
        QByteArray block(296, char(0));
        block[24] = 1;
        block[25] = 2;
        QCOMPARE(FwInfo::ParseFirmwareInfo(reinterpret_cast<const uint8_t *>(block.constData()), uint8_t(block.size())),
                 QStringLiteral("2.01 build at: 00/00/2000"));
    }
};

QTEST_GUILESS_MAIN(TestFwInfo)
#include "tst_fwinfo.moc"
