#include "ui/QtTranslations.h"

#include "stores/L10nSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

QtTranslations::QtTranslations(QObject* parent)
    : QObject(parent)
{
    L10nSettings& setting = L10nSettings::shared();
    connect(&setting, &L10nSettings::languageDidChange, this, [this] { apply(L10nSettings::shared().resolved()); });
    apply(setting.resolved());
}

QtTranslations::~QtTranslations()
{
    removeAll();
}

QStringList QtTranslations::catalogues()
{
    return {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")};
}

bool QtTranslations::apply(ResolvedLanguage language)
{
    removeAll();
    if (language != ResolvedLanguage::zhHans)
        return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    bool all = true;
    for (const QString& name : catalogues()) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(chinese, name, QStringLiteral("_"), folder)) {
            all = false;
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        m_installed.push_back(std::move(translator));
    }
    return all;
}

void QtTranslations::removeAll()
{
    for (const auto& translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
}
