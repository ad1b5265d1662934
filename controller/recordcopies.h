#pragma once

#include "controller/recordrules.h"
#include "controller/unitrecords.h"

#include <QtGlobal>

#include <array>
#include <cstring>
#include <type_traits>

// The controller's two copies of one unit record and its received mark.
// Widgets write only `working`; `lastSent` holds what was last sent to or
// received from the unit. The mark is set by the record's get reply and
// cleared by every connection change and, for records that are read back,
// when the saving tick sends the record.
//
// The unit takes and answers the link's messages in order, one stream, so
// a record reply tells what the unit held when it answered: a reply that
// lands before the status reply of a set or factory command written to the
// unit comes from before that command, which replaces the whole record. The
// copies follow the record's messages on the wire: sets and factory
// commands queued (not yet written), written (not yet answered), and the
// writes that bound the wait for an answer.
template <typename T>
class RecordCopies
{
    static_assert(std::is_trivially_copyable<T>::value, "not a plain record");

public:
    // How long the unit may take to answer the record's last write before
    // what it did not answer is taken as lost and the record asked again.
    static constexpr qint64 ReadBackTimeoutMs = 3000;

    RecordCopies() { clearAll(); }

    T working;
    T lastSent;

    bool received() const { return m_received; }
    // A connection change: nothing of the record is on its way any more,
    // and the next reply replaces both copies.
    void clearMark()
    {
        m_received = false;
        m_fresh = true;
        m_readWanted = false;
        m_firstReadWanted = false;
        m_setsQueued = m_setsUnanswered = 0;
        m_factoryQueued = m_factoryUnanswered = 0;
        m_factoryBefore = 0;
        m_getsQueued = 0;
        m_lastWriteMs = -1;
        m_reset = ResetNone;
    }

    // A get reply. False, and nothing changed, when the payload does not
    // have exactly the record's size. A reply from before a set or factory
    // command on its way changes neither copy (`stale` tells the caller).
    // The first reply after a connection replaces both copies. Any other
    // becomes the last-sent copy and the working copy, except in the fields
    // edited since the last send, the reset's confirmation or the last
    // reply: those keep the edit, which the next saving tick sends, unless
    // it breaks a rule that the unit's record keeps (it then gives way, one
    // entry each in `gaveWay`). It sets the mark and ends a reset's hold.
    bool receive(const void *data, unsigned size, QVector<GaveWay> *gaveWay = nullptr, bool *stale = nullptr)
    {
        if (!data || size != sizeof(T))
            return false;
        const bool before = inFlight();
        if (stale)
            *stale = before;
        if (before)
            return true;
        T reply;
        std::memcpy(&reply, data, sizeof(T));
        if (m_fresh && m_reset == ResetNone) {
            working = reply;
        } else {
            // Held for a reset: what was edited after the confirmation is
            // kept, also where it equals what the window held then.
            T base = lastSent;
            if (m_reset == ResetHeld) {
                noteEdits();
                auto *b = reinterpret_cast<unsigned char *>(&base);
                const auto *w = reinterpret_cast<const unsigned char *>(&working);
                for (size_t i = 0; i < sizeof(T); ++i)
                    if (m_editedInHold[i])
                        b[i] = static_cast<unsigned char>(~w[i]);
            }
            MergeEditedFields(working, reply, working, base);
            const QVector<GaveWay> given = GiveWayToUnit(working, reply);
            if (gaveWay)
                *gaveWay += given;
        }
        lastSent = reply;
        m_fresh = false;
        m_received = true;
        m_readWanted = false;
        m_firstReadWanted = false;
        m_reset = ResetNone;
        return true;
    }

    bool differs() const { return std::memcmp(&working, &lastSent, sizeof(T)) != 0; }

