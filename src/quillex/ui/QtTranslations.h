#pragma once

#include "l10n/L10n.h"

#include <QObject>
#include <QTranslator>

#include <memory>
#include <vector>

// Qt's own texts (a text field's context menu, the standard dialog buttons, the file dialog,
// the web view's menu) in the interface language: Qt's Chinese catalogues while it is
// Chinese, Qt's English source texts otherwise. Follows the language setting while it lives.
class QtTranslations : public QObject
{
    Q_OBJECT

public:
    // Applies the language in force at once.
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    // Installs the catalogues of `language` in place of the ones installed; true when every
    // catalogue it needs was found (English needs none).
    bool apply(ResolvedLanguage language);

    // The catalogues' base names, in the order they are installed.
    static QStringList catalogues();

private:
    void removeAll();

    std::vector<std::unique_ptr<QTranslator>> m_installed;
};
