/*
 * Switches the calling thread into another network namespace for the lifetime of a NetnsScope, and
 * switches it back on destruction. The constructor first keeps a descriptor on the thread's
 * current namespace, then opens the target path and enters it with setns. ok() is true only when
 * that entry succeeded; otherwise errorString() names the step that failed and the thread stays
 * where it was. The destructor returns to the saved namespace only if entry had succeeded.
 */
#include "tools/emulator/netnsscope.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace emu {

NetnsScope::NetnsScope(const QString &netnsPath)
{
    // The thread's own namespace is opened rather than the process's, since setns only moves the
    // calling thread. Opening it before entering the target is what makes the return possible.
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0) {
        m_error = QStringLiteral("cannot open the current namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    const int target = ::open(netnsPath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (target < 0) {
        m_error = QStringLiteral("cannot open %1: %2").arg(netnsPath, QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    // The target descriptor is only needed for the setns call itself, so it is closed whether or
    // not the entry succeeded.
    if (::setns(target, CLONE_NEWNET) != 0)
        m_error = QStringLiteral("cannot enter %1: %2").arg(netnsPath, QString::fromLocal8Bit(strerror(errno)));
    else
        m_entered = true;
    ::close(target);
}

NetnsScope::~NetnsScope()
{
    // If entry had failed the thread never left, so there is nothing to undo. m_previous is still
    // closed below whenever it was opened, even if the target could not be opened.
    if (m_entered && ::setns(m_previous, CLONE_NEWNET) != 0)
        ::abort(); // staying in the wrong namespace would send test traffic elsewhere
    if (m_previous >= 0)
        ::close(m_previous);
}

} // namespace emu
