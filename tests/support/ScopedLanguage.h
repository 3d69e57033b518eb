#pragma once

#include "core/Translations.h"

/** The mappings of one interface language for the length of a scope, then none (French). */
struct ScopedLanguage
{
    explicit ScopedLanguage (const char* code)
    {
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor (code), false));
    }

    ~ScopedLanguage() { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    ScopedLanguage (const ScopedLanguage&) = delete;
    ScopedLanguage& operator= (const ScopedLanguage&) = delete;
};
