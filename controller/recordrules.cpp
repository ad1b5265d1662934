#include "controller/recordrules.h"

#include <QVector>

#include <cstddef>
#include <cstring>

namespace {

// One field of an ordered pair: a threshold byte or a BcdTime start.
struct RuleField
{
    int offset;
    bool time; // BcdTime (compared as the time of day, in seconds)
    QString name;
};

// `lower` at least `gap` below `upper`.
struct OrderRule
{
    RuleField lower;
    RuleField upper;
    int gap;
};

int secondsOfDay(uint32_t w)
{
    const int hour = int((w >> 20) & 0x3) * 10 + int((w >> 16) & 0xF);
    const int minute = int((w >> 12) & 0x7) * 10 + int((w >> 8) & 0xF);
    const int second = int((w >> 4) & 0x7) * 10 + int(w & 0xF);
    return hour * 3600 + minute * 60 + second;
}

int valueOf(const typeParamData &p, const RuleField &f)
{
    const uint8_t *bytes = RecordBytes(p) + f.offset;
    if (!f.time)
        return *bytes;
    uint32_t w;
    std::memcpy(&w, bytes, sizeof w);
    return secondsOfDay(w);
}

QString textOf(const typeParamData &p, const RuleField &f)
{
    const int v = valueOf(p, f);
    if (!f.time)
        return QString::number(v);
    return QString::asprintf("%02d:%02d:%02d", v / 3600, (v / 60) % 60, v % 60);
}

int sizeOf(const RuleField &f) { return f.time ? 4 : 1; }

const QVector<OrderRule> &orderRules()
{
    static const QVector<OrderRule> rules = [] {
        QVector<OrderRule> r;
        for (int d = 0; d < DisplayCount; ++d) {
            const int at = int(offsetof(typeParamData, displays)) + d * int(sizeof(typeDisplaySettings));
            const QString display = QStringLiteral("display %1 ").arg(d + 1);
            r.append({{at + int(offsetof(typeDisplaySettings, thresholdGrYe)), false,
                       display + QStringLiteral("green/yellow threshold")},
                      {at + int(offsetof(typeDisplaySettings, thresholdYeRd)), false,
                       display + QStringLiteral("yellow/red threshold")},
                      1});
        }
        r.append({{int(offsetof(typeParamData, vuThresholdGrYe)), false, QStringLiteral("VU green/yellow threshold")},
                  {int(offsetof(typeParamData, vuThresholdYeRd)), false, QStringLiteral("VU yellow/red threshold")},
                  1});
        static const char *const Days[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
        for (int d = 0; d < 7; ++d) {
            auto start = [d](int slot) {
                return RuleField{int(offsetof(typeParamData, slotTime)) + (d * SlotsPerRow + slot) * 4, true,
                                 QStringLiteral("%1 time slot %2 start").arg(QLatin1String(Days[d])).arg(slot + 1)};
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
    return valueOf(p, r.lower) + r.gap <= valueOf(p, r.upper);
}

} // namespace

QStringList RecordRuleBreaks(const typeParamData &p)
{
    QStringList out;
    for (const OrderRule &r : orderRules()) {
        if (!kept(p, r))
            out << QStringLiteral("%1 %2 not below %3 %4")
                       .arg(r.lower.name, textOf(p, r.lower), r.upper.name, textOf(p, r.upper));
    }
    return out;
}

QStringList GiveWayToUnit(typeParamData &record, const typeParamData &unit)
{
    QStringList out;
    uint8_t *mine = RecordBytes(record);
    const uint8_t *theirs = RecordBytes(unit);
    // Each pass gives at least one field back, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        for (const OrderRule &r : orderRules()) {
            if (kept(record, r))
                continue;
            for (const RuleField *f : {&r.lower, &r.upper}) {
                const RuleField &other = f == &r.lower ? r.upper : r.lower;
                if (std::memcmp(mine + f->offset, theirs + f->offset, size_t(sizeOf(*f))) == 0)
                    continue;
                const QString edited = textOf(record, *f);
                std::memcpy(mine + f->offset, theirs + f->offset, size_t(sizeOf(*f)));
                out << QStringLiteral("edit of %1 (%2) gave way to the unit's %3: it crossed %4 %5")
                           .arg(f->name, edited, textOf(record, *f), other.name, textOf(record, other));
                again = true;
                if (kept(record, r))
                    break;
            }
        }
    }
    return out;
}