    // Saving tick: when the record has been received and was edited, copies
    // the working copy over the last-sent copy and returns true: the caller
    // queues the set. An edit that breaks a rule the unit's record keeps
    // gives way first (one entry each in `gaveWay`). With `readBack` the mark
    // is cleared until the record is read after the set.
    bool takeForSending(bool readBack, QVector<GaveWay> *gaveWay = nullptr)
    {
        if (!m_received || !differs())
            return false;
        const QVector<GaveWay> given = GiveWayToUnit(working, lastSent);
        if (gaveWay)
            *gaveWay += given;
        if (!differs())
            return false;
        m_beforeTake = lastSent;
        m_takeReadBack = readBack;
        std::memcpy(&lastSent, &working, sizeof(T));
        ++m_setsQueued;
        if (readBack) {
            m_received = false;
            m_readWanted = true;
        }
        return true;
    }
    // The link did not take the set just taken: nothing was sent, the edits
    // are the user's again and go with the next tick.
    void setNotStored()
    {
        if (m_setsQueued <= 0)
            return;
        --m_setsQueued;
        lastSent = m_beforeTake;
        if (m_takeReadBack) {
            m_received = true;
            m_readWanted = false;
        }
    }

    // A get the read waits for has been queued (the one behind a set, or
    // the read after a factory reply): no bound runs until it is written.
    void getQueued() { ++m_getsQueued; }
    // The connection's first read has been queued: it is bounded like a
    // read-back, so that a reply lost on its way is asked for again.
    void firstReadQueued()
    {
        getQueued();
        m_firstReadWanted = true;
    }
    // The link has written the record's set, get or factory command: the
    // wait for the unit's answer counts from here.
    void setWritten(qint64 nowMs)
    {
        if (m_setsQueued > 0)
            --m_setsQueued;
        ++m_setsUnanswered;
        m_lastWriteMs = nowMs;
    }
    void getWritten(qint64 nowMs)
    {
        if (m_getsQueued > 0)
            --m_getsQueued;
        m_lastWriteMs = nowMs;
    }
    void factoryWritten(qint64 nowMs)
    {
        if (m_factoryQueued > 0)
            --m_factoryQueued;
        ++m_factoryUnanswered;
        m_lastWriteMs = nowMs;
    }
    // The status reply of the oldest set written: what lands after it was
    // answered after the set. A status with no set unanswered changes nothing.
    void setAnswered()
    {
        if (m_setsUnanswered > 0)
            --m_setsUnanswered;
    }

    // The wait for the unit has passed its bound: nothing the wait needs is
    // queued, and the unit has not answered within ReadBackTimeoutMs of the
    // record's last write. What it did not answer (a set, a factory
    // command, a get) is taken as lost; true once per bound, and the caller
    // asks for the record again. `resetLost` tells that a factory command
    // was among it.
    bool readBackOverdue(qint64 nowMs, bool *resetLost = nullptr)
    {
        if (resetLost)
            *resetLost = false;
        if (!m_readWanted && !m_firstReadWanted && m_setsUnanswered == 0 && m_factoryUnanswered == 0)
            return false;
        if (m_setsQueued > 0 || m_factoryQueued > 0 || m_getsQueued > 0)
            return false; // not written yet: its answer is not due
        if (m_lastWriteMs < 0) {
            m_lastWriteMs = nowMs;
            return false;
        }
        if (nowMs - m_lastWriteMs < ReadBackTimeoutMs)
            return false;
        if (resetLost)
            *resetLost = m_factoryUnanswered > 0;
        if (m_setsUnanswered > 0 || m_factoryUnanswered > 0)
            m_readWanted = true;
        m_setsUnanswered = 0;
        m_factoryUnanswered = 0;
        m_lastWriteMs = nowMs;
        return true;
    }
    // The window waits for the record to be read: after a set, or after a
    // factory reset.
    bool awaitingReadBack() const { return m_readWanted; }
    // A factory reset confirmed, its record not yet read after it.
    bool resetHeld() const { return m_reset != ResetNone; }

