/*
 * Resolves the chosen or stored interface language to Chinese or English and carries the result to
 * the translation store and to the Word add-in's lang.txt. Construction does this quietly: no
 * signal, no write to the user defaults, and an add-in write only when one is still due. A later
 * change is stored first, then applied, then announced, so listeners to the last signal find the
 * new translations in force. The add-in step keeps its own memory in the add-in state file, which
 * decides whether an unforced call writes at all.
 */
#include "stores/L10nSettings.h"

#include "core/Log.h"
#include "core/RawValues.h"
#include "core/SafeFile.h"
#include "core/UserDefaults.h"
#include "word/AddinState.h"

#include <QDir>
#include <QLocale>

namespace {

const QString kAppLanguage = QStringLiteral("AppLanguage");

} // namespace

namespace AppLanguages {

QList<AppLanguage> allCases()
{
    return {AppLanguage::system, AppLanguage::zhHans, AppLanguage::en};
}

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::zhHans: return QStringLiteral("zh-Hans");
    case AppLanguage::en: return QStringLiteral("en");
    }
    return QStringLiteral("system");
}

std::optional<AppLanguage> fromRawValue(const QString& raw)
{
    return caseWithRawValue(allCases(), rawValue, raw);
}

std::optional<AppLanguage> fromCode(const QString& code)
{
    if (const auto exact = fromRawValue(code))
        return exact;
    // Splitting always gives at least one part, so first() is valid even for empty input. " zh_CN
    // " becomes "zh" and "cn".
    const QStringList parts = code.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    const QString language = parts.first();
    if (language == QLatin1String("system"))
        return parts.size() == 1 ? std::optional(AppLanguage::system) : std::nullopt;
    if (language == QLatin1String("en"))
        return AppLanguage::en;
    if (language != QLatin1String("zh"))
        return std::nullopt;
    // The script, else the region, says which Chinese is meant; none means Simplified.
    static const QStringList traditional = {QStringLiteral("hant"), QStringLiteral("tw"), QStringLiteral("hk"),
                                            QStringLiteral("mo")};
    // The first part that decides wins: "zh-Hans-TW" is Simplified because "hans" comes before
    // "tw", while "zh-TW" is refused. "zh-CN" matches neither test and falls through to
    // Simplified.
    for (const QString& part : parts.mid(1)) {
        if (part == QLatin1String("hans"))
            return AppLanguage::zhHans;
        if (traditional.contains(part))
            return std::nullopt;
    }
    return AppLanguage::zhHans;
}

QString acceptedCodes()
{
    return QStringLiteral("system, zh-Hans (zh), en");
}

QString displayName(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system: return L(QStringLiteral("跟随系统"));
    case AppLanguage::zhHans: return QStringLiteral("简体中文");
    case AppLanguage::en: return QStringLiteral("English");
    }
    return {};
}

} // namespace AppLanguages

QString ResolvedLanguages::rawValue(ResolvedLanguage language)
{
    return language == ResolvedLanguage::zhHans ? QStringLiteral("zhHans") : QStringLiteral("en");
}

L10nSettings& L10nSettings::shared()
{
    static L10nSettings settings(UserDefaults::standard());
    return settings;
}

// Keeps a reference to `defaults`, which must therefore outlive this object.
L10nSettings::L10nSettings(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    // The stored choice, applied without writing anything back and without an announcement.
    m_selection = storedSelection(defaults);
    const ResolvedLanguage language = resolve(m_selection);
    L10nStore::shared().set(language);
    syncAddinLanguage(language, false);
}

void L10nSettings::setSelection(AppLanguage choice)
{
    if (choice == m_selection)
        return;
    // The member changes before any signal, so a handler reading selection() gets the new choice.
    // The translation store still holds the old language during selectionChanged(); text should be
    // refreshed on languageDidChange().
    m_selection = choice;
    m_defaults.setString(kAppLanguage, AppLanguages::rawValue(choice));
    emit selectionChanged();
    applyAndNotify();
}

// Runs in full even when the resolved language stays the same, for example from system to en on an
// English desktop: the revision still rises and both signals go out.
void L10nSettings::applyAndNotify()
{
    const ResolvedLanguage language = resolve(m_selection);
    L10nStore::shared().set(language);
    syncAddinLanguage(language, true);
    ++m_revision;
    emit revisionChanged();
    emit languageDidChange();
}

void L10nSettings::overrideForLaunch(AppLanguage choice)
{
    setSelection(choice);
    // Must follow setSelection(), which writes the key; removed earlier, the choice would be
    // stored again. The next start then finds no key and uses system.
    m_defaults.remove(kAppLanguage);
}

ResolvedLanguage L10nSettings::resolve(AppLanguage choice)
{
    // An explicit choice never looks at the list, so the system is not asked for its languages.
    if (choice != AppLanguage::system)
        return resolve(choice, {});
    return resolve(choice, preferredLanguages());
}

ResolvedLanguage L10nSettings::resolve(AppLanguage choice, const QStringList& preferred)
{
    switch (choice) {
    case AppLanguage::zhHans: return ResolvedLanguage::zhHans;
    case AppLanguage::en: return ResolvedLanguage::en;
    case AppLanguage::system: break;
    }
    // Only the first language counts: "fr-FR" followed by "zh-CN" gives English. Any Chinese
    // matches here, "zh-TW" included, though fromCode() refuses that code.
    const QString first = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
    return first.startsWith(QLatin1String("zh")) ? ResolvedLanguage::zhHans : ResolvedLanguage::en;
}

// A stored text that is not exactly one of the raw values counts as system, just like a missing
// one.
AppLanguage L10nSettings::storedSelection(const UserDefaults& defaults)
{
    return AppLanguages::fromRawValue(defaults.string(kAppLanguage).value_or(QString())).value_or(AppLanguage::system);
}

QStringList L10nSettings::preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

void L10nSettings::pushLanguageToAddin()
{
    syncAddinLanguage(resolve(shared().selection()), true);
}

void L10nSettings::syncAddinLanguage(ResolvedLanguage language, bool force)
{
    namespace State = WordBridge::AddinState;
    if (!State::installed())
        return;
    const QString code = language == ResolvedLanguage::en ? QStringLiteral("en") : QStringLiteral("zh");
    // A recorded refusal holds back unforced calls even when the language differs; a forced call
    // tries regardless.
    if (!force && (State::syncedLanguage() == code || State::accessDenied()))
        return;

    const QString dir = WordBridge::ribbonInboxDirectory();
    QString failure;
    if (!QDir().mkpath(dir)) {
        failure = QStringLiteral("cannot create ") + dir;
    } else {
        if (const auto written = SafeFile::write(dir + QStringLiteral("/lang.txt"), (code + QLatin1Char('\n')).toUtf8()); !written)
            failure = written.error;
    }
    if (failure.isEmpty()) {
        // Recorded only once the file is written, so the state never claims a language that did
        // not reach the add-in. Clearing the refusal lets later unforced calls write again.
        State::setSyncedLanguage(code);
        State::setAccessDenied(false);
        return;
    }
    // The synced language is left as it was, since lang.txt was not replaced.
    State::setAccessDenied(true);
    WordBridge::log(QStringLiteral("加载项语言未写入（Word 容器未授权）：") + failure);
}
