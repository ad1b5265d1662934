#pragma once

#include "controller/recordcopies.h"
#include "controller/unitrecords.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct OutgoingMessage
{
    uint8_t cmd = 0;
    QByteArray payload;
    bool wait = false;
    bool polled = false; // repeated on every tick: skipped while one is on its way
};

// The three main records with their copies and marks.
struct UnitRecordStore
{
    RecordCopies<typeParamData> param;
    RecordCopies<typeInfoData> info;
    RecordCopies<typeNetconfData> net;

    void clearMarks()
    {
        param.clearMark();
        info.clearMark();
        net.clearMark();
    }
};

struct SavingTickState
{
    bool tcp = false;            // SavingTimerTcp (else SavingTimerUsb)
    bool updateRunning = false;  // an mkII firmware update runs
    bool usbMkIIOpen = false;    // the mkII USB application link has a device open
    qint64 nowMs = 0;
    bool askClock = true;        // off in the closing window's ticks
};

// One saving tick: what is sent, in order. Updates the copies and marks.
// An edit of the parameter record that breaks one of its rules with the
// unit's fields gives way first, one line each in `gaveWay`.
QVector<OutgoingMessage> savingTick(UnitRecordStore &store, const SavingTickState &state,
                                    QStringList *gaveWay = nullptr);
