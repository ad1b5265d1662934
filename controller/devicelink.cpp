/*
 * Turns a snapshot of link flags into the window's decisions: which link a message goes to, which
 * connection branch applies, the status text for that branch, and the requests to send on entering
 * it. The two selectors use different orders. Routing prefers TCP, then the mkII application, the
 * first-generation application and the mkII bootloader. The branch choice checks the bootloaders
 * before the applications. Status texts join fixed pieces with pieces translated in the window's
 * context.
 */
#include "controller/devicelink.h"

#include "protocol/devicecommand.h"

#include <QCoreApplication>

namespace {

// These free functions look strings up under the window's context, so they share the window's
// translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const char *boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

QStringList DeviceLink::logLines() const
{
    QStringList lines;
    // The labels are padded to one width so the values line up in the log.
    lines << QStringLiteral("MainWindow::ConnectionChange() -> USB app      : ") + QLatin1String(boolText(UsbApp))
          << QStringLiteral("MainWindow::ConnectionChange() -> USB app  mkII: ") + QLatin1String(boolText(UsbAppMkII))
          << QStringLiteral("MainWindow::ConnectionChange() -> USB boot     : ") + QLatin1String(boolText(UsbBoot))
          << QStringLiteral("MainWindow::ConnectionChange() -> USB boot mkII: ") + QLatin1String(boolText(UsbBootMkII))
          << QStringLiteral("MainWindow::ConnectionChange() -> TCP          : ") + QLatin1String(boolText(Tcp))
          << QStringLiteral("MainWindow::ConnectionChange() -> TCP app mkII : ") + QLatin1String(boolText(TcpAppMkII))
          << QStringLiteral("MainWindow::ConnectionChange() -> TCP boot mkII: ") + QLatin1String(boolText(TcpBootMkII));
    return lines;
}

RouteTarget routeFor(const DeviceLink &link)
{
    // TCP wins over any USB link when both are up.
    if (link.Tcp)
        return RouteTarget::Tcp;
    if (link.UsbAppMkII)
        return RouteTarget::UsbAppMkII;
    if (link.UsbApp)
        return RouteTarget::UsbApp;
    if (link.UsbBootMkII)
        return RouteTarget::UsbBootMkII;
    if (link.UsbBoot)
        return RouteTarget::DropSilent;
    return RouteTarget::DropLogged;
}

ConnectionBranch connectionBranch(const DeviceLink &link)
{
    // With TCP up the USB flags are not looked at; without either identification flag the peer
    // counts as unidentified.
    if (link.Tcp) {
        if (link.TcpAppMkII)
            return ConnectionBranch::TcpApp;
        if (link.TcpBootMkII)
            return ConnectionBranch::TcpBoot;
        return ConnectionBranch::TcpUnidentified;
    }
    // Bootloaders come before applications here, unlike routeFor. With both UsbBoot and UsbApp
    // set, the branch is UsbBoot while messages still route to UsbApp.
    if (link.UsbBoot)
        return ConnectionBranch::UsbBoot;
    if (link.UsbBootMkII)
        return ConnectionBranch::UsbBootMkII;
    if (link.UsbApp)
        return ConnectionBranch::UsbApp;
    if (link.UsbAppMkII)
        return ConnectionBranch::UsbAppMkII;
    return ConnectionBranch::None;
}

QString connectionStatusText(ConnectionBranch branch, const QString &hostName)
{
    // Translated once and reused by every branch.
    const QString connected = tr("connected");
    switch (branch) {
    case ConnectionBranch::TcpApp:
        return QStringLiteral("Orvik mkII: ") + connected + QStringLiteral(" [") + tr("TCP IP: ") + hostName
               + QStringLiteral(" - ") + tr("Application") + QStringLiteral("]");
    case ConnectionBranch::TcpBoot:
        return QStringLiteral("Orvik mkII: ") + connected + QStringLiteral(" [") + tr("TCP IP: ") + hostName
               + QStringLiteral(" - ") + tr("Bootloader") + QStringLiteral("]");
    // The unidentified TCP text shows a placeholder instead of the host name.
    case ConnectionBranch::TcpUnidentified:
        return QStringLiteral("Orvik: ") + connected + QStringLiteral(" [") + tr("TCP") + QStringLiteral(" - ")
               + tr("...") + QStringLiteral("]");
    case ConnectionBranch::UsbBoot:
        return QStringLiteral("Orvik: ") + connected + QStringLiteral(" [") + tr("USB") + QStringLiteral(" - ")
               + tr("Bootloader") + QStringLiteral("]");
    case ConnectionBranch::UsbBootMkII:
        return QStringLiteral("Orvik mkII: ") + connected + QStringLiteral(" [") + tr("USB") + QStringLiteral(" - ")
               + tr("Bootloader") + QStringLiteral("]");
    case ConnectionBranch::UsbApp:
        return QStringLiteral("Orvik: ") + connected + QStringLiteral(" [") + tr("USB") + QStringLiteral(" - ")
               + tr("Application") + QStringLiteral("]");
    case ConnectionBranch::UsbAppMkII:
        return QStringLiteral("Orvik mkII: ") + connected + QStringLiteral(" [") + tr("USB") + QStringLiteral(" - ")
               + tr("Application") + QStringLiteral("]");
    // None leaves the switch and gets the disconnected text, as does any value outside the enum.
    case ConnectionBranch::None:
        break;
    }
    return QStringLiteral("Orvik ") + tr("disconnected");
}

QString waitingStatusText(const QString &hostName)
{
    return QStringLiteral("Orvik mkII: ") + tr("waiting for the unit") + QStringLiteral(" [") + tr("TCP IP: ")
           + hostName + QStringLiteral("]");
}

QVector<LinkRequest> connectionRequests(ConnectionBranch branch)
{
    switch (branch) {
    case ConnectionBranch::TcpApp:
        // Each pair is a command and its wait flag; the last two requests of this branch have the
        // flag cleared.
        return {{CmdGetParameters, true}, {CmdGetInformation, true}, {cmdINFO_APP, true},  {cmdINFO_BOOT, true},
                {cmdINFO_IMG1, true},     {cmdINFO_IMG2, true},      {cmdFwGetBLDaddr, true}, {cmdINFO_SPI, true},
                {CmdGetEthParameters, false}, {CmdGetMicSerialNumber, false}};
    // An mkII bootloader gets the same list over TCP and over USB, ending with the Ethernet
    // parameters with the flag cleared.
    case ConnectionBranch::TcpBoot:
    case ConnectionBranch::UsbBootMkII:
        return {{cmdINFO_APP, true},     {cmdINFO_BOOT, true}, {cmdINFO_IMG1, true}, {cmdINFO_IMG2, true},
                {cmdFwGetBLDaddr, true}, {cmdINFO_SPI, true},  {CmdGetEthParameters, false}};
    case ConnectionBranch::TcpUnidentified:
        // Only the serial-number request is sent; the length of its reply tells the peer's kind
        // (see serialReplyFromApplication).
        return {{CmdGetSerialNumberOrvik, false}};
    case ConnectionBranch::UsbApp:
        // The first-generation application gets live mode and the MAC address but none of the
        // image requests.
        return {{CmdGetParameters, true},        {CmdGetInformation, true},     {cmdINFO_APP, true},
                {cmdINFO_BOOT, true},            {CmdGetSerialNumberOrvik, true}, {CmdGetMicSerialNumber, false},
                {CmdEnableLiveMode, true},       {CmdGetMacAddress, true}};
    case ConnectionBranch::UsbAppMkII:
        return {{CmdGetParameters, true},   {CmdGetInformation, true},  {cmdINFO_APP, true},
                {cmdINFO_BOOT, true},       {cmdINFO_IMG1, true},       {cmdINFO_IMG2, true},
                {cmdFwGetBLDaddr, true},    {cmdINFO_SPI, true},        {CmdGetEthParameters, false},
                {CmdGetSerialNumberOrvik, false}, {CmdGetMicSerialNumber, false}};
    case ConnectionBranch::UsbBoot:
    // These branches send nothing: the list is empty.
    case ConnectionBranch::None:
        break;
    }
    return {};
}
