#include "widgets/datepicker.h"

#include <QDate>
#include <QEvent>
#include <QKeyEvent>

DatePicker::DatePicker(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dddd, d MMMM yyyy"));
    updateDateRange();
    installEventFilter(this);
}

DatePicker::~DatePicker() = default;

void DatePicker::updateDateRange()
{
    const QDate today = QDate::currentDate();
    setDateRange(today.addDays(-365), today);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // The date is only chosen in the pop-up. Tab and Backtab leave the
            // picker at once (not section by section), Esc goes on to close.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                QWidget::focusNextPrevChild(key == Qt::Key_Tab);
                return true;
            }
            return key != Qt::Key_Escape;
        }
        case QEvent::FocusAboutToChange:
            updateDateRange();
            return false;
        default:
            return false;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}
