#include "ui/SearchField.h"

#include "core/Translations.h"
#include "ui/Theme.h"

SearchField::SearchField()
    : PlaceholderField ("search")
{
    setComponentID ("searchField");
    setFont (Theme::font (10.0f, false));
    setJustification (juce::Justification::centredLeft);
    // As in the account form: an indent, not a border, so typed text starts at the placeholder.
    setIndents (10, 0);
    setBorder ({ 0, 0, 0, 10 });
    setPlaceholder ("Rechercher"_u);
    setSelectAllWhenFocused (false);
    setEscapeAndReturnKeysConsumed (true);
}

SearchField::~SearchField() = default;

bool SearchField::isShortcut (const juce::KeyPress& key, bool inTextField)
{
    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0))
        return true;

    return key.getTextCharacter() == '/' && ! key.getModifiers().isCommandDown() && ! inTextField;
}

void SearchField::focusAndSelectAll()
{
    grabKeyboardFocus(); // nothing while the window is not on screen
    setHighlightedRegion ({ 0, getTotalNumChars() });
}

void SearchField::empty()
{
    setText ({}); // tells onTextChange, as typing does; clear() would not
}

bool SearchField::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        // A full field only empties; the next Escape leaves it, or the caret would keep every
        // later Escape (and "/") in a field with nothing left to clear.
        if (! isEmpty())
            empty();
        else if (onLeave != nullptr)
            onLeave();
        else
            return false;

        return true;
    }

    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0))
    {
        focusAndSelectAll();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}
