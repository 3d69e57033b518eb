/*
 * Builds the column's buttons from one table, places them at fixed positions and reports presses
 * through onEntryChosen. A press lights nothing by itself: that takes a call to select, followed
 * by update, because the news badge depends on the selected entry and select does not refresh it.
 * Badge texts are held in the buttons' properties, with no copy in the sidebar.
 */
#include "ui/Sidebar.h"

#include "ui/ButtonTags.h"
#include "ui/Theme.h"

#include <BinaryData.h>

Sidebar::Sidebar (Controller& controllerToUse)
    : controller (controllerToUse)
{
    // The header strip runs over the sidebar's top: a press there must reach the owner.
    setInterceptsMouseClicks (false, true);
    // Stays null when the data cannot be parsed, hence the check in paint.
    logo = juce::Drawable::createFromImageData (BinaryData::vlmlogo_svg, (size_t) BinaryData::vlmlogo_svgSize);

    // The order of the rows sets the Tab order, so it has to follow the positions given in
    // resized.
    const struct
    {
        Entry entry;
        const char* id;
        const char* icon;
        int size;
        juce::String label;
    } entries[] = {
        { Entry::plugins, "pluginsButton", "plugins", 13, "Plugins"_u },
        { Entry::updates, "updatesButton", "updates", 12, "Mises à jour"_u },
        { Entry::news, "newsButton", "news", 12, "Nouveautés"_u },
        { Entry::reaktor, "reaktorButton", "reaktor", 12, "Ensembles Reaktor"_u },
        { Entry::shop, "shopButton", "shop", 12, "Boutique"_u },
        { Entry::support, "supportButton", "support", 12, "Support"_u },
        { Entry::signOut, "signOutButton", "signout", 12, "Se déconnecter"_u },
    };

    // Reading order for Tab: from top to bottom.
    int order = 1;

    for (const auto& e : entries)
    {
        auto& button = buttonFor (e.entry);
        button.setButtonText (e.label);
        button.setComponentID (e.id);
        button.setMouseClickGrabsKeyboardFocus (false);
        button.setExplicitFocusOrder (order++);

        auto& props = button.getProperties();
        props.set (ButtonTags::flat, true);
        props.set (ButtonTags::size, e.size);
        props.set (ButtonTags::left, true);
        props.set (ButtonTags::icon, e.icon);

        // The entry is captured by value because the table is gone once the constructor returns.
        // The callback is tested at each press, so the owner may set it later.
        button.onClick = [this, entry = e.entry] {
            if (onEntryChosen != nullptr)
                onEntryChosen (entry);
        };

        addAndMakeVisible (button);
    }
}

Sidebar::~Sidebar() = default;

// Sign out leaves the switch for the final return, which gives every path a reference to return.
juce::TextButton& Sidebar::buttonFor (Entry entry) noexcept
{
    switch (entry)
    {
        case Entry::plugins:
            return pluginsButton;
        case Entry::updates:
            return updatesButton;
        case Entry::news:
            return newsButton;
        case Entry::reaktor:
            return reaktorButton;
        case Entry::shop:
            return shopButton;
        case Entry::support:
            return supportButton;
        case Entry::signOut:
            break;
    }

    return signOutButton;
}

//==============================================================================
void Sidebar::select (Entry shown)
{
    selected = shown;

    // Shop, Support and Sign out are left out because they have no screen to light. Without
    // dontSendNotification, a change of state would count as a press and could call onEntryChosen.
    for (const auto entry : { Entry::plugins, Entry::updates, Entry::news, Entry::reaktor })
        buttonFor (entry).setToggleState (entry == shown, juce::dontSendNotification);
}

void Sidebar::update()
{
    // The news entry draws its own badge, right after its label in the label's current font.
    setBadge (newsButton, selected != Entry::news && controller.hasUnseenNews() ? "Nouveau"_u : juce::String());
}

void Sidebar::showUpdateCount (int count)
{
    setBadge (updatesButton, count > 0 ? juce::String (count) : juce::String());
}

void Sidebar::setBadge (juce::TextButton& button, const juce::String& badge)
{
    auto& props = button.getProperties();

    // A missing property reads as an empty string, so clearing a badge that is not there also ends
    // here, without a repaint.
    if (props[ButtonTags::badge].toString() == badge)
        return;

    if (badge.isEmpty())
        props.remove (ButtonTags::badge);
    else
        props.set (ButtonTags::badge, badge);

    // Changing a property does not make JUCE redraw the button.
    button.repaint();
}

void Sidebar::focusSelected()
{
    // JUCE expects a component to be showing when it takes the focus.
    if (auto& button = buttonFor (selected); button.isShowing())
        button.grabKeyboardFocus();
}

//==============================================================================
void Sidebar::resized()
{
    // The first four entries hang from the top, the last three from the bottom. At a height of
    // 600, Shop starts at 424 and Sign out at 556. Shop needs a height of at least 476 to stay
    // clear of the Reaktor entry, which ends at 300.
    const auto h = getHeight();

    pluginsButton.setBounds (16, 110, 168, 30);
    updatesButton.setBounds (16, 146, 168, 30);
    newsButton.setBounds (16, 182, 168, 30);
    reaktorButton.setBounds (16, 270, 168, 30);
    shopButton.setBounds (16, h - 176, 168, 30);
    supportButton.setBounds (16, h - 104, 168, 30);
    signOutButton.setBounds (16, h - 44, 168, 30);
}

void Sidebar::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (Theme::header);
    g.fillRect (0, 0, w, h);
    g.setColour (Theme::line);
    g.fillRect (w - 1, 0, 1, h);

    if (logo != nullptr)
        logo->drawWithin (g, { 24.0f, 20.0f, 72.0f, 56.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    // The free ensembles below the rule.
    g.setColour (Theme::line);
    // The rule at 240 and the heading from 246 to 262 sit between the news entry, ending at 212,
    // and the Reaktor entry, starting at 270. Moving those in resized means moving these too.
    g.fillRect (16, 240, 168, 1);
    g.setColour (Theme::faint);
    g.setFont (Theme::font (9.0f, true));
    g.drawText ("GRATUIT"_u, 16, 246, 168, 16, juce::Justification::centredLeft, true);
}
