/*
 * Searches the PC's IPv4 broadcast networks for units, one network per pass, and lists those that
 * answer in the dialog. SearchDevice builds the target list when it is empty, takes the next
 * broadcast address, binds the sockets, sends the LAN and/or WiFi queries and starts the search
 * timer; TimeOut stops that timer and emits SearchTimeOut. A pass is started only through
 * setPollEnabled, SearchDeviceOnDisconnected or a direct SearchDevice call. readyReadLan and
 * readyReadWifi accept only replies from the searched subnet and hand them to AddFoundDevice,
 * which skips repeated MAC texts. The Connect button emits connectToServer with the chosen unit's
 * IP and UnitTcpPort.
 */
#include "links/udpbroadcast.h"

#include "ui_udpbroadcast.h"

#include <QNetworkAddressEntry>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace {

// getNextBroadcastAddress returns this when no target is left; SearchDevice sends nothing then,
// because m_targetPos is -1.
const QString kNoAddress = QStringLiteral("0.0.0.0");
// Discovery command of the unit's WiFi module.
const QByteArray kWifiAssistQuery = QByteArrayLiteral("HF-A11ASSISTHREAD");
const QByteArray kWifiProbe = QByteArrayLiteral("b3J2aWstY29uZmlndXJhdG9yLXdpZmktcHJvYmUh");
static_assert(sizeof("b3J2aWstY29uZmlndXJhdG9yLXdpZmktcHJvYmUh") - 1 == 40, "WiFi probe is 40 characters");

// Byte positions within a LAN reply: the MAC is bytes 9 to 14 and the name is bytes 19 to 35.
constexpr int kMacOffset = 9;
constexpr int kMacSize = 6;
constexpr int kNameOffset = 19;
constexpr int kNameSize = 17;
// Because the name ends exactly at LanReplySize, mid() and MacText stay inside any reply that has
// passed the size check in readyReadLan.
static_assert(kNameOffset + kNameSize == UdpBroadcast::LanReplySize, "name ends the LAN reply");
static_assert(kMacOffset + kMacSize <= kNameOffset, "MAC lies before the name");

// Turns an IPv4-mapped IPv6 address into its plain IPv4 form so that isInSubnet and toString work
// on IPv4; any other address comes back unchanged.
QHostAddress PlainIPv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

} // namespace

UdpBroadcast::UdpBroadcast(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_UdpBroadcast)
    , m_deviceName(QStringLiteral("none"))
    , m_searchDelay(1000)
    , m_pollEnabled(false)
    , m_lanInstalled(true)
    , m_wifiInstalled(false)
    , m_lanSocket(nullptr)
    , m_wifiSocket(nullptr)
    , m_searchTimer(new QTimer(this))
{
    ui->setupUi(this);
    setWindowTitle(tr("IoT devices found"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMinimizeButtonHint
                   & ~Qt::WindowMaximizeButtonHint);
    setModal(true);

    m_lanSocket = new QUdpSocket(this);
    m_wifiSocket = new QUdpSocket(this);
    connect(m_lanSocket, &QUdpSocket::readyRead, this, &UdpBroadcast::readyReadLan);
    connect(m_wifiSocket, &QUdpSocket::readyRead, this, &UdpBroadcast::readyReadWifi);
    connect(m_searchTimer, &QTimer::timeout, this, &UdpBroadcast::TimeOut);
    ui->labelInfo->setText(QString());
}

UdpBroadcast::~UdpBroadcast()
{
    delete ui;
    m_lanSocket->close();
    m_wifiSocket->close();
    delete m_lanSocket;
    delete m_wifiSocket;
    delete m_searchTimer;
}

void UdpBroadcast::setPollEnabled(bool enabled)
{
    // Setting the same value again does nothing, so enabling twice does not start a second pass.
    if (enabled == m_pollEnabled)
        return;
    m_pollEnabled = enabled;
    if (enabled)
        SearchDevice();
    else
        m_searchTimer->stop();
}

void UdpBroadcast::BuildBroadcastList()
{
    m_targets.clear();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString broadcast = entry.broadcast().toString();
            // Skips address entries that have no broadcast address.
            if (entry.broadcast().isNull() || broadcast.isEmpty())
                continue;
            bool duplicate = false;
            // Two address entries with the same broadcast address give only one target.
            for (const SearchTarget &t : qAsConst(m_targets))
                duplicate = duplicate || t.broadcast == broadcast;
            if (duplicate)
                continue;
            SearchTarget target;
            target.broadcast = broadcast;
            target.prefixLength = entry.prefixLength();
            // The network address is the interface address ANDed with its mask; a 24-bit mask
            // keeps the first three bytes and zeros the last.
            target.network = QHostAddress(entry.ip().toIPv4Address()
                                          & entry.netmask().toIPv4Address());
            m_targets.append(target);
        }
    }
    // At -1, the next getNextBroadcastAddress call returns the first target.
    m_targetPos = -1;
}

