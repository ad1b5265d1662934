/*
 * Adapts the TCP client and the mkII USB bootloader to the UpdateLink interface, so an update can
 * send through either one. The TCP form records the host name when it is built. It then counts as
 * connected only while the client still reaches that same host with its bootloader connected. Each
 * form's send silently drops messages while disconnected. The factory functions wrap each adapter
 * in a unique_ptr without taking ownership of the client or bootloader object.
 */
#include "controller/updatelink.h"

#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"

namespace {

class TcpUpdateLink : public UpdateLink
{
public:
    explicit TcpUpdateLink(cTcpClient *tcp)
        : m_tcp(tcp)
        , m_address(tcp->Hostname())
    {
    }
    // A connection to another address, or to this one's application, is
    // not the unit being updated.
    bool connected() const override
    {
        return m_tcp->Connected() && m_tcp->BootloaderConnected() && m_tcp->Hostname() == m_address;
    }
    void send(uint8_t cmd, const uint8_t *data, int size, bool waitForReply) override
    {
        if (connected())
            m_tcp->TcpStoreMsgInTxBuff(cmd, const_cast<uint8_t *>(data), size, waitForReply);
    }
    int dropQueued(uint8_t firstCmd, uint8_t lastCmd) override { return m_tcp->TcpDropQueued(firstCmd, lastCmd); }
    QString address() const override { return m_address; }

private:
    cTcpClient *m_tcp;
    QString m_address;
};

class UsbUpdateLink : public UpdateLink
{
public:
    explicit UsbUpdateLink(cBootloaderMKII *usb)
        : m_usb(usb)
    {
    }
    bool connected() const override { return m_usb->Connected(); }
    void send(uint8_t cmd, const uint8_t *data, int size, bool waitForReply) override
    {
        if (connected())
            m_usb->UsbStoreMsgInTxBuff(cmd, data, size, waitForReply);
    }
    int dropQueued(uint8_t firstCmd, uint8_t lastCmd) override { return m_usb->UsbDropQueued(firstCmd, lastCmd); }
    // Over USB there is no address, so an empty string is returned.
    QString address() const override { return QString(); }

private:
    cBootloaderMKII *m_usb;
};

} // namespace

std::unique_ptr<UpdateLink> tcpUpdateLink(cTcpClient *tcp)
{
    return std::unique_ptr<UpdateLink>(new TcpUpdateLink(tcp));
}

std::unique_ptr<UpdateLink> usbUpdateLink(cBootloaderMKII *usb)
{
    return std::unique_ptr<UpdateLink>(new UsbUpdateLink(usb));
}
