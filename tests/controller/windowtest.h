#pragma once

// Helpers of the whole-window tests: a log capture, an INI file in a
// temporary directory and access to the form's widgets by object name.

#include "controller/mainwindow.h"
#include "tools/emulator/unitemulator.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <sched.h>

namespace windowtest {

// A window searches the LAN as it starts and binds the search port: each
// whole-window test runs in a network namespace of its own (inside the test
// run's), so that its windows and the LANs it builds meet no other test.
// Called first thing in main, while the process has one thread.
inline bool isolateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    return std::system("ip link set lo up") == 0;
}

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

#define WINDOWTEST_MAIN(TestObject)                                                                               \
    int main(int argc, char **argv)                                                                               \
    {                                                                                                              \
        if (!windowtest::isolateNetwork())                                                                        \
            return 1;                                                                                              \
        QApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
