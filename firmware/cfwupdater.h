#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// mkII firmware updater. For now only the interface the main window wires
// up and reads: it holds no image and runs no update.
class cFwUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 BootloaderAddress READ BootloaderAddress WRITE setBootloaderAddress)
    Q_PROPERTY(bool IsUpdateRunning READ IsUpdateRunning)
    Q_PROPERTY(bool FileOpened READ FileOpened)

public:
    explicit cFwUpdater(QObject *parent = nullptr);
    ~cFwUpdater() override;

    quint32 BootloaderAddress() const { return m_bootloaderAddress; }
    void setBootloaderAddress(quint32 address) { m_bootloaderAddress = address | 0x08000000u; }
    bool IsUpdateRunning() const { return false; }
    bool FileOpened() const { return false; }

    // Starts staging the opened image; nothing to stage yet.
    void StartSpiUpdate() {}

signals:
    void setProgressBar(int newValue);
    void BootloaderInfo(QString Info);
    void ApplicationInfo(QString Info);
    void UpdateStarted();
    void UpdateFinished(quint32 errors);
    void BootloaderLogging(QString Logging);
    void SendFwPacket(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);

private:
    quint32 m_bootloaderAddress = 0;
};
