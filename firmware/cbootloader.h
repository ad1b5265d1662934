#pragma once

#include <QObject>
#include <QString>

// First-generation USB bootloader link and updater. For now only the
// interface the main window wires up: it finds no device and runs no update.
class cBootloader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool PollUsbEnabled READ PollUsbEnabled WRITE setPollUsbEnabled)
    Q_PROPERTY(bool Connected READ Connected)
    Q_PROPERTY(bool UpdateRunning READ UpdateRunning)
    Q_PROPERTY(ushort PID READ PID WRITE setPID)

public:
    explicit cBootloader(QObject *parent = nullptr);
    ~cBootloader() override;

    bool PollUsbEnabled() const { return m_pollUsbEnabled; }
    void setPollUsbEnabled(bool enabled) { m_pollUsbEnabled = enabled; }
    bool Connected() const { return false; }
    bool UpdateRunning() const { return false; }
    ushort PID() const { return m_pid; }
    void setPID(ushort pid) { m_pid = pid; }

signals:
    void setProgressBar(int newValue);
    void IsConnected();
    void IsDisConnected();
    void BootloaderInfo(QString Info);
    void ApplicationInfo(QString Info);
    void UpdateStarted();
    void UpdateFinished();

public slots:
    void TimeOut() {}

private:
    bool m_pollUsbEnabled = false;
    ushort m_pid = 0x0E9A;
};
