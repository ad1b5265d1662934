// Main window: the one way to its dialogs (file choosers, confirmations,
// message boxes, print preview), replaceable as a set.

#include "controller/mainwindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>

namespace {

// One replacement set for the whole program, built on first use and shared by every MainWindow;
// each hook left empty falls back to the Qt dialog.
MainWindow::Dialogs &replacedDialogs()
{
    static MainWindow::Dialogs dialogs;
    return dialogs;
}

} // namespace

// Replaces all hooks at once, so a member left empty in the new set brings back the Qt dialog for
// that kind.
void MainWindow::setDialogs(Dialogs dialogs)
{
    replacedDialogs() = std::move(dialogs);
}

QString MainWindow::askFileName(bool save, const QString &caption, const QString &name, const QString &filter)
{
    if (replacedDialogs().fileName)
        return replacedDialogs().fileName(this, save, caption, name, filter);
    return save ? QFileDialog::getSaveFileName(this, caption, name, filter)
                : QFileDialog::getOpenFileName(this, caption, name, filter);
}

bool MainWindow::askConfirmation(const QString &title, const QString &text)
{
    if (replacedDialogs().confirm)
        return replacedDialogs().confirm(this, title, text);
    // Cancel, Escape or closing the box all give something other than Ok, so they count as
    // refusal.
    return QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton)
           == QMessageBox::Ok;
}

void MainWindow::showMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // Nothing pops up over, or after, a closing window.
    if (m_windowClosing) {
        qWarning("showMessage-> not shown, the window is closing: %s: %s", qPrintable(title), qPrintable(text));
        return;
    }
    // The closing check above comes first, so a replaced message hook is not called for a closing
    // window either.
    if (replacedDialogs().message) {
        replacedDialogs().message(this, icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::runPrintPreview(QPrintPreviewDialog *dialog)
{
    // The caller builds and sets up the dialog; only running it goes through the hook.
    if (replacedDialogs().runPreview)
        replacedDialogs().runPreview(dialog);
    else
        dialog->exec();
}
