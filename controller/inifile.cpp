/*
 * Holds the fixed table of offered languages, and reads and writes the local INI file through
 * QSettings in INI format. read fills the stored language index and the list of network units from
 * the file, and storedLanguage and knownUnits hand these out afterwards. writeLanguage stores one
 * key and leaves the rest. Every call opens its own QSettings on m_path, so nothing stays open
 * between calls and read can be repeated.
 */
#include "controller/inifile.h"

#include <QDebug>
#include <QSettings>

namespace {

// The array position is both the number stored under the language key and the item index of the
// language combo box, so inserting or reordering entries changes which language an existing file
// selects.
const LanguageEntry Languages[IniFile::LanguageCount] = {
    {"Englisch", ":/translations/Orvik_language_english_EN.qm", QLocale::English, QLocale::UnitedKingdom},
    {"Nederlands", ":/translations/Orvik_language_dutch_NL.qm", QLocale::Dutch, QLocale::Netherlands},
    {"Deutsch", ":/translations/Orvik_language_german_DE.qm", QLocale::German, QLocale::Germany},
    {"Fran\xc3\xa7" "ais", ":/translations/Orvik_language_french_FR.qm", QLocale::French, QLocale::France},
    {"Italiano", ":/translations/Orvik_language_italian_IT.qm", QLocale::Italian, QLocale::Italy},
    {"Espanol", ":/translations/Orvik_language_spanish_ES.qm", QLocale::Spanish, QLocale::Spain},
    {"Portugu\xc3\xaas", ":/translations/Orvik_language_portuguese_PT.qm", QLocale::Portuguese, QLocale::Portugal},
    {"Polski", ":/translations/Orvik_language_polish_PL.qm", QLocale::Polish, QLocale::Poland},
    {"Norsk", ":/translations/Orvik_language_norwegian_NO.qm", QLocale::NorwegianBokmal, QLocale::Norway},
    {"Svenska", ":/translations/Orvik_language_swedish_SE.qm", QLocale::Swedish, QLocale::Sweden},
    {"Dansk", ":/translations/Orvik_language_danish_DK.qm", QLocale::Danish, QLocale::Denmark},
};

} // namespace

const LanguageEntry &IniFile::language(int index)
{
    // No range check here: callers keep index within 0..LanguageCount-1.
    return Languages[index];
}

QLocale IniFile::localeFor(int index)
{
    // Out-of-range indices fall back to Danish/Denmark; index 10 gets the same locale from its own
    // entry.
    if (index < 0 || index > 9)
        return QLocale(QLocale::Danish, QLocale::Denmark);
    return QLocale(Languages[index].language, Languages[index].country);
}

void IniFile::read()
{
    QSettings settings(m_path, QSettings::IniFormat);
    // A file without the key reads as 0, the first table entry.
    m_language = settings.value(QStringLiteral("language"), 0).toInt();

    // Cleared first so a repeated read replaces the list instead of appending to it.
    m_units.clear();
    const int size = settings.beginReadArray(QStringLiteral("Network"));
    if (size <= 0) {
        qDebug() << "INI file: no list of device(s) in network found";
    } else {
        qDebug() << "INI file: " << size << " device(s) in networklist found";
        for (int i = 0; i < size; ++i) {
            settings.setArrayIndex(i);
            KnownUnit unit{settings.value(QStringLiteral("name")).toString(),
                           settings.value(QStringLiteral("ip")).toString()};
            qDebug() << "device " << i + 1 << ": name: " << unit.name << ", ip: " << unit.ip;
            m_units.append(unit);
        }
    }
    // Closes the group in both branches, matching the beginReadArray call.
    settings.endArray();
}

bool IniFile::writeLanguage(int language, QString *error) const
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("language"), language);
    // Flushed now so status() reports this write rather than a later automatic flush.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error) {
            *error = settings.status() == QSettings::AccessError ? QStringLiteral("access error")
                                                                 : QStringLiteral("format error");
        }
        return false;
    }
    return true;
}
