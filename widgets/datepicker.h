#pragma once

#include <QDateEdit>

// Date edit of the history page: the date is chosen in the calendar pop-up
// only, within the last 365 days.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget *parent = nullptr);
    ~DatePicker() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateDateRange();
};
