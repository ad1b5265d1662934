// The drop-down lists and the dialogs of the real window as an installer
// sees them: with -cal and -debug, connected over TCP to an emulated mkII
// unit chosen from the known units, so that every list holds its entries
// (the day list after a history fetch), in English and Dutch. Every list is
// opened and its rows and drawn texts are measured; the dialogs the window
// opens are measured against the plain style.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";
const QByteArray KnownUnits = "[Network]\nsize=2\n1\\name=Hall\n1\\ip=127.0.0.2\n2\\name=Foyer\n2\\ip=127.0.0.3\n";

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The part of `area` that stands out from the area's most common colour:
// where text is drawn on a row's background.
QRect inkIn(const QImage &image, const QRect &area)
{
    const QRect r = area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QRect ink;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int d = qMax(qAbs(qRed(c) - qRed(background)),
                               qMax(qAbs(qGreen(c) - qGreen(background)), qAbs(qBlue(c) - qBlue(background))));
            if (d > 96)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Opens the list of `box` as a click does and measures it: every row one
// text line tall (with the style's padding), every entry's text drawn whole
// inside its row in the entry's font (the current entry's bold), the current
// entry marked, and the list no taller than its rows.
QStringList openListFaults(QComboBox *box)
{
    QStringList out;
    const QString name = box->objectName();
    box->showPopup();
    QWidget *popup = box->view()->window();
    if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, LongWait))
        return {name + QStringLiteral(": the list did not open")};
    settle();

    QAbstractItemView *view = box->view();
    QWidget *viewport = view->viewport();
    const int line = QFontMetrics(box->font()).height();
    const QImage image = viewport->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int current = box->currentIndex();
    const QRect screen = popup->screen()->availableGeometry();
    const bool screenFull = popup->height() >= screen.height() - line;
    int rows = 0;
    for (int i = 0; i < box->count(); ++i) {
        const QModelIndex index = box->model()->index(i, box->modelColumn(), box->rootModelIndex());
        const QRect row = view->visualRect(index);
        rows += row.height();
        const QString what = QStringLiteral("%1 entry %2 \"%3\"").arg(name).arg(i).arg(box->itemText(i));
        if (row.height() < line || row.height() * 2 > line * 5)
            out << what + QStringLiteral(": row %1 px high, a text line is %2 px").arg(row.height()).arg(line);
        if (row.top() < 0 || row.bottom() >= viewport->height()) {
            if (!screenFull)
                out << what + QStringLiteral(": row not wholly shown in a list %1 px high").arg(viewport->height());
            continue;
        }
        const QRect area(0, int(row.top() * ratio), int(viewport->width() * ratio), int(row.height() * ratio));
        const QRect ink = inkIn(image, area);
        QFont font = box->font();
        font.setBold(i == current);
        const int textWidth = int(QFontMetrics(font).tightBoundingRect(box->itemText(i)).width() * ratio);
        if (ink.isNull()) {
            out << what + QStringLiteral(": no text drawn");
            continue;
        }
        if (ink.top() <= area.top() || ink.bottom() >= area.bottom())
            out << what + QStringLiteral(": text reaches the row's edge");
        if (ink.right() >= area.right() - 1)
            out << what + QStringLiteral(": text runs to the list's edge");
        if (qAbs(ink.width() - textWidth) > 3 + textWidth / 20)
            out << what + QStringLiteral(": text drawn %1 px wide, %2 px in its font%3")
                              .arg(ink.width()).arg(textWidth).arg(i == current ? " (bold)" : "");
    }
    if (view->currentIndex().row() != current)
        out << name + QStringLiteral(": the current entry %1 is not marked").arg(current);
    if (!screenFull && viewport->height() > rows + 2)
        out << name + QStringLiteral(": list %1 px high for rows of %2 px").arg(viewport->height()).arg(rows);
    if (popup->height() - viewport->height() > line)
        out << name + QStringLiteral(": list frame %1 px").arg(popup->height() - viewport->height());

    box->hidePopup();
    if (!QTest::qWaitFor([popup] { return !popup->isVisible(); }, LongWait))
        out << name + QStringLiteral(": the list did not close");
    return out;
}

// Runs `open`, which opens modal dialogs of the window; each is measured by
// `measure` once it shows, then rejected.
void whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &measure)
{
    QSet<QWidget *> seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || seen.contains(modal))
            return;
        seen.insert(modal);
        settle();
        measure(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    poll.stop();
}

