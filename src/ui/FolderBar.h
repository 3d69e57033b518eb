#pragma once

#include "hub/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The row under the grid that names the install folders present on disk for what the grid
    shows, "Installé dans" and one button per folder, which opens it. Each button's tooltip is its folder's path.

    The tooltips show over the bar's owner, since the bar is too low to hold them; their
    window, which looks at the pointer eight times a second, exists only while the pointer
    is on a folder button.
*/
class FolderBar : public juce::Component
{
public:
    explicit FolderBar (Controller& controllerToUse);
    ~FolderBar() override;

    /** Called with the path of the folder whose button the user pressed. */
    std::function<void (const juce::String& path)> onFolderChosen;

    /** Names the folders of this row (the products' for Installs::FolderRow::products), and
        replaces the buttons when that set changed. */
    void refresh (Installs::FolderRow row, const juce::StringArray& productIds = {});

    /** Drops every button, so that the next refresh builds them again. */
    void clear();

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

    /** The pointer on a folder button brings the tooltip window, leaving it takes it away. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    static constexpr int labelWidth = 90; // "Installé dans", left of the first button

    Controller& controller;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::String folderKey;
    std::unique_ptr<juce::TooltipWindow> tips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderBar)
};
