#include "ui/QtTranslations.h"

#include "stores/L10nSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace {

// Qt 6 moved the file dialog's names of kinds ("Folder", "Drive", "Unknown") into a context
// of their own, which its Chinese catalogue does not have yet: they are answered from the
// file dialog's context of the same catalogue, where they still are.
class MovedFileTexts final : public QTranslator
{
public:
    explicit MovedFileTexts(const QTranslator& catalogue) : m_catalogue(catalogue) {}

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        QString found = m_catalogue.translate("QFileDialog", source, disambiguation, n);
        if (found.isEmpty() && disambiguation)
            found = m_catalogue.translate("QFileDialog", source, nullptr, n);
        return found;
    }

    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_catalogue;
};

} // namespace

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
    // What Qt words through the locale (a file's kind in the file dialog, its dates) speaks
    // the interface language too; the region stays the system's.
    const QLocale::Territory region = QLocale::system().territory();
    QLocale::setDefault(language == ResolvedLanguage::zhHans
                            ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, region)
                            : QLocale(QLocale::English, region));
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
        if (name == QLatin1String("qtbase")) {
            auto moved = std::make_unique<MovedFileTexts>(*m_installed.back());
            QCoreApplication::installTranslator(moved.get());
            m_installed.push_back(std::move(moved));
        }
    }
    return all;
}

void QtTranslations::removeAll()
{
    for (const auto& translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
}