    // The user has confirmed a factory reset of the record and its factory
    // command is being queued: every edit made until now is meant for the
    // record it replaces. Nothing is sent until the record has been read
    // after the unit's answer; edits made from now on are kept over that
    // read. A second confirmation starts from what the window holds then.
    void holdForReset()
    {
        // The answers to earlier confirmations still on their way come first.
        m_factoryBefore = m_factoryQueued + m_factoryUnanswered;
        m_beforeReset = lastSent;
        m_beforeResetReceived = m_received;
        m_beforeResetReadWanted = m_readWanted;
        std::memcpy(&lastSent, &working, sizeof(T));
        m_seenInHold = working;
        m_editedInHold.fill(0);
        m_received = false;
        m_readWanted = true;
        m_reset = ResetHeld;
        ++m_factoryQueued;
    }
    // While a reset holds the record: the bytes of `working` changed since
    // the last look count as edited after the confirmation, even if a later
    // edit puts back the value held then. The window looks before each
    // edit; the reset's read looks last.
    void noteEdits()
    {
        if (m_reset != ResetHeld)
            return;
        const auto *w = reinterpret_cast<const unsigned char *>(&working);
        const auto *seen = reinterpret_cast<const unsigned char *>(&m_seenInHold);
        for (size_t i = 0; i < sizeof(T); ++i)
            if (w[i] != seen[i])
                m_editedInHold[i] = 1;
        m_seenInHold = working;
    }
    // An edit of `size` bytes at `offset` of `working` that may write the
    // value already there (a date stamp): kept over a reset's read.
    void markEdited(size_t offset, size_t size)
    {
        if (m_reset != ResetHeld || offset >= sizeof(T))
            return;
        noteEdits();
        for (size_t i = offset; i < sizeof(T) && i < offset + size; ++i)
            m_editedInHold[i] = 1;
    }
    // The link did not take the factory command: the record is as before
    // the confirmation.
    void resetNotStored()
    {
        if (m_factoryQueued <= 0 || m_reset != ResetHeld)
            return;
        --m_factoryQueued;
        lastSent = m_beforeReset;
        m_received = m_beforeResetReceived;
        m_readWanted = m_beforeResetReadWanted;
        m_reset = ResetNone;
    }

    // The unit's answer to the factory command: the record is read again
    // (the caller asks for it) and that read ends the hold. Refused, the
    // unit kept its record: the edits that the window held at the
    // confirmation and the unit did not hold yet are the user's again, and
    // the read keeps them.
    void resetAnswered(bool done)
    {
        if (m_factoryUnanswered > 0)
            --m_factoryUnanswered;
        // Refused, a reset that a later confirmation superseded brings
        // nothing back: that confirmation replaced what it held.
        const bool superseded = m_factoryBefore > 0;
        if (superseded)
            --m_factoryBefore;
        if (!done && !superseded && m_reset == ResetHeld)
            lastSent = m_beforeReset;
        m_readWanted = true;
    }

    void clearAll()
    {
        std::memset(&working, 0, sizeof(T));
        std::memset(&lastSent, 0, sizeof(T));
        std::memset(&m_beforeReset, 0, sizeof(T));
        std::memset(&m_beforeTake, 0, sizeof(T));
        std::memset(&m_seenInHold, 0, sizeof(T));
        m_editedInHold.fill(0);
        clearMark();
    }

private:
    enum ResetState { ResetNone, ResetHeld };

    // A set or factory command of the record is queued or unanswered: a
    // reply landing now was answered before it.
    bool inFlight() const
    {
        return m_setsQueued > 0 || m_setsUnanswered > 0 || m_factoryQueued > 0 || m_factoryUnanswered > 0;
    }

    bool m_received = false;
    bool m_fresh = true;       // nothing received since the connection
    bool m_readWanted = false; // a read after the last set or factory command is awaited
    bool m_firstReadWanted = false; // the connection's first read is awaited
    int m_setsQueued = 0;
    int m_setsUnanswered = 0;
    int m_factoryQueued = 0;
    int m_factoryUnanswered = 0;
    int m_factoryBefore = 0; // factory commands of earlier confirmations, not yet answered
    int m_getsQueued = 0;
    qint64 m_lastWriteMs = -1; // the record's last set, get or factory command written
    T m_beforeTake;            // last-sent copy before the saving tick took the record
    T m_seenInHold;            // `working` at the last look during a reset's hold
    std::array<unsigned char, sizeof(T)> m_editedInHold{}; // bytes edited since the confirmation
    bool m_takeReadBack = false;
    ResetState m_reset = ResetNone;
    T m_beforeReset;           // last-sent copy at the confirmation
    bool m_beforeResetReceived = false;
    bool m_beforeResetReadWanted = false;
};