// The application's style with icons on dialog buttons, as a desktop's
// theme may ask for them.
class IconButtonsStyle : public QProxyStyle
{
public:
    IconButtonsStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A push button as the plain style lays it out (in a button box too, where
// every button may keep room for an icon).
QSize plainSize(const QPushButton *button)
{
    QDialogButtonBox box;
    QWidget plain;
    QWidget *parent = qobject_cast<QDialogButtonBox *>(button->parentWidget()) ? &box : &plain;
    QPushButton *probe = new QPushButton(button->icon(), button->text(), parent);
    probe->setFont(button->font());
    probe->setIconSize(button->iconSize());
    probe->setAutoDefault(button->autoDefault());
    probe->setDefault(button->isDefault());
    probe->setFlat(button->isFlat());
    return probe->sizeHint();
}

// Push buttons of `dialog` that are not laid out as the plain style does
// (the pages' tall buttons, an icon on the text).
QStringList buttonFaults(QWidget *dialog)
{
    QStringList out;
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (!b->isVisible())
            continue;
        const QSize plain = plainSize(b);
        if (b->sizeHint() != plain || b->height() > plain.height())
            out << QStringLiteral("%1 \"%2\": %3x%4 (needs %5x%6), the plain style %7x%8")
                       .arg(QString::fromLatin1(dialog->metaObject()->className()), b->text())
                       .arg(b->width()).arg(b->height()).arg(b->sizeHint().width()).arg(b->sizeHint().height())
                       .arg(plain.width()).arg(plain.height());
    }
    return out;
}

} // namespace