QString UdpBroadcast::getNextBroadcastAddress()
{
    if (m_targets.isEmpty())
        return kNoAddress;
    ++m_targetPos;
    if (m_targetPos < m_targets.size())
        return m_targets.at(m_targetPos).broadcast;
    m_targets.clear();
    m_targetPos = -1;
    return kNoAddress;
}

void UdpBroadcast::BindSocket(QUdpSocket *socket, quint16 port)
{
    // Bound to the wildcard address: a socket bound to a broadcast address
    // never sees the unit's unicast answer. When the port is taken, any free
    // port will do, as the unit answers to the sender's port.
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress))
        socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
}

void UdpBroadcast::SearchDevice()
{
    // A running timer means a pass is still collecting answers, so the call is ignored.
    if (m_searchTimer->isActive() || !m_pollEnabled)
        return;

    // Only the answers of the current network are shown.
    ui->comboBoxFoundDevices->clear();
    m_found.clear();

    // Closing frees the ports for the rebinding below and drops any answer left from the previous
    // pass.
    m_lanSocket->close();
    m_wifiSocket->close();

    if (m_targets.isEmpty())
        BuildBroadcastList();

    const QString address = getNextBroadcastAddress();
    const bool haveTarget = m_targetPos >= 0 && m_targetPos < m_targets.size();
    m_searchNetwork = haveTarget ? m_targets.at(m_targetPos).network : QHostAddress();
    m_searchPrefix = haveTarget ? m_targets.at(m_targetPos).prefixLength : -1;

    // A pass without a network has nowhere to send to and accepts nothing.
    if (haveTarget) {
        const QHostAddress destination(address);
        if (m_lanInstalled) {
            BindSocket(m_lanSocket, LanSearchPort);
            m_lanSocket->writeDatagram(QByteArray::fromHex("ff010102"), destination, LanSearchPort);
        }
        if (m_wifiInstalled) {
            BindSocket(m_wifiSocket, WifiAssistPort);
            m_wifiSocket->writeDatagram(kWifiAssistQuery, destination, WifiAssistPort);
            m_wifiSocket->writeDatagram(kWifiProbe, destination, WifiProbePort);
        }
    }

    // The timer also runs for a pass that has no target, so every pass ends with SearchTimeOut.
    m_searchTimer->start(m_searchDelay);
}

bool UdpBroadcast::FromSearchedSubnet(const QHostAddress &sender) const
{
    // With no searched network, every reply is rejected.
    if (m_searchNetwork.isNull() || m_searchPrefix < 0)
        return false;
    return sender.isInSubnet(m_searchNetwork, m_searchPrefix);
}

