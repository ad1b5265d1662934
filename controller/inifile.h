#pragma once

#include <QLocale>
#include <QString>
#include <QVector>

// One entry of the INI file's network list.
struct KnownUnit
{
    QString name;
    QString ip;
    bool operator==(const KnownUnit &o) const { return name == o.name && ip == o.ip; }
};

// One entry of the offered languages.
struct LanguageEntry
{
    const char *itemText; // shown as it is, not translated
    const char *catalogue;
    QLocale::Language language;
    QLocale::Country country;
};

// The local configuration file "Orvik_configurator.ini": the chosen language
// (written at exit) and the list of known network units (read only).
class IniFile
{
public:
    static constexpr int LanguageCount = 11;
    static const LanguageEntry &language(int index); // index 0..10
    // Locale of a language index; any index other than 0..9 gives Danish.
    static QLocale localeFor(int index);

    static QString fileName() { return QStringLiteral("Orvik_configurator.ini"); }

    explicit IniFile(const QString &path) : m_path(path) {}
    QString path() const { return m_path; }

    // Reads the file; a missing file reads as language 0 and no units. Logs
    // the lines of the network list.
    void read();
    int storedLanguage() const { return m_language; }
    const QVector<KnownUnit> &knownUnits() const { return m_units; }

    // Writes `language`, leaving every other key as it was. False (and
    // `error` set) when the file could not be written.
    bool writeLanguage(int language, QString *error = nullptr) const;

private:
    QString m_path;
    int m_language = 0;
    QVector<KnownUnit> m_units;
};
