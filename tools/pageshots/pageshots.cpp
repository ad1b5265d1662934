// Writes a PNG of every page of the main window: each content page as the
// menu opens it (with its menu page), and the home menu page. The window runs as an
// installer sees it with every group shown: with -cal and -debug, connected
// by USB to an emulated first-generation unit (behind the hidapi stand-in).
// Then every drop-down list of every page is shot open, and the window's own
// dialogs (message, question, file, print preview and print). Last the unit
// is unplugged and an emulated mkII is chosen from the known units of the
// window's INI file (over TCP, on loopback): its history is fetched, the day
// list and the known-unit list are shot open, and the day is printed through
// the window's print path into print-history.pdf.
//
//   orvik-pageshots <output dir> [<width>x<height> [<language index>]]

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool shoot(QWidget &window, const QDir &dir, const QString &name)
{
    settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << Qt::endl;
        return false;
    }
    QTextStream(stdout) << path << Qt::endl;
    return true;
}

bool save(const QImage &image, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        QTextStream(stderr) << "cannot write " << path << Qt::endl;
        return false;
    }
    QTextStream(stdout) << path << Qt::endl;
    return true;
}

// The part of the screen around `combo` with its open list. On a real
// display the screen itself is grabbed; off screen the window and the list
// are painted where they stand.
QImage popupShot(QWidget &window, QComboBox *combo, QWidget *popup)
{
    const QRect comboRect(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    QRect area = comboRect.united(popup->frameGeometry()).adjusted(-120, -60, 120, 60);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        area &= window.screen()->geometry();
        return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }
    const QRect windowRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    area &= windowRect.united(popup->geometry());
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(60, 60, 60));
    QPainter painter(&image);
    painter.drawPixmap(windowRect.topLeft() - area.topLeft(), window.grab());
    painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
    return image;
}

