#pragma once

#include "controller/recordrules.h"
#include "controller/unitrecords.h"

#include <QtGlobal>

#include <cstring>
#include <type_traits>

// The controller's two copies of one unit record and its received mark.
// Widgets write only `working`; `lastSent` holds what was last sent to or
// received from the unit. The mark is set by the record's get reply and
// cleared by every connection change and, for records that are read back,
// when the saving tick sends the record.
template <typename T>
class RecordCopies
{
    static_assert(std::is_trivially_copyable<T>::value, "not a plain record");

public:
    // How long a read-back may take before it is asked for again.
    static constexpr qint64 ReadBackTimeoutMs = 3000;

    RecordCopies() { clearAll(); }

    T working;
    T lastSent;

    bool received() const { return m_received; }
    void clearMark()
    {
        m_received = false;
        m_readBackSince = -1;
        m_sent = false;
        m_setUnwritten = m_getUnwritten = false;
        m_reset = ResetNone;
    }

    // A get reply: both copies and the mark. False, and nothing changed,
    // when the payload does not have exactly the record's size. The reply
    // to the read-back of a record sent, or another reply while the record
    // is held (a late or repeated one), becomes the last-sent copy and the
    // working copy, except in the fields edited since the last send or
    // reply: those keep the edit, which the next saving tick sends, unless
    // it breaks a rule with the unit's fields (it then gives way, one line
    // each in `gaveWay`). The first reply after a connection replaces both.
    // While a factory reset is awaited, a reply from before it leaves the
    // mark clear; the read after it keeps only the edits made since the
    // reset was asked for. A reply that lands before the set taken by the
    // saving tick and its get have been written is from before the set,
    // which replaces the whole record: it changes neither copy, and the
    // read-back is still awaited (`strayBeforeSet` tells the caller).
    bool receive(const void *data, unsigned size, QStringList *gaveWay = nullptr, bool *strayBeforeSet = nullptr)
    {
        if (!data || size != sizeof(T))
            return false;
        if (strayBeforeSet)
            *strayBeforeSet = m_setUnwritten || m_getUnwritten;
        if (m_setUnwritten || m_getUnwritten)
            return true;
        T reply;
        std::memcpy(&reply, data, sizeof(T));
        if (m_sent || m_received || m_reset != ResetNone) {
            MergeEditedFields(working, reply, working, lastSent);
            const QStringList lines = GiveWayToUnit(working, reply);
            if (gaveWay)
                *gaveWay += lines;
        } else {
            working = reply;
        }
        lastSent = reply;
        m_sent = false;
        if (m_reset == ResetAsked) {
            m_readDuringReset = true;
            return true; // the record as it was before the reset
        }
        m_reset = ResetNone;
        m_received = true;
        m_readBackSince = -1;
        return true;
    }

    bool differs() const { return std::memcmp(&working, &lastSent, sizeof(T)) != 0; }

    // Saving tick: when the record has been received and was edited, copies
    // the working copy over the last-sent copy and returns true. An edit
    // that breaks a rule with the unit's fields gives way first (one line
    // each in `gaveWay`). With `readBack` the mark is cleared until the
    // read-back arrives.
    bool takeForSending(bool readBack, qint64 nowMs, QStringList *gaveWay = nullptr)
    {
        if (!m_received || !differs())
            return false;
        const QStringList lines = GiveWayToUnit(working, lastSent);
        if (gaveWay)
            *gaveWay += lines;
        if (!differs())
            return false;
        if (readBack)
            m_beforeSet = lastSent;
        std::memcpy(&lastSent, &working, sizeof(T));
        if (readBack) {
            m_received = false;
            m_readBackSince = nowMs;
            m_sent = true;
            m_setUnwritten = true;
            m_getUnwritten = false;
        }
        return true;
    }

