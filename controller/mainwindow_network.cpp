// Main window: the network settings of an mkII unit, written into the
// working network copy; the saving tick sends the record.

#include "controller/mainwindow.h"

#include <QDebug>

#include <cstring>

namespace {

// A text that does not fit the 16-byte field with its NUL leaves it as it was.
void writeAddress(char (&field)[16], const QString &text)
{
    WriteTextField(field, text.toUtf8());
}

} // namespace

void MainWindow::SetIpAddress(QString address)
{
    if (!userEdit(address))
        return;
    qDebug() << "New IP: " << address;
    writeAddress(m_records.net.working.ipAddress, address);
}

void MainWindow::SetGateway(QString address)
{
    if (!userEdit(address))
        return;
    qDebug() << "New Gateway: " << address;
    typeNetconfData &n = m_records.net.working;
    writeAddress(n.gateway, address);
    // The unit's DNS server follows the gateway.
    if (!address.isEmpty())
        std::memcpy(n.dnsServer, n.gateway, sizeof n.dnsServer);
}

void MainWindow::SetDNS(QString address)
{
    if (!userEdit(address))
        return;
    qDebug() << "New DNS: " << address;
    writeAddress(m_records.net.working.dnsServer, address);
}

void MainWindow::SetSubnet(QString address)
{
    if (!userEdit(address))
        return;
    qDebug() << "New Subnet: " << address;
    writeAddress(m_records.net.working.subnetMask, address);
}

void MainWindow::on_checkBoxDHCP_stateChanged(int state)
{
    // The box showing the record's own value, or being cleared on a
    // disconnection, is not an edit: only a change of the flag of a record
    // read from the unit is written (without one the next reply would
    // replace it anyway).
    uint8_t &dhcp = m_records.net.working.dhcp;
    const bool on = state == Qt::Checked;
    if (!userChange() || !m_records.net.received() || on == (dhcp != 0))
        return;
    dhcp = on ? 1 : 0;
}
