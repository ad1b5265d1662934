#pragma once

// Helpers of the whole-window tests: a log capture, an INI file in a
// temporary directory and access to the form's widgets by object name.

#include "controller/mainwindow.h"
#include "tools/emulator/unitemulator.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace windowtest {

inline QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    logLines().append(msg);
    Q_UNUSED(type)
    Q_UNUSED(context)
}

inline void installLogCapture()
{
    previousHandler() = qInstallMessageHandler(captureLog);
}

inline bool logged(const QString &line)
{
    return logLines().contains(line);
}

inline int loggedCount(const QString &line)
{
    return logLines().count(line);
}

// Writes the INI file and points the window at it.
inline QString writeIni(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Orvik_configurator.ini"));
    QFile::remove(path);
    if (!content.isNull()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    MainWindow::setIniPathOverride(path);
    return path;
}

template <typename T>
T *widget(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

// Codes of the messages the unit received, without the periodic clock and
// live-value requests.
inline QString requestSequence(const QVector<emu::Message> &messages)
{
    QStringList s;
    for (const emu::Message &m : messages) {
        if (m.cmd == emu::code::GetTimeDate || m.cmd == emu::code::GetLiveValues)
            continue;
        s << QString::asprintf("%02x", m.cmd);
    }
    return s.join(QLatin1Char(' '));
}

inline int countOf(const QVector<emu::Message> &messages, uint8_t cmd)
{
    int n = 0;
    for (const emu::Message &m : messages)
        n += m.cmd == cmd;
    return n;
}

// Offsets where two records differ.
inline QVector<int> differingOffsets(const QByteArray &a, const QByteArray &b)
{
    QVector<int> out;
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            out << i;
    }
    return out;
}

} // namespace windowtest
