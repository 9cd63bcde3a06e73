#pragma once

#include "l10n/L10n.h"

// Puts a language in force for one test and restores Chinese afterwards: the translation
// store is process-wide.
class LanguageScope
{
public:
    explicit LanguageScope(ResolvedLanguage language) { L10nStore::shared().set(language); }
    ~LanguageScope() { L10nStore::shared().set(ResolvedLanguage::zhHans); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};
