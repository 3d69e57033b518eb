#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The keys of the style tags that components set in a button's properties and Look reads
    when it draws. A missing tag means its default.
*/
namespace ButtonTags
{
/** bool: a navigation link without background, dim at rest, bright and bold when lit. */
inline const juce::Identifier flat { "flat" };

/** bool: the near-white button with a dark label. */
inline const juce::Identifier primary { "primary" };

/** int: the label size of a flat button, 11 by default. */
inline const juce::Identifier size { "size" };

/** String: the name of a Look::drawIcon icon shown left of a flat button's label. */
inline const juce::Identifier icon { "icon" };

/** bool: a flat button's label aligned left instead of centred. */
inline const juce::Identifier left { "left" };

/** bool: a bar under a flat button while it is toggled on. */
inline const juce::Identifier underline { "underline" };

/** String: a short text in a pill right after a flat button's label. */
inline const juce::Identifier badge { "badge" };
} // namespace ButtonTags
