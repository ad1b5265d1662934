/*
 * Checks and repairs the ordering rules between fields of a parameter record, reading each field
 * straight from the record's bytes at an offset taken with offsetof. orderRules builds the rule
 * table once: for each display and for the VU bar the green/yellow threshold must be at least 1
 * below the yellow/red one, and on each of the seven days slot 0 must start at least 60 seconds
 * before slot 1, and slot 1 at least 60 seconds before slot 2. RecordRuleBreaks reports every
 * broken rule as text. GiveWayToUnit copies the unit's bytes back into edited fields until every
 * rule the unit keeps holds again.
 */
#include "controller/recordrules.h"

#include <QVector>

#include <cstddef>
#include <cstring>

namespace {

// One field of an ordered pair, where it lies in the record.
struct Field
{
    RuleField id;
    int offset;
    bool time() const { return id.kind == RuleField::SlotStart; } // BcdTime, compared as the time of day
};

// `lower` at least `gap` below `upper`.
struct OrderRule
{
    Field lower;
    Field upper;
    int gap;
};

int secondsOfDay(uint32_t w)
{
    // Each part is two digits with the tens above the units: 0x00183000 gives hour 1*10+8 = 18,
    // minute 3*10+0 = 30 and second 0, so 66600.
    const int hour = int((w >> 20) & 0x3) * 10 + int((w >> 16) & 0xF);
    const int minute = int((w >> 12) & 0x7) * 10 + int((w >> 8) & 0xF);
    const int second = int((w >> 4) & 0x7) * 10 + int(w & 0xF);
    return hour * 3600 + minute * 60 + second;
}

int valueOf(const typeParamData &p, const Field &f)
{
    // A threshold is one byte, read as unsigned. A slot start is a 4-byte word, copied with memcpy
    // so that its offset need not be aligned.
    const uint8_t *bytes = RecordBytes(p) + f.offset;
    if (!f.time())
        return *bytes;
    uint32_t w;
    std::memcpy(&w, bytes, sizeof w);
    return secondsOfDay(w);
}

int sizeOf(const Field &f) { return f.time() ? 4 : 1; }

const QVector<OrderRule> &orderRules()
{
    static const QVector<OrderRule> rules = [] {
        QVector<OrderRule> r;
        for (int d = 0; d < DisplayCount; ++d) {
            const int at = int(offsetof(typeParamData, displays)) + d * int(sizeof(typeDisplaySettings));
            r.append({{{RuleField::GreenYellow, d, 0}, at + int(offsetof(typeDisplaySettings, thresholdGrYe))},
                      {{RuleField::YellowRed, d, 0}, at + int(offsetof(typeDisplaySettings, thresholdYeRd))},
                      1});
        }
        // The VU rule uses DisplayCount as its index, which name() turns into "VU".
        r.append({{{RuleField::GreenYellow, DisplayCount, 0}, int(offsetof(typeParamData, vuThresholdGrYe))},
                  {{RuleField::YellowRed, DisplayCount, 0}, int(offsetof(typeParamData, vuThresholdYeRd))},
                  1});
        for (int d = 0; d < 7; ++d) {
            auto start = [d](int slot) {
                return Field{{RuleField::SlotStart, d, slot},
                             int(offsetof(typeParamData, slotTime)) + (d * SlotsPerRow + slot) * 4};
            };
            r.append({start(0), start(1), 60});
            r.append({start(1), start(2), 60});
        }
        return r;
    }();
    return rules;
}

bool kept(const typeParamData &p, const OrderRule &r)
{
    // With a gap of 1, thresholds 85 and 95 keep the rule (86 <= 95), while 100 and 95 break it.
    // Slot starts 18:00:00 and 18:00:30 break the 60-second gap, since 64860 > 64830.
    return valueOf(p, r.lower) + r.gap <= valueOf(p, r.upper);
}

} // namespace

QString RuleField::name() const
{
    static const char *const Days[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    switch (kind) {
    case GreenYellow:
    case YellowRed: {
        const QString what = kind == GreenYellow ? QStringLiteral("green/yellow threshold")
                                                 : QStringLiteral("yellow/red threshold");
        // An index at or past DisplayCount names the VU bar; displays are numbered from 1 in the
        // text.
        return index >= DisplayCount ? QStringLiteral("VU ") + what : QStringLiteral("display %1 ").arg(index + 1) + what;
    }
    case SlotStart:
        return QStringLiteral("%1 time slot %2 start").arg(QLatin1String(Days[qBound(0, index, 6)])).arg(slot + 1);
    }
    return QString();
}

QString RuleValueText(const RuleField &field, int value)
{
    if (field.kind != RuleField::SlotStart)
        return QString::number(value);
    return QString::asprintf("%02d:%02d:%02d", value / 3600, (value / 60) % 60, value % 60);
}

QString GaveWay::logLine() const
{
    return QStringLiteral("edit of %1 (%2) gave way to the unit's %3: it crossed %4 %5")
        .arg(field.name(), RuleValueText(field, edited), RuleValueText(field, unitValue), other.name(),
             RuleValueText(other, otherValue));
}

QStringList RecordRuleBreaks(const typeParamData &p)
{
    QStringList out;
    for (const OrderRule &r : orderRules()) {
        if (!kept(p, r))
            out << QStringLiteral("%1 %2 not below %3 %4")
                       .arg(r.lower.id.name(), RuleValueText(r.lower.id, valueOf(p, r.lower)), r.upper.id.name(),
                            RuleValueText(r.upper.id, valueOf(p, r.upper)));
    }
    return out;
}

QVector<GaveWay> GiveWayToUnit(typeParamData &record, const typeParamData &unit)
{
    QVector<GaveWay> out;
    uint8_t *mine = RecordBytes(record);
    const uint8_t *theirs = RecordBytes(unit);
    // Each pass gives at least one field back, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (const OrderRule &r : orderRules()) {
            // A rule that the unit's own record also breaks is left alone; only rules the unit
            // keeps are restored.
            if (kept(record, r) || !kept(unit, r))
                continue;
            // The lower field is tried first. A field whose bytes already equal the unit's holds
            // no edit and is not touched.
            for (const Field *f : {&r.lower, &r.upper}) {
                const Field &other = f == &r.lower ? r.upper : r.lower;
                if (std::memcmp(mine + f->offset, theirs + f->offset, size_t(sizeOf(*f))) == 0)
                    continue;
                const int edited = valueOf(record, *f);
                std::memcpy(mine + f->offset, theirs + f->offset, size_t(sizeOf(*f)));
                // edited is read before the copy, so the entry holds both the user's value and the
                // unit's, plus the other field as it now stands.
                out.append({f->id, edited, valueOf(record, *f), other.id, valueOf(record, other)});
                again = true;
                // Once the rule holds, the remaining field keeps its edit. Otherwise that field
                // also goes back if it differs. Restoring a slot-1 start can break the
                // neighbouring rule that shares it, which is why the outer pass repeats.
                if (kept(record, r))
                    break;
            }
        }
    }
    return out;
}
