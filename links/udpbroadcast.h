#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QTimer;
class QUdpSocket;
class Ui_UdpBroadcast;

// One unit that answered a search.
struct FoundDevice
{
    QString IP;      // the unit's address as text
    QString MAC;     // its MAC address, e.g. "00-1a-2b-3c-4d-5e"
    QString DevType; // "LAN" or "WIFI"
};

// Finds units on the PC's networks and lets the user pick one. Each search
// pass broadcasts one query on one network, collects the answers for
// SearchDelay ms and then reports SearchTimeOut.
class UdpBroadcast : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString DeviceName READ DeviceName WRITE setDeviceName NOTIFY DeviceNameChanged)
    Q_PROPERTY(int DevicesFound READ DevicesFound)
    Q_PROPERTY(int SearchDelay READ SearchDelay WRITE setSearchDelay NOTIFY SearchDelayChanged)
    Q_PROPERTY(bool PollEnabled READ PollEnabled WRITE setPollEnabled NOTIFY PollEnabledChanged)
    Q_PROPERTY(bool WifiInstalled READ WifiInstalled WRITE setWifiInstalled NOTIFY WifiInstalledChanged)
    Q_PROPERTY(bool LanInstalled READ LanInstalled WRITE setLanInstalled NOTIFY LanInstalledChanged)

public:
    static constexpr quint16 LanSearchPort = 1500;
    static constexpr quint16 WifiAssistPort = 48899;
    static constexpr quint16 WifiProbePort = 1947;
    static constexpr ushort UnitTcpPort = 20108;
    static constexpr int LanReplySize = 36;

    explicit UdpBroadcast(QWidget *parent = nullptr);
    ~UdpBroadcast() override;

    QString DeviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name) { m_deviceName = name; }
    int DevicesFound() const { return m_found.size(); }
    int SearchDelay() const { return m_searchDelay; }
    void setSearchDelay(int ms) { m_searchDelay = ms; }
    bool PollEnabled() const { return m_pollEnabled; }
    void setPollEnabled(bool enabled);
    bool WifiInstalled() const { return m_wifiInstalled; }
    void setWifiInstalled(bool installed) { m_wifiInstalled = installed; }
    bool LanInstalled() const { return m_lanInstalled; }
    void setLanInstalled(bool installed) { m_lanInstalled = installed; }

    // Units found in the current pass, in the order they answered.
    const QList<FoundDevice> &FoundDevices() const { return m_found; }

    // Runs one search pass, unless one is running or searching is off.
    void SearchDevice();

    // The MAC text of a LAN reply's bytes 9..14 ("00-1a-2b-3c-4d-5e").
    static QString MacText(const QByteArray &datagram);

signals:
    void SearchTimeOut();
    void connectToServer(QString hostaddress, ushort port);
    void DeviceNameChanged(QString NewName);
    void SearchDelayChanged(int NewValue);
    void PollEnabledChanged(bool NewValue);
    void WifiInstalledChanged(bool NewValue);
    void LanInstalledChanged(bool NewValue);

public slots:
    void readyReadLan();
    void readyReadWifi();
    void TimeOut();
    void on_pushButtonCancel_clicked();
    void on_pushButtonConnect_clicked();
    void setErrorInfo(QString info);
    void SearchDeviceOnDisconnected();
    QString getNextBroadcastAddress();
    void AddFoundDevice(QString IP, QString MAC, QString DevName, int Port, QString DevType);

private:
    // One network to search: its broadcast address and the subnet replies
    // must come from.
    struct SearchTarget
    {
        QString broadcast;
        QHostAddress network;
        int prefixLength = -1;
    };

    void BuildBroadcastList();
    bool FromSearchedSubnet(const QHostAddress &sender) const;
    static void BindSocket(QUdpSocket *socket, quint16 port);

    Ui_UdpBroadcast *ui;
    QString m_deviceName;
    int m_searchDelay;
    bool m_pollEnabled;
    bool m_lanInstalled;
    bool m_wifiInstalled;
    QList<SearchTarget> m_targets;
    int m_targetPos = -1;
    // Subnet of the network searched by the current (or last) pass; invalid
    // when the pass had no network.
    QHostAddress m_searchNetwork;
    int m_searchPrefix = -1;
    QList<FoundDevice> m_found;
    QUdpSocket *m_lanSocket;
    QUdpSocket *m_wifiSocket;
    QTimer *m_searchTimer;
};
