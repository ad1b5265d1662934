// Main window: setting the unit's clock.

#include "controller/mainwindow.h"
#include "protocol/devicecommand.h"

#include <QDateTime>
#include <QDebug>

void MainWindow::sendClock(const QDate &date, const QTime &time)
{
    typeTimeDateData t = {};
    t.second = uint8_t(time.second());
    t.minute = uint8_t(time.minute());
    t.hour = uint8_t(time.hour());
    t.day = uint8_t(date.day());
    t.month = uint8_t(date.month());
    t.year = uint16_t(date.year());
    t.weekday = uint8_t(date.dayOfWeek()); // 1 = Monday .. 7 = Sunday
    qDebug("weekday: %d", int(t.weekday));
    StoreMsgInTxBuff(CmdSetTimeDate, RecordBytes(t), int(sizeof t), false);
}

void MainWindow::on_pushButtonRtc_clicked()
{
    // The computer's local time, not universal time.
    const QDateTime now = QDateTime::currentDateTime();
    sendClock(now.date(), now.time());
}

// Ten minutes before summer time ends (last Sunday of October, 03:00).
void MainWindow::on_pushButtonDay1_clicked()
{
    sendClock(QDate(2026, 10, 25), QTime(2, 50, 0));
}

// Ten minutes before summer time starts (last Sunday of March, 02:00).
void MainWindow::on_pushButtonDay2_clicked()
{
    sendClock(QDate(2026, 3, 29), QTime(1, 50, 0));
}
