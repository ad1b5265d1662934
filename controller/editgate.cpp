#include "controller/editgate.h"

void EditGate::track(const QObject *control, int group, Reader read, const QObject *field)
{
    Entry e;
    e.group = group;
    e.read = std::move(read);
    e.field = field ? field : control;
    m_entries.insert(control, e);
}

void EditGate::settle(int group)
{
    for (Entry &e : m_entries) {
        if (e.group != group)
            continue;
        e.settled = e.read();
        e.hasSettled = true;
    }
}

bool EditGate::isEdit(const QObject *control, const QVariant &value)
{
    const auto it = m_entries.find(control);
    if (it == m_entries.end())
        return true;
    if (it->hasSettled && it->settled == value)
        return false;
    const QObject *field = it->field;
    for (Entry &e : m_entries) {
        if (e.field == field) {
            e.settled = value;
            e.hasSettled = true;
        }
    }
    return true;
}
