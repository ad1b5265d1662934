/*
 * Routes every Qt log message through one handler that stamps it with the time of day and the type
 * name, then appends it to a file or writes it to standard error. InstallLogMessageHandler must
 * run first: it chooses the destination from QTDIR and registers the handler. After that,
 * LogToFile is read on every message.
 */
#include "app/loghandler.h"

#include <QFile>
#include <QTextStream>
#include <QTime>

#include <cstdio>
#include <cstdlib>

bool LogToFile = false;
QString LogFileName = QStringLiteral("Orvik.log");

const char *LogTypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtInfoMsg:
        return "Info";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    }
    // Reached only for a value outside the five listed types; such a message is labelled as debug.
    return "Debug";
}

void InstallLogMessageHandler()
{
    if (qEnvironmentVariableIsEmpty("QTDIR"))
        LogToFile = true;
    qInstallMessageHandler(LogMessageHandler);
}

void LogMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    const char *typeName = LogTypeName(type);
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));

    if (LogToFile) {
        // One-pass substitution: a "%1" inside msg is written as it stands.
        const QString line = QStringLiteral("%1 %2: %3").arg(time, QLatin1String(typeName), msg);
        // The file is opened and closed for each message, so each line is on disk before the
        // handler returns; if the open fails, the line is dropped without notice.
        QFile file(LogFileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream stream(&file);
            stream << line << Qt::endl;
            file.close();
        }
    } else {
        std::fprintf(stderr, "%s %s: %s\n", time.toLocal8Bit().constData(), typeName,
                     msg.toLocal8Bit().constData());
        std::fflush(stderr);
    }

    // A fatal message ends the process, but only after its line has been written.
    if (type == QtFatalMsg)
        std::abort();
}