// Opens every drop-down list of the page shown, one after the other, top to
// bottom and left to right.
bool shootPopups(QWidget &window, QWidget *page, const QDir &dir, const QString &prefix)
{
    QList<QComboBox *> combos;
    for (QComboBox *c : page->findChildren<QComboBox *>()) {
        if (c->isVisible() && c->isEnabled() && c->count() > 0)
            combos << c;
    }
    std::sort(combos.begin(), combos.end(), [&page](QComboBox *a, QComboBox *b) {
        const QPoint pa = a->mapTo(page, QPoint(0, 0)), pb = b->mapTo(page, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    bool ok = true;
    for (QComboBox *c : qAsConst(combos)) {
        c->showPopup();
        settle(300);
        QWidget *popup = c->view()->window();
        ok = save(popupShot(window, c, popup), dir, prefix + c->objectName()) && ok;
        c->hidePopup();
        settle(100);
    }
    return ok;
}

// Runs `open`, which opens a modal dialog; the dialog is shot as soon as it
// shows and closed (rejected) again.
bool shootModal(const QDir &dir, const QString &name, const std::function<void()> &open)
{
    bool shot = false, ok = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (shot || !modal || !modal->isVisible())
            return;
        shot = true;
        settle(400);
        ok = save(modal->grab().toImage(), dir, name);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    poll.stop();
    if (!shot)
        QTextStream(stderr) << "no dialog opened for " << name << Qt::endl;
    return shot && ok;
}

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        settle(50);
    return done();
}

// The window's debug lines would drown the list of files written.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // (Nor the off-screen platform's notes on what it cannot do.)
    if (type != QtDebugMsg && type != QtInfoMsg && !msg.startsWith(QLatin1String("This plugin does not support")))
        QTextStream(stderr) << msg << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window reads its options from the program's arguments.
    static char calOption[] = "-cal";
    static char debugOption[] = "-debug";
    char *windowArgs[] = {argv[0], calOption, debugOption, nullptr};
    int windowArgc = 3;
    QApplication app(windowArgc, windowArgs);
    qInstallMessageHandler(quietHandler);
    if (argc < 2 || argc > 4) {
        QTextStream(stderr) << "usage: orvik-pageshots <output dir> [<width>x<height> [<language index>]]" << Qt::endl;
        return 2;
    }
    QSize size(1420, 1221);
    if (argc >= 3) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        bool okW = false, okH = false;
        if (parts.size() == 2)
            size = QSize(parts.at(0).toInt(&okW), parts.at(1).toInt(&okH));
        if (!okW || !okH || size.width() <= 0 || size.height() <= 0) {
            QTextStream(stderr) << "bad size: " << argv[2] << Qt::endl;
            return 2;
        }
    }
    int language = 0;
    if (argc == 4) {
        bool ok = false;
        language = QString::fromLocal8Bit(argv[3]).toInt(&ok);
        if (!ok || language < 0 || language > 10) {
            QTextStream(stderr) << "bad language index: " << argv[3] << Qt::endl;
            return 2;
        }
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << dir.path() << Qt::endl;
        return 1;
    }
    // An INI file of its own: the chosen language and no known units.
    QTemporaryDir iniDir;
    if (!iniDir.isValid())
        return 1;
    const QString ini = iniDir.filePath(QStringLiteral("Orvik_configurator.ini"));
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Two known units fill the "Remote access to" list; none is connected.
        f.write(QByteArrayLiteral("[General]\nlanguage=") + QByteArray::number(language)
                + "\n[Network]\nsize=2\n1\\name=Hall\n1\\ip=127.0.0.5\n2\\name=Foyer\n2\\ip=127.0.0.6\n");
    }
    MainWindow::setIniPathOverride(ini);
    const int firstGen = hidstub::addDevice(emu::UnitKind::FirstGenApplication);

    MainWindow window;
    auto *menu = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetMenu"));
    auto *controls = window.findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"));
    if (!menu || !controls)
        return 1;
    // The window may maximise itself (to the off-screen platform's small
    // screen): take it back to the size asked for.
    window.show();
    window.setWindowState(Qt::WindowNoState);
    window.resize(size);

    if (!waitFor([&window] { return window.records().param.received(); })) {
        QTextStream(stderr) << "the emulated unit did not connect" << Qt::endl;
        return 1;
    }
    settle(500);

    // Each content page as the menu opens it (the developer page has no
    // menu entry), then the home menu page the window starts with.
    auto click = [&window](const char *name) {
        if (auto *button = window.findChild<QAbstractButton *>(QLatin1String(name)))
            button->click();
    };
    const char *const opener[][2] = {
        {"pushButtonLive", nullptr},
        {"pushButtonConfiguration", "radioButtonDisplays"},
        {"pushButtonConfiguration", "radioButtonTimeSlots"},
        {"pushButtonConfiguration", "radioButtonCircuitBreaker"},
        {"pushButtonHistory", nullptr},
        {"pushButtonConfiguration", "radioButtonCalibration"},
        {"pushButtonConfiguration", "radioButtonSystem"},
        {"pushButtonInformation", nullptr},
    };
    bool ok = true;
    for (int i = 0; i < controls->count(); ++i) {
        if (i < int(sizeof opener / sizeof *opener)) {
            click(opener[i][0]);
            if (opener[i][1])
                click(opener[i][1]);
        } else {
            controls->setCurrentIndex(i);
        }
        settle();
        const QString name = QStringLiteral("page-%1-%2").arg(controls->currentIndex())
                .arg(controls->currentWidget()->objectName());
        ok = shoot(window, dir, name) && ok;
        // A page that scrolls is shown scrolled to its end as well.
        for (QAbstractScrollArea *area : controls->currentWidget()->findChildren<QAbstractScrollArea *>()) {
            QScrollBar *bar = area->verticalScrollBar();
            if (!area->isVisible() || !bar->isVisible() || bar->maximum() == 0 || area->inherits("QAbstractItemView"))
                continue;
            bar->setValue(bar->maximum());
            ok = shoot(window, dir, name + QStringLiteral("-end")) && ok;
            bar->setValue(bar->minimum());
        }
    }
    menu->setCurrentIndex(3);
    controls->setCurrentIndex(2);
    ok = shoot(window, dir, QStringLiteral("menu-3-%1").arg(menu->widget(3)->objectName())) && ok;

    // Every drop-down list, open.
    for (int i = 0; i < int(sizeof opener / sizeof *opener); ++i) {
        click(opener[i][0]);
        if (opener[i][1])
            click(opener[i][1]);
        settle();
        ok = shootPopups(window, controls->currentWidget(), dir, QStringLiteral("popup-%1-").arg(i)) && ok;
    }

    // The window's own dialogs, each closed again without effect.
    ok = shootModal(dir, QStringLiteral("dialog-message"), [&window] {
        window.ProcessMsg(CmdResetSampleCntr, nullptr, 0);
    }) && ok;
    click("pushButtonConfiguration");
    click("radioButtonCalibration");
    ok = shootModal(dir, QStringLiteral("dialog-question"), [&click] { click("pushButtonDefaultParameters"); }) && ok;
    click("radioButtonSystem");
    ok = shootModal(dir, QStringLiteral("dialog-file"), [&click] { click("pushButtonLoadSettings"); }) && ok;

    // An mkII unit on the LAN in place of the first-generation one: the
    // first known unit, chosen from the list. Its history comes by list.
    hidstub::unplug(firstGen);
    if (!waitFor([&window] { return !window.records().param.received(); })) {
        QTextStream(stderr) << "the first-generation unit did not go" << Qt::endl;
        return 1;
    }
    emu::UnitEmulator mkII(emu::UnitKind::MkIIApplication);
    emu::TcpServer server(&mkII);
    auto *knownUnits = window.findChild<QComboBox *>(QStringLiteral("comboBoxIpList"));
    if (!knownUnits || !server.listen(QHostAddress(QStringLiteral("127.0.0.5")), cTcpClient::DefaultPort)) {
        QTextStream(stderr) << "cannot serve the emulated mkII unit: " << server.errorString() << Qt::endl;
        return 1;
    }
    emit knownUnits->activated(0);
    if (!waitFor([&window] { return window.records().param.received(); })) {
        QTextStream(stderr) << "the emulated mkII unit did not connect" << Qt::endl;
        return 1;
    }
    settle(500);
    auto *days = window.findChild<QComboBox *>(QStringLiteral("comboBoxLogData"));
    auto *exportButton = window.findChild<QWidget *>(QStringLiteral("pushButtonExportGraph"));
    click("pushButtonHistory");
    if (!days || !exportButton || !waitFor([&] { return days->count() > 0 && !exportButton->isHidden(); })) {
        QTextStream(stderr) << "no history day loaded from the mkII unit" << Qt::endl;
        return 1;
    }
    settle(1000);
    ok = shoot(window, dir, QStringLiteral("page-4-pageHistory-mkII")) && ok;
    ok = shootPopups(window, controls->currentWidget(), dir, QStringLiteral("popup-4-mkII-")) && ok;
    click("pushButtonConfiguration");
    click("radioButtonSystem");
    settle();
    ok = shootPopups(window, controls->currentWidget(), dir, QStringLiteral("popup-6-mkII-")) && ok;
    click("pushButtonHistory");
    settle();

    // The day printed: the preview as shown, the print dialog it opens, then
    // the page into a PDF file.
    const QString pdf = dir.filePath(QStringLiteral("print-history.pdf"));
    bool printed = false;
    MainWindow::Dialogs dialogs;
    dialogs.runPreview = [&](QPrintPreviewDialog *preview) {
        preview->resize(1100, 800);
        preview->show();
        settle(1000);
        ok = save(preview->grab().toImage(), dir, QStringLiteral("dialog-print-preview")) && ok;
        QAction *print = nullptr;
        for (QAction *a : preview->findChildren<QAction *>()) {
            if (a->text().remove(QLatin1Char('&')) == QLatin1String("Print"))
                print = a;
        }
        if (print)
            ok = shootModal(dir, QStringLiteral("dialog-print"), [print] { print->trigger(); }) && ok;
        else
            QTextStream(stderr) << "the print preview has no print action" << Qt::endl;
        preview->hide();
        QPrinter *printer = preview->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        emit preview->paintRequested(printer);
        printed = true;
    };
    MainWindow::setDialogs(dialogs);
    click("pushButtonPrintGraph");
    MainWindow::setDialogs({});
    if (printed && QFileInfo(pdf).size() > 0)
        QTextStream(stdout) << pdf << Qt::endl;
    else
        ok = false;
    return ok ? 0 : 1;
}