QString UdpBroadcast::MacText(const QByteArray &datagram)
{
    QStringList bytes;
    for (int i = 0; i < kMacSize; ++i) {
        // The cast to uint8_t makes a byte above 0x7f print as two hex digits instead of a
        // negative number. The caller must supply at least 15 bytes; readyReadLan passes only
        // 36-byte replies.
        const uint8_t b = uint8_t(datagram.at(kMacOffset + i));
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return bytes.join(QLatin1Char('-'));
}

void UdpBroadcast::readyReadLan()
{
    while (m_lanSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_lanSocket->receiveDatagram();
        const QByteArray data = datagram.data();
        if (data.size() != LanReplySize)
            continue;
        const QHostAddress sender = PlainIPv4(datagram.senderAddress());
        if (!FromSearchedSubnet(sender))
            continue;
        const QByteArray nameBytes = data.mid(kNameOffset, kNameSize);
        // The name ends at its first NUL, or fills all 17 bytes when there is none.
        const int end = nameBytes.indexOf('\0');
        const QString name = QString::fromLatin1(end < 0 ? nameBytes : nameBytes.left(end));
        // Case-sensitive substring match against m_deviceName, whose initial value is "none".
        if (!name.contains(m_deviceName, Qt::CaseSensitive))
            continue;
        AddFoundDevice(sender.toString(), MacText(data), name, datagram.senderPort(),
                       QStringLiteral("LAN"));
    }
}

void UdpBroadcast::readyReadWifi()
{
    while (m_wifiSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_wifiSocket->receiveDatagram();
        QByteArray data = datagram.data();
        const int end = data.indexOf('\0');
        if (end >= 0)
            data.truncate(end);
        // Field 0 is taken as the unit's address and field 1 as its MAC in hex.
        const QStringList fields = QString::fromUtf8(data).split(QLatin1Char(','));
        if (fields.size() < 2)
            continue;
        // The address the module names is where the program will connect:
        // only a plain IPv4 address on the searched network is taken.
        const QHostAddress sender = PlainIPv4(datagram.senderAddress());
        QHostAddress named;
        // Both the sender and the named address must lie in the searched subnet.
        if (!FromSearchedSubnet(sender) || !named.setAddress(fields.at(0).trimmed())
            || named.protocol() != QAbstractSocket::IPv4Protocol || !FromSearchedSubnet(named))
            continue;
        QString mac = QStringLiteral("00-00-00-00-00-00");
        const QString hex = fields.at(1);
        // The first 12 characters are split into six pairs, keeping their case: "001A2B3C4D5E"
        // gives "00-1A-2B-3C-4D-5E". A shorter field leaves the all-zero text.
        if (hex.size() >= 12) {
            QStringList pairs;
            for (int i = 0; i < 12; i += 2)
                pairs << hex.mid(i, 2);
            mac = pairs.join(QLatin1Char('-'));
        }
        AddFoundDevice(named.toString(), mac, m_deviceName, datagram.senderPort(),
                       QStringLiteral("WIFI"));
    }
}

void UdpBroadcast::TimeOut()
{
    // Stopping the timer lets the next SearchDevice call pass its isActive guard.
    m_searchTimer->stop();
    emit SearchTimeOut();
}

void UdpBroadcast::on_pushButtonCancel_clicked()
{
    ui->labelInfo->setText(QString());
    hide();
}

void UdpBroadcast::on_pushButtonConnect_clicked()
{
    ui->labelInfo->setText(QString());
    const int index = ui->comboBoxFoundDevices->currentIndex();
    // An empty combo box gives -1.
    if (index < 0 || index >= m_found.size())
        return;
    // Combo rows and m_found are appended and cleared together, so the row index matches the list
    // entry.
    emit connectToServer(m_found.at(index).IP, UnitTcpPort);
}

void UdpBroadcast::setErrorInfo(QString info)
{
    ui->labelInfo->setText(tr("Error: ") + info);
    show();
}

void UdpBroadcast::SearchDeviceOnDisconnected()
{
    // Ends any running pass early, without emitting SearchTimeOut, so that SearchDevice is not
    // ignored.
    m_searchTimer->stop();
    SearchDevice();
}

void UdpBroadcast::AddFoundDevice(QString IP, QString MAC, QString DevName, int Port, QString DevType)
{
    Q_UNUSED(DevName)
    Q_UNUSED(Port)
    for (const FoundDevice &d : qAsConst(m_found)) {
        if (d.MAC == MAC)
            return;
    }
    m_found.append(FoundDevice{IP, MAC, DevType});
    // Each row carries the IP as its item data.
    ui->comboBoxFoundDevices->addItem(DevType + QStringLiteral(" - ") + QStringLiteral(" IP: ") + IP
                                          + QStringLiteral(", MAC: ") + MAC,
                                      IP);
}
