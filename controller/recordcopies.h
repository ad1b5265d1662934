#pragma once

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
    }

    // A get reply: both copies and the mark. False, and nothing changed,
    // when the payload does not have exactly the record's size. The reply
    // to the read-back of a record sent, or another reply while the record
    // is held (a late or repeated one), becomes the last-sent copy and the
    // working copy, except in the fields edited since the last send or
    // reply: those keep the edit, which the next saving tick sends. The
    // first reply after a connection replaces both; the read after a
    // factory reset keeps only the edits made since it was asked for.
    bool receive(const void *data, unsigned size)
    {
        if (!data || size != sizeof(T))
            return false;
        T reply;
        std::memcpy(&reply, data, sizeof(T));
        if (m_sent || m_received)
            MergeEditedFields(working, reply, working, lastSent);
        else
            working = reply;
        lastSent = reply;
        m_received = true;
        m_readBackSince = -1;
        m_sent = false;
        return true;
    }

    bool differs() const { return std::memcmp(&working, &lastSent, sizeof(T)) != 0; }

    // Saving tick: when the record has been received and was edited, copies
    // the working copy over the last-sent copy and returns true. With
    // `readBack` the mark is cleared until the read-back arrives.
    bool takeForSending(bool readBack, qint64 nowMs)
    {
        if (!m_received || !differs())
            return false;
        std::memcpy(&lastSent, &working, sizeof(T));
        if (readBack) {
            m_received = false;
            m_readBackSince = nowMs;
            m_sent = true;
        }
        return true;
    }

    // A read-back that has not arrived within ReadBackTimeoutMs of the send
    // (a dropped or unanswered set or get): true once per timeout, and the
    // caller asks for the record again.
    bool readBackOverdue(qint64 nowMs)
    {
        if (m_received || m_readBackSince < 0 || nowMs - m_readBackSince < ReadBackTimeoutMs)
            return false;
        m_readBackSince = nowMs;
        return true;
    }
    bool awaitingReadBack() const { return m_readBackSince >= 0; }
    // The link has written the record's set or get: the read-back's time
    // counts from here, not from the queueing.
    void readBackWritten(qint64 nowMs)
    {
        if (m_readBackSince >= 0)
            m_readBackSince = nowMs;
    }

    // The unit's record has changed (a factory reset) and is being read
    // again: nothing is sent from the stale copy until it arrives. The
    // reply replaces it, except in the fields the user edits meanwhile.
    void expectReadBack(qint64 nowMs)
    {
        std::memcpy(&lastSent, &working, sizeof(T));
        m_received = false;
        m_readBackSince = nowMs;
        m_sent = true;
    }

    void clearAll()
    {
        std::memset(&working, 0, sizeof(T));
        std::memset(&lastSent, 0, sizeof(T));
        m_received = false;
        m_readBackSince = -1;
        m_sent = false;
    }

private:
    bool m_received = false;
    qint64 m_readBackSince = -1;
    bool m_sent = false; // sent by the saving tick, read-back not yet in
};
