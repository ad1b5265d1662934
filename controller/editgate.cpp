/*
 * Keeps, for each followed control, the value it was last settled on, whether its field is being
 * edited, and whether an edit ended without a report. Controls sharing a field change together:
 * beginning, ending or settling one touches every entry with the same field pointer. isEdit judges
 * a report by this state. The window must therefore call beginEdit while the user edits and settle
 * after each refresh for reports to be told apart.
 */
#include "controller/editgate.h"

void EditGate::track(const QObject *control, int group, Reader read, const QObject *field)
{
    Entry e;
    e.group = group;
    e.read = std::move(read);
    // Without a field, the control is its own field.
    e.field = field ? field : control;
    // Tracking the same control again replaces its entry.
    m_entries.insert(control, e);
}

void EditGate::settle(int group)
{
    for (Entry &e : m_entries) {
        if (e.group != group || !e.read)
            continue;
        // An entry being edited loses its settled value, so its next report counts as an edit.
        if (e.editing) {
            e.hasSettled = false;
            continue;
        }
        // The record is shown again, so an earlier ended edit no longer suppresses reports.
        e.settled = e.read();
        e.hasSettled = true;
        e.ended = false;
    }
}

void EditGate::settleField(const QObject *field, const QVariant &value)
{
    for (Entry &e : m_entries) {
        if (e.field == field) {
            e.settled = value;
            e.hasSettled = true;
            e.ended = false;
        }
    }
}

void EditGate::settleOn(const QObject *control, const QVariant &value)
{
    const auto it = m_entries.constFind(control);
    if (it == m_entries.constEnd())
        return;
    // During an edit, the whole field drops its settled value instead of taking the record's, so
    // the user's pending value stays an edit.
    if (it->editing) {
        for (Entry &e : m_entries) {
            if (e.field == it->field)
                e.hasSettled = false;
        }
        return;
    }
    settleField(it->field, value);
}

bool EditGate::isEdit(const QObject *control, const QVariant &value)
{
    const auto it = m_entries.constFind(control);
    if (it == m_entries.constEnd())
        return true;
    const QObject *field = it->field;
    // The report ends the edit on every control of the field before the value is judged.
    setEditing(field, false);
    // Example: settled on 5, a report of 5 is no edit. A report of 7 is an edit and settles the
    // field on 7, so a repeated 7 on the next focus loss is no edit.
    if (it->ended || (it->hasSettled && it->settled == value))
        return false;
    settleField(field, value);
    return true;
}

void EditGate::setEditing(const QObject *field, bool editing)
{
    for (Entry &e : m_entries) {
        if (e.field == field)
            e.editing = editing;
    }
}

void EditGate::beginEdit(const QObject *control)
{
    const auto it = m_entries.constFind(control);
    if (it == m_entries.constEnd())
        return;
    const QObject *field = it->field;
    for (Entry &e : m_entries) {
        if (e.field == field) {
            e.editing = true;
            e.ended = false;
        }
    }
}

bool EditGate::isEditing(const QObject *control) const
{
    const auto it = m_entries.constFind(control);
    return it != m_entries.constEnd() && it->editing;
}

void EditGate::endEntry(Entry &e)
{
    e.editing = false;
    e.ended = true;
    e.hasSettled = false;
}

bool EditGate::endEdit(const QObject *control)
{
    const auto it = m_entries.constFind(control);
    // Ending a field that is not being edited changes nothing and returns false.
    if (it == m_entries.constEnd() || !it->editing)
        return false;
    const QObject *field = it->field;
    for (Entry &e : m_entries) {
        if (e.field == field)
            endEntry(e);
    }
    return true;
}

bool EditGate::endEdits(int group)
{
    bool any = false;
    for (Entry &e : m_entries) {
        if (e.group == group && e.editing) {
            endEntry(e);
            any = true;
        }
    }
    return any;
}

bool EditGate::endAllEdits()
{
    bool any = false;
    for (Entry &e : m_entries) {
        if (e.editing) {
            endEntry(e);
            any = true;
        }
    }
    return any;
}
