#pragma once

// Helpers of the firmware update window tests: HEX files made with objcopy,
// the file dialog stand-in and a closer that records every message box.

#include "controller/mainwindow.h"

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
