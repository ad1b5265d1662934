#pragma once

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
    }

    // A get reply: both copies and the mark. False, and nothing changed,
    // when the payload does not have exactly the record's size.
    bool receive(const void *data, unsigned size)
    {
        if (!data || size != sizeof(T))
            return false;
        std::memcpy(&working, data, sizeof(T));
        std::memcpy(&lastSent, data, sizeof(T));
        m_received = true;
        m_readBackSince = -1;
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

    // The unit's record has changed (a factory reset) and is being read
    // again: nothing is sent from the stale copy until it arrives.
    void expectReadBack(qint64 nowMs)
    {
        m_received = false;
        m_readBackSince = nowMs;
    }

    void clearAll()
    {
        std::memset(&working, 0, sizeof(T));
        std::memset(&lastSent, 0, sizeof(T));
        m_received = false;
        m_readBackSince = -1;
    }

private:
    bool m_received = false;
    qint64 m_readBackSince = -1;
};
