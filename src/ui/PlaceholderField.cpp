#include "ui/PlaceholderField.h"

#include "core/Translations.h"
#include "ui/Theme.h"

PlaceholderField::PlaceholderField (const juce::String& nameOfField)
    : juce::TextEditor (nameOfField)
{
}

PlaceholderField::~PlaceholderField() = default;

void PlaceholderField::setPlaceholder (const juce::String& text)
{
    setTextToShowWhenEmpty (text, Theme::faint);
}

bool PlaceholderField::showsPlaceholder() const
{
    return getTextToShowWhenEmpty().isNotEmpty() && isEmpty();
}

void PlaceholderField::paintOverChildren (juce::Graphics& g)
{
    // The editor draws the placeholder only while it lacks the focus; this adds the focused
    // case, in the same place (at the indent, inside the border's width).
    juce::TextEditor::paintOverChildren (g);

    if (! hasKeyboardFocus (false) || ! showsPlaceholder())
        return;

    const juce::Rectangle<int> area (getLeftIndent(), getTopIndent(), getWidth() - getBorder().getLeftAndRight() - getLeftIndent(), getHeight() - getTopIndent());

    g.setColour (Theme::faint);
    g.setFont (getFont());
    g.drawText (getTextToShowWhenEmpty(), area, getJustificationType(), true);
}

void PlaceholderField::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event)
{
    // The editor's own menu, with its rules for what is offered and enabled (no Cut or Copy
    // for a password), names its commands in English whatever the language: the same items,
    // named through the table.
    juce::PopupMenu own;
    juce::TextEditor::addPopupMenuItems (own, event);

    for (juce::PopupMenu::MenuItemIterator it (own); it.next();)
    {
        auto item = it.getItem();
        if (const auto label = labelFor (item.itemID); label.isNotEmpty())
            item.text = label;
        menu.addItem (std::move (item));
    }
}

juce::String PlaceholderField::labelFor (int command)
{
    namespace Command = juce::StandardApplicationCommandIDs;

    switch (command)
    {
        case Command::cut:
            return "Couper"_u;
        case Command::copy:
            return "Copier"_u;
        case Command::paste:
            return "Coller"_u;
        case Command::del:
            return "Supprimer"_u;
        case Command::selectAll:
            return "Tout sélectionner"_u;
        case Command::undo:
            return "Annuler la saisie"_u;
        case Command::redo:
            return "Rétablir"_u;
        default:
            return {};
    }
}