class TestWindowPopups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        QCOMPARE(QCoreApplication::arguments().mid(1), (QStringList{"-cal", "-debug"}));
    }

    void cleanup()
    {
        MainWindow::setDialogs({});
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    void everyListOpensAsAPlainList_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("configuration");
        QTest::newRow("English") << 0 << "Configuration";
        QTest::newRow("Dutch") << 1 << "Configuratie";
    }
    void everyListOpensAsAPlainList()
    {
        QFETCH(int, language);
        QFETCH(QString, configuration);
        emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
        emu::TcpServer server(&unit);
        QVERIFY2(server.listen(QHostAddress(QLatin1String(UnitAddress)), cTcpClient::DefaultPort),
                 qPrintable(server.errorString()));
        writeIni(m_dir, "[General]\nlanguage=" + QByteArray::number(language) + '\n' + KnownUnits);
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1420, 1221);
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), LongWait));
        emit widget<QComboBox>(window.get(), "comboBoxIpList")->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(window->records().param.received(), LongWait);
        QTRY_COMPARE(widget<QPushButton>(window.get(), "pushButtonConfiguration")->text(), configuration);

        auto *controls = widget<QStackedWidget>(window.get(), "stackedWidgetControls");
        auto *days = widget<QComboBox>(window.get(), "comboBoxLogData");
        auto *exportButton = widget<QWidget>(window.get(), "pushButtonExportGraph");
        const QString dayList = QStringLiteral("ProcessMsg-> CmdGetSampleDayList: no of days: 3");
        QStringList failures;
        QSet<QString> opened;
        auto visit = [&](const char *menu, const char *radio) {
            const int lists = loggedCount(dayList);
            widget<QAbstractButton>(window.get(), menu)->click();
            if (radio)
                widget<QAbstractButton>(window.get(), radio)->click();
            // The history button fetches the day list and the newest day:
            // the lists are opened once the day is in.
            if (controls->currentWidget()->isAncestorOf(days))
                QTRY_VERIFY_WITH_TIMEOUT(loggedCount(dayList) > lists && days->count() == 3 && !exportButton->isHidden(),
                                         LongWait);
            settle();
            for (QComboBox *box : controls->currentWidget()->findChildren<QComboBox *>()) {
                if (!box->isVisible() || !box->isEnabled() || box->count() == 0)
                    continue;
                opened.insert(box->objectName());
                failures << openListFaults(box);
                // Once more with another entry current, as a list refilled
                // with the window's signals blocked leaves it.
                if (box->count() > 1) {
                    const int was = box->currentIndex();
                    const bool blocked = box->blockSignals(true);
                    box->setCurrentIndex((was + 1) % box->count());
                    failures << openListFaults(box);
                    box->setCurrentIndex(was);
                    box->blockSignals(blocked);
                }
            }
        };
        visit("pushButtonConfiguration", "radioButtonDisplays");
        visit("pushButtonConfiguration", "radioButtonTimeSlots");
        visit("pushButtonConfiguration", "radioButtonCircuitBreaker");
        visit("pushButtonConfiguration", "radioButtonCalibration");
        visit("pushButtonConfiguration", "radioButtonSystem");
        visit("pushButtonHistory", nullptr);

        QSet<QString> all;
        for (QComboBox *box : controls->findChildren<QComboBox *>())
            all.insert(box->objectName());
        QCOMPARE(opened, all);
        for (const QString &f : qAsConst(failures))
            std::fprintf(stderr, "%s\n", qPrintable(f)); // the window's log is captured
        QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(failures.size())));
    }

    // The message, question, file and print dialogs the window opens are
    // children of the window: they keep the plain style's buttons (with an
    // icon, where the style gives one, apart from the text), while the pages
    // keep their own tall ones.
    void dialogsKeepThePlainButtons_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("icons");
        for (const char *dialog : {"message", "question", "file", "print"}) {
            QTest::newRow(dialog) << dialog << false;
            QTest::newRow(QByteArray(dialog) + " with icons") << dialog << true;
        }
    }
    void dialogsKeepThePlainButtons()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, icons);
        if (icons)
            QApplication::setStyle(new IconButtonsStyle);
        writeIni(m_dir, QByteArray());
        std::unique_ptr<MainWindow> window(new MainWindow);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), LongWait));

        MainWindow *w = window.get();
        std::function<void()> open;
        if (dialog == QLatin1String("message")) {
            open = [w] { w->ProcessMsg(CmdResetSampleCntr, nullptr, 0); };
        } else if (dialog == QLatin1String("question")) {
            open = [w] { QMetaObject::invokeMethod(w, "on_pushButtonDefaultParameters_clicked"); };
        } else if (dialog == QLatin1String("file")) {
            open = [w] { QMetaObject::invokeMethod(w, "on_pushButtonLoadSettings_clicked"); };
        } else {
            // The preview shows the page; its print action opens the print
            // dialog.
            MainWindow::Dialogs d;
            d.runPreview = [](QPrintPreviewDialog *preview) {
                preview->show();
                settle();
                for (QAction *a : preview->findChildren<QAction *>()) {
                    if (a->text().remove(QLatin1Char('&')) == QLatin1String("Print")) {
                        a->trigger();
                        break;
                    }
                }
                preview->close();
            };
            MainWindow::setDialogs(d);
            open = [w] { QMetaObject::invokeMethod(w, "on_pushButtonPrintGraph_clicked"); };
        }
        QStringList failures;
        int measured = 0, withIcons = 0;
        whileModal(open, [&](QWidget *modal) {
            ++measured;
            for (QPushButton *b : modal->findChildren<QPushButton *>())
                withIcons += b->isVisible() && !b->icon().isNull();
            const QWidget *up = modal;
            while (up && up != window.get())
                up = up->parentWidget();
            QVERIFY2(up, modal->metaObject()->className()); // a child of the window
            QVERIFY(!modal->findChildren<QPushButton *>().isEmpty());
            failures << buttonFaults(modal);
        });
        QCOMPARE(measured, 1);
        if (icons && dialog != QLatin1String("file"))
            QVERIFY(withIcons > 0); // (the file dialog's buttons have none)
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        // The header's and the pages' buttons are the tall ones still.
        for (const char *name : {"pushButtonLive", "pushButtonRtc", "pushButtonPrintGraph"}) {
            auto *b = widget<QPushButton>(window.get(), name);
            QVERIFY2(b->sizeHint().height() > plainSize(b).height() + 10, name);
        }
    }
};

int main(int argc, char **argv)
{
    // The window reads the program's arguments; the test runner gets its own.
    if (!windowtest::isolateNetwork())
        return 1;
    static char program[] = "tst_windowpopups";
    static char cal[] = "-cal";
    static char debug[] = "-debug";
    static char *appArgs[] = {program, cal, debug, nullptr};
    static int appArgc = 3;
    QApplication app(appArgc, appArgs);
    TestWindowPopups test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowpopups.moc"
