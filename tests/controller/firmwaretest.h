#pragma once

// Helpers of the firmware update window tests: HEX files made with objcopy,
// the file dialog stand-in and a closer that records every message box.

#include "controller/mainwindow.h"
#include "tools/emulator/firstgenbootloader.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <cstdint>
#include <functional>

namespace fwtest {

// The rows of a second press while the unit restarts: the first and the
// second button pressed, and the gap between them.
inline void secondPressRows()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("Update pressed twice") << QByteArray("pushButtonUpdateFirmware")
                                          << QByteArray("pushButtonUpdateFirmware") << 100;
    QTest::newRow("Reboot pressed twice") << QByteArray("pushButtonReboot") << QByteArray("pushButtonReboot") << 150;
    QTest::newRow("Update then Reboot") << QByteArray("pushButtonUpdateFirmware") << QByteArray("pushButtonReboot")
                                        << 300;
}

inline uint32_t u32(const QByteArray &b, int offset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData()) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void putU32(QByteArray &b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char(v >> (8 * i));
}

inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

constexpr uint32_t FlashStart = 0x08000000;
constexpr uint32_t ResetVector = 0x08000189;

// An mkII application of `length` bytes: random code, the reset vector at
// +4, the information block (identification, build date 08/05/2026,
// version 1.minor) in the last 40 bytes.
inline QByteArray mkIIApplicationFile(int length, uint8_t minor = 5)
{
    QByteArray b = randomBytes(length, 0xF1F0);
    putU32(b, 4, ResetVector);
    const int block = length - 40;
    b[block + 20] = 'O';
    b[block + 21] = 'V';
    b[block + 22] = char(0xA8);
    b[block + 23] = char(0x34);
    b[block + 24] = char(minor);
    b[block + 25] = char(0x01);
    return b;
}

// What an mkII unit must receive of `file` staged up to its bootloader
// (imageLength bytes from the start): the block moved right below the
// bootloader (its old place and the gap 0xFF), the vector table pointing at
// the jump stub, the stub to the original reset handler and the checksum
// word that makes the XOR of all words 0.
inline QByteArray mkIIExpectedImage(const QByteArray &file, int imageLength)
{
    QByteArray e = file.left(file.size() - 40) + QByteArray(imageLength - file.size(), char(0xFF))
                   + QByteArray::fromHex("4FF6FC70C2F200008546" "40F28910C0F600000047") + file.right(40).mid(20, 16)
                   + QByteArray(4, '\0');
    putU32(e, 0, 0x2000FFFC);
    putU32(e, 4, uint32_t(imageLength) + 1);
    uint32_t x = 0;
    for (int i = 0; i < imageLength - 4; i += 4)
        x ^= u32(e, i);
    putU32(e, imageLength - 4, x);
    return e;
}

// A first-generation application filling the whole application area:
// random code, the reset vector and an information block for version 2.11
// built 16/12/2026.
constexpr int FirstGenAppSize = 0xE0000;

inline QByteArray firstGenApplicationFile()
{
    QByteArray bin = randomBytes(FirstGenAppSize, 0x1D);
    putU32(bin, 4, ResetVector);
    const int block = FirstGenAppSize - 40;
    bin[block + 20] = 'O';
    bin[block + 21] = 'R';
    const uint16_t date = uint16_t(16 | (12 << 5) | (26 << 9));
    bin[block + 22] = char(date & 0xFF);
    bin[block + 23] = char(date >> 8);
    bin[block + 24] = char(11);
    bin[block + 25] = char(2);
    return bin;
}

// The area as a first-generation unit must hold it: vector table to the
// bootloader's stub, the jump stub to the original reset handler, the
// checksum word.
inline QByteArray firstGenExpectedImage(QByteArray bin)
{
    bin.replace(0, 8, QByteArray::fromHex("FCFF0220" "01000E00"));
    bin.replace(FirstGenAppSize - 40, 20, QByteArray::fromHex("4FF6FC70C2F2020085 46 40F28910C0F600000047"));
    uint32_t x = 0;
    for (int i = 0; i < FirstGenAppSize - 4; i += 4)
        x ^= u32(bin, i);
    putU32(bin, FirstGenAppSize - 4, x);
    return bin;
}

