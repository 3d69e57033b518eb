/*
 * Turns the install folders the controller reports as present into a row of flat buttons. A
 * refresh joins the paths into one key and rebuilds the row only when it differs from the stored
 * one. A press hands the button's path to the owner's callback, and the buttons' mouse events,
 * heard by the bar, create and drop the tooltip window.
 */
#include "ui/FolderBar.h"

#include "ui/ButtonTags.h"
#include "ui/Theme.h"

FolderBar::FolderBar (Controller& controllerToUse)
    : controller (controllerToUse)
{
    // Only the buttons take clicks; the label is drawn on the window.
    setInterceptsMouseClicks (false, true);
}

FolderBar::~FolderBar() = default;

//==============================================================================
void FolderBar::refresh (Installs::FolderRow row, const juce::StringArray& productIds)
{
    const auto present = controller.presentInstallFolders (row, productIds);

    // Buttons recreated at every tick would drop a click whose press spans a tick, so they
    // are only replaced when the set of folders on disk changed.
    const auto key = present.joinIntoString ("\n");

    if (key == folderKey)
        return;

    folderKey = key;
    buttons.clear();

    for (const auto& path : present)
    {
        auto* b = buttons.add (new juce::TextButton (path));
        b->setTooltip (path);
        b->getProperties().set (ButtonTags::flat, true);
        b->getProperties().set (ButtonTags::size, 10);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->addMouseListener (this, false);
        b->onClick = [this, path] {
            if (onFolderChosen != nullptr)
                onFolderChosen (path);
        };
        addAndMakeVisible (b);
    }

    // The bar's own bounds have not changed, so nothing else would place the new buttons.
    resized();
    repaint();
}

void FolderBar::clear()
{
    if (! buttons.isEmpty())
    {
        buttons.clear();
        repaint();
    }

    // With the old key kept, a refresh finding the same folders would return early and leave the
    // bar empty.
    folderKey = {};
}

//==============================================================================
void FolderBar::resized()
{
    const auto font = Theme::font (10.0f, false);
    auto x = labelWidth;

    for (auto* b : buttons)
    {
        // A 60-pixel text at x = 90 gives a button 80 wide and puts the next at 178, an 8-pixel
        // gap.
        const auto tw = (int) font.getStringWidthFloat (b->getButtonText());
        b->setBounds (x, 0, tw + 20, getHeight());
        x += tw + 28;
    }
}

void FolderBar::paint (juce::Graphics& g)
{
    if (buttons.isEmpty())
        return;

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));
    g.drawText ("Installé dans"_u, 0, 0, labelWidth, getHeight(), juce::Justification::centredLeft, true);
}

void FolderBar::mouseEnter (const juce::MouseEvent& e)
{
    // The event component is the button under the pointer, even though the bar receives the call
    // as its listener.
    if (e.eventComponent != this && tips == nullptr)
        tips = std::make_unique<juce::TooltipWindow> (getParentComponent(), 700);
}

void FolderBar::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        tips = nullptr;
}
