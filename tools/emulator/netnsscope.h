#pragma once

// Enters a network namespace (a path such as /run/netns/<name>) for the
// calling thread and returns to the previous one on destruction. A socket
// made inside the scope stays in that namespace, so one test process can
// place the emulated unit on a LAN of its own making.

#include <QString>

namespace emu {

class NetnsScope
{
public:
    explicit NetnsScope(const QString &netnsPath);
    ~NetnsScope();
    NetnsScope(const NetnsScope &) = delete;
    NetnsScope &operator=(const NetnsScope &) = delete;

    bool ok() const { return m_entered; }
    QString errorString() const { return m_error; }

private:
    int m_previous = -1;
    bool m_entered = false;
    QString m_error;
};

} // namespace emu
