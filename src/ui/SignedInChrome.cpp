#include "ui/SignedInChrome.h"

#include "core/Translations.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

juce::String SignedInChrome::offlineText()
{
    return "Hors ligne · catalogue en cache"_u;
}

juce::Font SignedInChrome::noticeFont()
{
    return Theme::font (10.0f, false);
}

void SignedInChrome::paint (juce::Graphics& g) const
{
    g.setColour (Theme::text);
    g.setFont (title.font);
    g.drawText (title.text, titleArea, juce::Justification::centredLeft, false);

    if (notice.isNotEmpty())
    {
        g.setFont (noticeFont());
        WrappedText::draw (g, notice, noticeArea, juce::Justification::centredLeft, 2);
    }

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));

    if (offline)
        WrappedText::draw (g, offlineText(), offlineArea, juce::Justification::centredRight, TitleRow::offlineLines);

    if (emptyGridText.isNotEmpty())
        g.drawText (emptyGridText, gridArea, juce::Justification::centred, true);
}
