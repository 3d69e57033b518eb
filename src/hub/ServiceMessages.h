#pragma once

#include <juce_core/juce_core.h>

namespace vlm
{
/** The user's message for an error code of the service ("network", "bad_credentials", ...),
    in the interface language; unknown codes are named in a general message. */
juce::String messageForServiceError (const juce::String& code);

/** The platform key compared with the catalogue and named in download requests. */
juce::String platformKey();
} // namespace vlm
