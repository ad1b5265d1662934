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
        if (e.group != group || !e.read)
            continue;
        e.settled = e.read();
        e.hasSettled = true;
    }
}

void EditGate::settleField(const QObject *field, const QVariant &value)
{
    for (Entry &e : m_entries) {
        if (e.field == field) {
            e.settled = value;
            e.hasSettled = true;
        }
    }
}

void EditGate::settleOn(const QObject *control, const QVariant &value)
{
    const auto it = m_entries.constFind(control);
    if (it != m_entries.constEnd())
        settleField(it->field, value);
}

bool EditGate::isEdit(const QObject *control, const QVariant &value)
{
    const auto it = m_entries.constFind(control);
    if (it == m_entries.constEnd())
        return true;
    if (it->hasSettled && it->settled == value)
        return false;
    settleField(it->field, value);
    return true;
}
