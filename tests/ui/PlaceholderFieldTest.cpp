#include "ui/PlaceholderField.h"
#include "support/ScopedLanguage.h"
#include "ui/UiFixture.h"

namespace
{
/** The menu's items as "text" or "(text)" when disabled, separators left out. */
juce::StringArray itemsOf (PlaceholderField& field)
{
    juce::PopupMenu menu;
    field.addPopupMenuItems (menu, nullptr);

    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().isEnabled ? it.getItem().text : "(" + it.getItem().text + ")");
    return items;
}
} // namespace

TEST (PlaceholderFieldTest, TheRightClickMenuSpeaksThePersonsLanguage)
{
    const ScopedLanguage german ("de");

    PlaceholderField field;
    EXPECT_EQ (itemsOf (field).joinIntoString ("|"), juce::String::fromUTF8 ("Ausschneiden|(Kopieren)|Einfügen|Löschen|Alles auswählen|(Rückgängig)|(Wiederholen)"));

    // With a selection Copy is offered; typing made something to undo.
    field.insertTextAtCaret ("ana@example.com");
    field.selectAll();
    EXPECT_EQ (itemsOf (field).joinIntoString ("|"), juce::String::fromUTF8 ("Ausschneiden|Kopieren|Einfügen|Löschen|Alles auswählen|Rückgängig|(Wiederholen)"));

    // A password is never cut or copied out of its field.
    PlaceholderField password;
    password.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    EXPECT_EQ (itemsOf (password).joinIntoString ("|"), juce::String::fromUTF8 ("Einfügen|Löschen|Alles auswählen|(Rückgängig)|(Wiederholen)"));
}
