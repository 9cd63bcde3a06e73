#pragma once

#include "l10n/L10n.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class UserDefaults;

// The user's choice of interface language.
enum class AppLanguage { system, zhHans, en };

namespace AppLanguages {
QList<AppLanguage> allCases();                               // system, zhHans, en
QString rawValue(AppLanguage language);                      // "system", "zh-Hans", "en"
std::optional<AppLanguage> fromRawValue(const QString& raw); // exact match only
// A language as a person types it on the command line: a raw value, or a language code in
// any case with "-" or "_" ("zh", "zh_CN", "zh-Hans-CN", "en-GB"). Chinese other than
// Simplified ("zh-TW", "zh-Hant") has no interface and is not understood.
std::optional<AppLanguage> fromCode(const QString& code);
// The codes fromCode() is sure to take, for a message that refuses another:
// "system, zh-Hans (zh), en".
QString acceptedCodes();
// "跟随系统" through L(); "简体中文" and "English" as written.
QString displayName(AppLanguage language);
} // namespace AppLanguages

namespace ResolvedLanguages {
QString rawValue(ResolvedLanguage language); // "zhHans", "en"
} // namespace ResolvedLanguages

// The interface-language setting: persists the choice under the user-defaults key
// "AppLanguage", switches the translation store, tells the Word add-in and announces
// every applied change. Main thread only.
class L10nSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppLanguage selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    // The name of the change announcement (languageDidChange()).
    static constexpr const char* didChangeNotification = "Quillex.LanguageDidChange";

    // The process-wide setting over the standard user defaults, made on first use: it puts
    // the stored language in force and pushes it to the add-in unless already done.
    static L10nSettings& shared();
    // A setting over given user defaults (tests); it drives the shared translation store too.
    explicit L10nSettings(UserDefaults& defaults, QObject* parent = nullptr);

    AppLanguage selection() const { return m_selection; }
    // Stores the choice, applies it and announces it; the same choice again does nothing.
    void setSelection(AppLanguage choice);
    // Raised by one on every applied change.
    int revision() const { return m_revision; }
    ResolvedLanguage resolved() const { return resolve(m_selection); }

    // Sets the choice for this launch only: the stored choice is removed in every case.
    void overrideForLaunch(AppLanguage choice);

    // zhHans for zhHans, en for en; for system, zhHans when the first preferred language
    // begins with "zh" (an empty list counts as "en").
    static ResolvedLanguage resolve(AppLanguage choice);
    static ResolvedLanguage resolve(AppLanguage choice, const QStringList& preferredLanguages);
    // The user's languages, most preferred first.
    static QStringList preferredLanguages();
    // The choice stored in `defaults` (system when there is none), read without a setting
    // object, which would push it to the add-in: for tools and inspection launches.
    static AppLanguage storedSelection(const UserDefaults& defaults);

    // Writes the shared setting's language for the add-in, forced.
    static void pushLanguageToAddin();
    // Writes lang.txt ("zh" or "en") into the add-in exchange folder when the add-in is
    // installed; unless forced, skipped when already synced or refused before.
    static void syncAddinLanguage(ResolvedLanguage language, bool force);

signals:
    void selectionChanged();
    void revisionChanged();
    // Every applied change, after the store has switched (Quillex.LanguageDidChange).
    void languageDidChange();

private:
    void applyAndNotify();

    UserDefaults& m_defaults;
    AppLanguage m_selection = AppLanguage::system;
    int m_revision = 0;
};
