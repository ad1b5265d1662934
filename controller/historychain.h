#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

#include <cstdint>

// Pure pieces of the history retrieval: the unit's day list and day keys,
// the first-generation sample-file name and the export file name.
class HistoryChain
{
public:
    // Size of one day-list entry and of the first-generation sample-file name.
    static constexpr unsigned DayKeySize = 4;
    static constexpr int SampleFileNameSize = 18;

    // The date a day key (a BcdDate read as a little-endian word) stands for;
    // invalid when the digits form no date.
    static QDate dateOfKey(uint32_t key);

    // The day keys of a day-list reply, in reply order. False (and no keys)
    // for a payload that is not a whole number of entries.
    static bool parseDayList(const uint8_t *data, unsigned size, QVector<uint32_t> *keys);

    // Text of a day in the day selector.
    static QString dayText(const QDate &date);

    // "Samples_ddMMyy.spl"; empty when the date gives no 18-character name.
    static QByteArray sampleFileName(const QDate &date);

    // Proposed name of the CSV export: "Orvik-[<serial>-ddMMyy]".
    static QString exportFileName(const QString &serialNumber, const QDate &date);
};
