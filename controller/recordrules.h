#pragma once

#include "controller/unitrecords.h"

#include <QStringList>

// The rules a parameter record keeps between its fields, as its controls
// keep them: each display's and the VU bar's green/yellow threshold below
// its yellow/red one, and each weekday's three time-slot starts in order, a
// minute apart. A record the window sends or shows keeps them wherever the
// user's edits take part.

// The rules `p` breaks, one line each; empty when it keeps them all.
QStringList RecordRuleBreaks(const typeParamData &p);

// Where a rule is broken and a field of it differs from `unit`'s (a user's
// edit), that field takes `unit`'s value, until no such field is left. One
// line for each field that gave way. A rule that `unit` itself breaks is
// left as it holds it.
QStringList GiveWayToUnit(typeParamData &record, const typeParamData &unit);

// Records without such rules.
inline QStringList GiveWayToUnit(typeInfoData &, const typeInfoData &) { return {}; }
inline QStringList GiveWayToUnit(typeNetconfData &, const typeNetconfData &) { return {}; }
