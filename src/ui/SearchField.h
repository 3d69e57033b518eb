#pragma once

#include "ui/PlaceholderField.h"

//==============================================================================
/**
    The search field of the catalogue's title row, in the style of the account form's
    fields, with the placeholder "Rechercher". Escape empties it, and in an empty field
    leaves it (onLeave); Ctrl+F while it has the keyboard selects what it holds, ready to be
    typed over.
*/
class SearchField : public PlaceholderField
{
public:
    SearchField();
    ~SearchField() override;

    /** Called when Escape is pressed in the empty field: the owner moves the keyboard away. */
    std::function<void()> onLeave;

    /** Whether a key is a shortcut to the field: Ctrl+F anywhere, "/" when the keyboard is
        not in a text field. */
    static bool isShortcut (const juce::KeyPress& key, bool inTextField);

    /** Takes the keyboard and selects the text, as the shortcuts that reach it do. */
    void focusAndSelectAll();

    /** Removes the query, telling onTextChange. */
    void empty();

    bool keyPressed (const juce::KeyPress&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchField)
};
