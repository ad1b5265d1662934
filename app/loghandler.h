#pragma once

#include <QString>
#include <QtGlobal>

// Process-wide log sink. main() sets LogToFile once, before the handler is
// installed; the handler appends every line to LogFileName or writes it to
// the standard error stream.
extern bool LogToFile;
extern QString LogFileName;

void LogMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// Start-up of the log: sets LogToFile when QTDIR is unset or empty, then
// installs LogMessageHandler. Called by main() before any Qt object exists.
void InstallLogMessageHandler();

// Name of a Qt message type as it appears in a log line ("Debug", ...).
const char *LogTypeName(QtMsgType type);