    // A read-back that has not arrived within ReadBackTimeoutMs of the send
    // (a dropped or unanswered set or get): true once per timeout, and the
    // caller asks for the record again. A factory reset whose reply does not
    // come is given up the same way: the record asked for then is read
    // after the reset. A set the link never wrote (not stored, or lost) is
    // taken as not sent: the record asked for keeps the edits it carried,
    // which the next saving tick sends again.
    bool readBackOverdue(qint64 nowMs)
    {
        if (m_received || m_readBackSince < 0 || nowMs - m_readBackSince < ReadBackTimeoutMs)
            return false;
        m_readBackSince = nowMs;
        if (m_setUnwritten && m_reset == ResetNone) // a reset replaces what the set carried
            lastSent = m_beforeSet;
        m_setUnwritten = m_getUnwritten = false;
        if (m_reset == ResetAsked)
            m_reset = ResetDone;
        return true;
    }
    bool awaitingReadBack() const { return m_readBackSince >= 0; }
    // The link has written the record's set, its get or its factory
    // command: the read-back's time counts from here, not from the queueing.
    // The first get written after the set taken by the saving tick is the
    // one queued behind it: its reply is the read-back.
    void readBackWritten(qint64 nowMs)
    {
        if (m_readBackSince >= 0)
            m_readBackSince = nowMs;
    }
    void setWritten(qint64 nowMs)
    {
        readBackWritten(nowMs);
        if (m_setUnwritten) {
            m_setUnwritten = false;
            m_getUnwritten = true;
        }
    }
    void getWritten(qint64 nowMs)
    {
        readBackWritten(nowMs);
        if (!m_setUnwritten)
            m_getUnwritten = false;
    }

    // The user has confirmed a factory reset of the record: every edit made
    // until now is meant for the record it replaces. Nothing is sent until
    // the record has been read after the reset; edits made from now on are
    // kept over that read. A record not known on this link (never received,
    // no read under way) is left alone.
    void holdForReset(qint64 nowMs)
    {
        if (!m_received && m_readBackSince < 0 && m_reset == ResetNone)
            return;
        if (m_reset == ResetNone) {
            m_beforeReset = lastSent;
            m_beforeResetKnown = m_received;
            m_readDuringReset = false;
        }
        std::memcpy(&lastSent, &working, sizeof(T));
        m_received = false;
        m_readBackSince = nowMs;
        m_sent = false;
        m_reset = ResetAsked;
    }

    // The unit has answered the factory reset (done or refused) and the
    // record is being read again: the next reply ends the hold. Without a
    // hold (a reset the window did not ask for on this link) the edits
    // made until now go as well.
    void resetAnswered(qint64 nowMs)
    {
        if (m_reset == ResetNone) {
            std::memcpy(&lastSent, &working, sizeof(T));
            m_received = false;
        }
        m_readBackSince = nowMs;
        m_sent = false;
        m_reset = ResetDone;
    }
    void expectReadBack(qint64 nowMs) { resetAnswered(nowMs); }

    // The unit has refused the factory reset: its record is as it was. A
    // reply read meanwhile is the record; without one the record is what it
    // was at the confirmation, and the edits made before it are the user's
    // again. A record whose read is still under way waits for it.
    void resetRefused()
    {
        if (m_reset != ResetAsked)
            return;
        m_reset = ResetNone;
        if (!m_readDuringReset) {
            if (!m_beforeResetKnown) {
                m_sent = true; // the read under way at the confirmation ends it
                return;
            }
            lastSent = m_beforeReset;
        }
        m_received = true;
        m_readBackSince = -1;
    }

    void clearAll()
    {
        std::memset(&working, 0, sizeof(T));
        std::memset(&lastSent, 0, sizeof(T));
        std::memset(&m_beforeReset, 0, sizeof(T));
        std::memset(&m_beforeSet, 0, sizeof(T));
        m_received = false;
        m_readBackSince = -1;
        m_sent = false;
        m_setUnwritten = m_getUnwritten = false;
        m_reset = ResetNone;
    }

private:
    enum ResetState { ResetNone, ResetAsked, ResetDone };

    bool m_received = false;
    qint64 m_readBackSince = -1;
    bool m_sent = false; // sent by the saving tick, read-back not yet in
    bool m_setUnwritten = false; // ... its set still queued in the link
    bool m_getUnwritten = false; // ... the set written, its get still queued
    T m_beforeSet;               // last-sent copy before the saving tick took the record
    ResetState m_reset = ResetNone; // a factory reset asked for, answered
    T m_beforeReset;                  // last-sent copy at the confirmation
    bool m_beforeResetKnown = false;  // ... received then
    bool m_readDuringReset = false;   // a reply came while the reset was asked for
};
