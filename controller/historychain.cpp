/*
 * Static helpers: they decode the unit's day list into 32-bit keys, turn a key's packed decimal
 * digits into a QDate, and build the day-selector text and the sample and export file names from a
 * date.
 */
#include "controller/historychain.h"

#include <cstring>

QDate HistoryChain::dateOfKey(uint32_t key)
{
    // Each digit takes a nibble, with two bits for the day tens, one bit for the month tens and
    // two year digits counted from 2000. QDate rejects digit combinations that form no date, such
    // as month 0.
    const int day = int(key & 0x0f) + 10 * int((key >> 4) & 0x03);
    const int month = int((key >> 8) & 0x0f) + 10 * int((key >> 12) & 0x01);
    const int year = 2000 + int((key >> 16) & 0x0f) + 10 * int((key >> 20) & 0x0f);
    return QDate(year, month, day);
}

bool HistoryChain::parseDayList(const uint8_t *data, unsigned size, QVector<uint32_t> *keys)
{
    keys->clear();
    if (size % DayKeySize != 0 || (size > 0 && !data))
        return false;
    const unsigned n = size / DayKeySize;
    keys->reserve(int(n));
    for (unsigned i = 0; i < n; ++i) {
        const uint8_t *p = data + i * DayKeySize;
        // Little-endian: the entry's first byte is the key's lowest byte.
        keys->append(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    return true;
}

QString HistoryChain::dayText(const QDate &date)
{
    return date.toString(QStringLiteral("dd MMMM, yyyy"));
}

QByteArray HistoryChain::sampleFileName(const QDate &date)
{
    const QByteArray name = "Samples_" + date.toString(QStringLiteral("ddMMyy")).toLatin1() + ".spl";
    // "Samples_" (8) plus six digits plus ".spl" (4) make 18. An invalid date formats as empty, so
    // the name falls short and the result is empty.
    return name.size() == SampleFileNameSize ? name : QByteArray();
}

QString HistoryChain::exportFileName(const QString &serialNumber, const QDate &date)
{
    return QStringLiteral("Orvik-[") + serialNumber + QLatin1Char('-') + date.toString(QStringLiteral("ddMMyy"))
           + QLatin1Char(']');
}
