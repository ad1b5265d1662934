#pragma once

#include "controller/unitrecords.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The rules a parameter record keeps between its fields, as its controls
// keep them: each display's and the VU bar's green/yellow threshold below
// its yellow/red one, and each weekday's three time-slot starts in order, a
// minute apart. A user's edit never makes the record break a rule that the
// unit's record keeps; a rule the unit's own record breaks is the unit's.

// One field that takes part in a rule.
struct RuleField
{
    enum Kind { GreenYellow, YellowRed, SlotStart };
    Kind kind = GreenYellow;
    int index = 0; // display 0..2 or 3 for the VU bar; weekday 0..6 (Monday first)
    int slot = 0;  // time slot 0..2 (SlotStart)

    // "display 1 green/yellow threshold", "VU yellow/red threshold",
    // "Monday time slot 2 start".
    QString name() const;
};

// An edited field that gave way to the unit's value: it crossed `other`.
// Values in dB, or in seconds of the day for a slot start.
struct GaveWay
{
    RuleField field;
    int edited = 0;
    int unitValue = 0;
    RuleField other;
    int otherValue = 0;

    // "edit of display 1 green/yellow threshold (100) gave way to the
    // unit's 85: it crossed display 1 yellow/red threshold 95".
    QString logLine() const;
};

// A field's value as the log writes it: "95" or "18:00:00".
QString RuleValueText(const RuleField &field, int value);

// The rules `p` breaks, one line each; empty when it keeps them all.
QStringList RecordRuleBreaks(const typeParamData &p);

// Where `record` breaks a rule that `unit` keeps, each of the rule's fields
// that differs from `unit`'s (a user's edit) takes `unit`'s value, until no
// such rule is left. One entry for each field that gave way.
QVector<GaveWay> GiveWayToUnit(typeParamData &record, const typeParamData &unit);

// Records without such rules.
inline QVector<GaveWay> GiveWayToUnit(typeInfoData &, const typeInfoData &) { return {}; }
inline QVector<GaveWay> GiveWayToUnit(typeNetconfData &, const typeNetconfData &) { return {}; }