// The first-generation bootloader's own USB device, served by `model`, is
// plugged in; its stand-in id.
inline int plugFirstGenBootloader(emu::FirstGenBootloader *model)
{
    hidstub::DeviceInfo info;
    info.vendorId = 0x16D0;
    info.productId = 0x0E9A;
    info.serial = QStringLiteral("BL000017");
    info.manufacturer = QStringLiteral("Orvik");
    info.product = QStringLiteral("Orvik bootloader");
    const int id = hidstub::addDevice(info, emu::UnitKind::FirstGenApplication);
    hidstub::setRawHandler(id, [model](const QByteArray &written) { return model->handleReport(written); });
    return id;
}

// Writes `bin` as an Intel-HEX file from `start` with objcopy; empty on failure.
inline QString writeHex(const QString &dir, const QString &name, const QByteArray &bin, uint32_t start)
{
    const QString binPath = dir + QLatin1Char('/') + name + QStringLiteral(".bin");
    const QString hexPath = dir + QLatin1Char('/') + name + QStringLiteral(".hex");
    QFile f(binPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bin) != bin.size())
        return QString();
    f.close();
    QProcess p;
    p.start(QStringLiteral("objcopy"), {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"),
                                        QStringLiteral("ihex"), QStringLiteral("--change-addresses"),
                                        QStringLiteral("0x") + QString::number(start, 16), binPath, hexPath});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("objcopy failed: %s", p.readAllStandardError().constData());
        return QString();
    }
    return hexPath;
}

// A copy of a HEX file with one data digit of line 7 changed, so that the
// line's checksum no longer fits; empty on failure.
inline QString withBadChecksumOnLine7(const QString &hexPath, const QString &copyPath)
{
    QFile in(hexPath);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> lines = in.readAll().split('\n');
    if (lines.size() < 8 || lines[6].size() < 13)
        return QString();
    lines[6][12] = lines[6][12] == '0' ? '1' : '0';
    QFile out(copyPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join('\n')) < 0)
        return QString();
    return copyPath;
}

struct Box
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    int extra; // what the test asked to note when the box was shown
};

// Closes every modal message box with OK as soon as it is shown.
class BoxCloser
{
public:
    QVector<Box> boxes;
    std::function<int()> note = [] { return 0; };

    BoxCloser()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes.append({box->icon(), box->windowTitle(), box->text(), note()});
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }

    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : boxes)
            t << b.text;
        return t;
    }

private:
    QTimer m_timer;
};

// The file dialog answers with `file`; the arguments it was opened with are kept.
struct DialogStandIn
{
    QString file;
    QStringList arguments;
    QWidget *parent = nullptr;

    void install()
    {
        MainWindow::Dialogs dialogs;
        dialogs.fileName = [this](QWidget *p, bool save, const QString &caption, const QString &dir,
                                  const QString &filter) {
            parent = p;
            arguments = QStringList{caption, dir, filter};
            return save ? QString() : file;
        };
        MainWindow::setDialogs(dialogs);
    }
};

const QString FailedText = QStringLiteral("Update failed. Try again please..\nDo not switch off power during update");
const QString SuccessText = QStringLiteral("Update succesfull, new application is started....");
const QString NoFileText = QStringLiteral(
    "WARNING - No firmware file loaded\n\nMake sure to select a firmware file (*.hex) first.");
// The no-file warning for a chosen file that was refused, with the reason.
inline QString refusedText(const QString &reason)
{
    return QStringLiteral("WARNING - No firmware file loaded\n\n%1\n\nMake sure to select a firmware file (*.hex) first.")
        .arg(reason);
}
const QString NoUnitText = QStringLiteral(
    "WARNING - No Orvik connected\n\nUpdate is cancelled make sure to connect a Orvik display first.");

inline QString faultText(const char *fault)
{
    return QStringLiteral("Update failed, %1 fault detected. Try again please..\nDo not switch off power during update")
        .arg(QLatin1String(fault));
}

} // namespace fwtest
