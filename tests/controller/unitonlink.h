#pragma once

// The unit of a whole-window test: behind the USB stand-in or served over
// TCP by the emulator.

#include "links/ctcpclient.h"
#include "links/udpbroadcast.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QHostAddress>
#include <QVector>

#include <functional>
#include <memory>

namespace windowtest {

class UnitOnLink
{
public:
    virtual ~UnitOnLink() = default;

protected:
    // Called by openWindow once the unit (and over TCP its server) is
    // there, before the window is made.
    virtual void unitReady() {}

    std::unique_ptr<emu::UnitEmulator> m_tcpUnit;
    std::unique_ptr<emu::TcpServer> m_server;
    int m_id = -1; // USB device, -1 over TCP

    emu::UnitEmulator *unit() const { return m_id >= 0 ? hidstub::emulator(m_id) : m_tcpUnit.get(); }
    QVector<emu::Message> delivered() const
    {
        return m_id >= 0 ? hidstub::deliveredMessages(m_id) : m_tcpUnit->received();
    }
    void clearDelivered()
    {
        if (m_id >= 0)
            hidstub::clearWritten(m_id);
        else
            m_tcpUnit->clearReceived();
    }

    // A unit of `kind`, set up by `prepare`, listening on `address`; false
    // (with the server's error string) when it cannot listen.
    bool serveOverTcp(emu::UnitKind kind, const char *address, quint16 port,
                      const std::function<void(emu::UnitEmulator *)> &prepare = {})
    {
        m_tcpUnit.reset(new emu::UnitEmulator(kind));
        if (prepare)
            prepare(m_tcpUnit.get());
        m_server.reset(new emu::TcpServer(m_tcpUnit.get()));
        return m_server->listen(QHostAddress(QLatin1String(address)), port);
    }

    // A shown, active `window` connected to an mkII unit prepared by
    // `prepare`, its records read: behind the USB stand-in, or over TCP at
    // `address`, chosen in the discovery dialog. Without known units, so
    // that the address fields can be edited.
    void connectWindow(std::unique_ptr<MainWindow> &window, const QTemporaryDir &dir, bool usb, const char *address,
                       const std::function<void(emu::UnitEmulator *)> &prepare = {})
    {
        openWindow(window, dir, usb, address, 0, prepare);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(window->records().net.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetMicSerialNumber) == 1, LongWait);
        // The discovery dialog may have taken the activation.
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog() || !discoveryDialog()->isVisible(), LongWait);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get(), LongWait));
        QVERIFY(waitForTicks([this] { return delivered(); }, 1));
    }

    // A shown `window` on its way to an mkII unit prepared by `prepare` that
    // answers `replyDelayMs` late from the start (behind the USB stand-in,
    // or over TCP at `address`, chosen in the discovery dialog).
    void openWindow(std::unique_ptr<MainWindow> &window, const QTemporaryDir &dir, bool usb, const char *address,
                    int replyDelayMs, const std::function<void(emu::UnitEmulator *)> &prepare = {})
    {
        writeIni(dir, QByteArray());
        if (usb) {
            m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
            hidstub::setReplyDelay(m_id, replyDelayMs);
            if (prepare)
                prepare(unit());
            unitReady();
            window.reset(new MainWindow);
        } else {
            QVERIFY2(serveOverTcp(emu::UnitKind::MkIIApplication, address, cTcpClient::DefaultPort, prepare),
                     qPrintable(m_server->errorString()));
            m_server->setReplyDelay(replyDelayMs);
            unitReady();
            window.reset(new MainWindow);
            UdpBroadcast *dialog = discoveryDialog();
            QVERIFY(dialog);
            emit dialog->connectToServer(QLatin1String(address), cTcpClient::DefaultPort);
        }
        window->show();
    }

    // connectWindow, then the unit answers `replyDelayMs` late; what it has
    // received and the log so far are cleared.
    void connectSlowWindow(std::unique_ptr<MainWindow> &window, const QTemporaryDir &dir, bool usb,
                           const char *address, int replyDelayMs)
    {
        connectWindow(window, dir, usb, address);
        if (QTest::currentTestFailed())
            return;
        if (usb)
            hidstub::setReplyDelay(m_id, replyDelayMs);
        else
            m_server->setReplyDelay(replyDelayMs);
        clearDelivered();
        logLines().clear();
    }

    // Unplugs every USB device and ends the TCP unit.
    void releaseUnits()
    {
        hidstub::reset();
        m_id = -1;
        m_server.reset();
        m_tcpUnit.reset();
    }
};

} // namespace windowtest
