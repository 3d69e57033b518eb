#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A one-line text field whose placeholder names it for as long as it is empty, also while
    it has the keyboard (a field focused at start would otherwise be an unlabelled box); the
    first character typed replaces it. The placeholder is drawn in Theme::faint.

    Its right-click menu offers the editor's own commands, named in the person's language.
*/
class PlaceholderField : public juce::TextEditor
{
public:
    explicit PlaceholderField (const juce::String& nameOfField = {});
    ~PlaceholderField() override;

    void setPlaceholder (const juce::String& text);

    /** True when the placeholder is drawn: the field is empty, focused or not. */
    bool showsPlaceholder() const;

    void paintOverChildren (juce::Graphics&) override;
    void addPopupMenuItems (juce::PopupMenu&, const juce::MouseEvent*) override;

private:
    /** A command of the editor's menu, named in the person's language; empty for others. */
    static juce::String labelFor (int command);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderField)
};
