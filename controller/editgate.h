#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>

// Tells a user's edit apart from a control reporting what the window put
// into it. The value controls report on every focus loss and mouse release,
// edited or not; a report counts as an edit only when the value differs from
// the one the control was last left with, by a refresh from a record or by
// the user's previous edit. A shown value that is not the record's (clamped
// to the control's range) is thus written only when the user changes it.
class EditGate
{
public:
    using Reader = std::function<QVariant()>;

    // Follows a control of a group of controls refreshed together. Controls
    // that edit the same field (a spin box and its slider) share `field`;
    // an edit through one of them leaves the others settled on its value.
    // A control followed without `read` is settled only through settleOn.
    void track(const QObject *control, int group, Reader read, const QObject *field = nullptr);

    // What the group's controls show now is no user's edit. A field being
    // edited keeps what the user entered: its next report is an edit.
    void settle(int group);

    // The control (and its field) now stands for `value`, the record's: a
    // report of it is no user's edit, whatever the control happens to show.
    // A field being edited is not settled (as above).
    void settleOn(const QObject *control, const QVariant &value);

    // A report of `value` by `control`: true when it is a user's edit, which
    // becomes the value the control (and its field) is left with. Reports of
    // controls not followed (and direct calls) count as edits. The report
    // ends the edit of the field.
    bool isEdit(const QObject *control, const QVariant &value);

    // The user has changed the control (typed, stepped, pressed or dragged)
    // and not yet left it: a refresh leaves the field's controls as they are.
    void beginEdit(const QObject *control);
    bool isEditing(const QObject *control) const;
    bool isTracked(const QObject *control) const { return m_entries.contains(control); }

    // Ends an edit without a report: the control was disabled or hidden, or
    // its text was refused and put back. Until the group is settled again
    // (a refresh shows the record), a report of the field is no edit.
    // True when the field was being edited.
    bool endEdit(const QObject *control);
    // The same for the edits of a group (its controls now show another
    // record or time slot, or the record was reset), or of every group (a
    // connection change). True when one was being edited.
    bool endEdits(int group);
    bool endAllEdits();

private:
    struct Entry
    {
        int group;
        Reader read;
        const QObject *field;
        QVariant settled;
        bool hasSettled = false;
        bool editing = false; // set on every control of the field
        bool ended = false;   // edit ended without a report, record not yet shown
    };
    void settleField(const QObject *field, const QVariant &value);
    static void endEntry(Entry &e);
    void setEditing(const QObject *field, bool editing);

    QHash<const QObject *, Entry> m_entries;
};

// Sets a flag for the lifetime of the guard (nested guards keep it set).
class RefreshGuard
{
public:
    explicit RefreshGuard(bool &flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~RefreshGuard() { m_flag = m_old; }
    RefreshGuard(const RefreshGuard &) = delete;
    RefreshGuard &operator=(const RefreshGuard &) = delete;

private:
    bool &m_flag;
    bool m_old;
};
