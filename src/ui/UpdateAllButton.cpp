#include "ui/UpdateAllButton.h"

#include "core/Translations.h"
#include "ui/ButtonTags.h"
#include "ui/Theme.h"

UpdateAllButton::UpdateAllButton()
{
    setComponentID ("updateAllButton");
    setMouseClickGrabsKeyboardFocus (false);
    getProperties().set (ButtonTags::primary, true);
}

UpdateAllButton::~UpdateAllButton() = default;

juce::String UpdateAllButton::labelFor (int count, Progress progress)
{
    // The table translates whole texts; the numbers go in after.
    if (progress.isRunning())
        return "Mise à jour k/N…"_u.replace ("k/N", juce::String (progress.done) + "/" + juce::String (progress.total));

    // A translation must keep "(N)" for the number to appear; a count of 3 gives "(3)".
    return "Tout mettre à jour (N)"_u.replace ("(N)", "(" + juce::String (count) + ")");
}

bool UpdateAllButton::update (int count, Progress progress)
{
    setButtonText (labelFor (count, progress)); // repaints only when the text changed
    setEnabled (! progress.isRunning());
    return count > 0 || progress.isRunning();
}

int UpdateAllButton::idealWidth() const
{
    return widthFor (getButtonText());
}

int UpdateAllButton::widthFor (const juce::String& label)
{
    return Theme::font (10.0f, true).getStringWidth (label) + 32;
}

int UpdateAllButton::widestWidth()
{
    // Counts of three digits, a run's total of up to four; 8 and 9 are the widest digits.
    auto widest = 0;
    for (const auto n : { 888, 999 })
        widest = juce::jmax (widest, widthFor (labelFor (n, {})), widthFor (labelFor (0, { n, n + 1 })));
    return widest;
}
