/*
 * Draws the header texts and the empty grid's message straight from the struct's fields, keeping
 * nothing between calls.
 */
#include "ui/SignedInChrome.h"

#include "core/Translations.h"
#include "ui/Theme.h"

juce::String SignedInChrome::offlineText()
{
    return "Hors ligne · catalogue en cache"_u;
}

void SignedInChrome::paint (juce::Graphics& g, int w) const
{
    g.setColour (Theme::text);
    g.setFont (Theme::font (15.0f, true));
    g.drawText (title, 224, 12, 300, 30, juce::Justification::centredLeft, true);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));

    // A notice shows at the right end of the header, pushing the offline line left.
    auto statusRight = w - 40;
    if (status.isNotEmpty())
    {
        g.setColour (Theme::text);
        g.drawText (status, statusRight - 300, 12, 300, 30, juce::Justification::centredRight, true);
        // Measured in the font set above. With w at 1000 and a notice 120 wide, the right edge
        // moves from 960 to 824; without a notice the offline line ends at 960.
        statusRight -= g.getCurrentFont().getStringWidth (status) + 16;
        g.setColour (Theme::dim);
    }

    if (offline)
        g.drawText (offlineText(), statusRight - 300, 12, 300, 30, juce::Justification::centredRight, true);

    if (emptyGridText.isNotEmpty())
        g.drawText (emptyGridText, gridArea, juce::Justification::centred, true);
}
