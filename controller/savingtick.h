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

// What a saving tick found besides the messages.
struct SavingTickNotes
{
    // Edits of the parameter record that broke a rule the unit's record
    // keeps: they gave way.
    QVector<GaveWay> gaveWay;
    // Records asked for again because the unit did not answer within the
    // bound, and those of them whose factory command went unanswered:
    // 0 parameters, 1 information, 2 network.
    QVector<int> askedAgain;
    QVector<int> resetsUnanswered;
};

// One saving tick: what is sent, in order. Updates the copies and marks.
QVector<OutgoingMessage> savingTick(UnitRecordStore &store, const SavingTickState &state,
                                    SavingTickNotes *notes = nullptr);
