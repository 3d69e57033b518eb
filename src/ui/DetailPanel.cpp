#include "ui/DetailPanel.h"

#include "core/SizeText.h"
#include "ui/ButtonTags.h"
#include "ui/JobProgress.h"
#include "ui/ProductCard.h"
#include "ui/Theme.h"

namespace
{
constexpr int headerHeight = 240;
constexpr int closeSize = 32;

// Where the panel draws what a refresh of the same record can change: the state line or the
// job's bar and percentage, and the figures line under the buttons.
constexpr int statusTop = 381, statusBottom = 470;
} // namespace

DetailPanel::DetailPanel (Controller& controllerToUse)
    : controller (controllerToUse)
{
    setWantsKeyboardFocus (true);

    // After the action buttons in the Tab order, whatever their number.
    closeButton.setExplicitFocusOrder (10);
    closeButton.onClick = [this] {
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);

    description.setComponentID ("description");
    addAndMakeVisible (description);
}

DetailPanel::~DetailPanel() = default;

//==============================================================================
void DetailPanel::show (const Product& productToShow)
{
    product = productToShow;
    seenCatalogueChanges = controller.catalogueChangeCount();

    // The old buttons act on the previous product. Emptying the key alone would keep them
    // when the new product offers no action at all (its key is empty too).
    buttons.clear();
    actionKey = {};
    shown = {};
    update();
    for (auto* button : buttons)
        button->settle();
    showDescription();
    repaint();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void DetailPanel::update()
{
    // A new record changes what the actions do (an Update installs the version it names)
    // even when the buttons' labels stay the same: they are built again for it.
    const auto newRecord = takeCurrentRecord();
    if (newRecord)
    {
        actionKey = {};
        shown = {};
        showDescription();
    }

    if (! shown.refresh (controller, product))
        return;

    const auto actions = ProductCard::actionsFor (controller, product, true);

    juce::String key;
    for (const auto& action : actions)
        key << action.label << "|";

    if (key != actionKey)
    {
        actionKey = key;

        // Focus on a button that goes away stays in the panel, so Escape still closes it.
        const auto buttonHadFocus = hasKeyboardFocus (true) && ! hasKeyboardFocus (false);

        // As on the card: a button in another's place ignores the rest of a double-click.
        const auto replacing = ! buttons.isEmpty();
        buttons.clear();

        for (size_t i = 0; i < actions.size(); ++i)
        {
            auto* button = buttons.add (new ActionButton (actions[i].label, actions[i].perform, [&c = controller] { return c.now(); }));
            button->getProperties().set (ButtonTags::primary, i == 0);
            button->setAsksFirst (actions[i].asksFirst);
            button->setMouseClickGrabsKeyboardFocus (false);
            button->setExplicitFocusOrder ((int) i + 1);
            if (replacing)
                button->settle();
            addAndMakeVisible (button);
        }

        resized();

        if (buttonHadFocus && isShowing())
            grabKeyboardFocus();
    }

    if (newRecord)
        repaint();
    else
        repaint (0, statusTop, getWidth(), statusBottom - statusTop);
}

bool DetailPanel::takeCurrentRecord()
{
    const auto changes = controller.catalogueChangeCount();
    if (changes == seenCatalogueChanges)
        return false;

    seenCatalogueChanges = changes;

    // A product the catalogue no longer lists keeps its last record on screen.
    for (const auto& current : controller.getProducts())
    {
        if (current.id == product.id)
        {
            product = current;
            return true;
        }
    }

    return false;
}

juce::String DetailPanel::priceText (const Product& p)
{
    if (p.priceCents == 0)
        return "Gratuit"_u;

    if (p.priceCents < 0)
        return "—"_u;

    // Whole amounts drop the decimals: 4900 cents reads "49", 4950 reads "49.50".
    const auto decimals = p.priceCents % 100 != 0 ? 2 : 0;
    return juce::String ((double) p.priceCents / 100.0, decimals) + " " + p.currency;
}

//==============================================================================
void DetailPanel::showDescription()
{
    description.setText (product.description.isNotEmpty() ? product.description : product.tagline, Theme::font (13.0f, false), Theme::text);
}

void DetailPanel::resized()
{
    // Steps of 128 leave 8 pixels between buttons 120 wide: they start at 32, 160, 288.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (32 + 128 * i, 420, 120, 30);

    closeButton.setBounds (getWidth() - 48, 12, closeSize, closeSize);

    // From under the buttons to a margin above the panel's bottom edge.
    description.setColumn ({ 32, 470, getWidth() - 64, juce::jmax (0, getHeight() - 470 - 16) });
}

// The close button lets clicks through, so they are matched here against the square resized()
// gives it; the two must change together. In a panel 400 wide it covers x 352 to 383 and y 12 to
// 43.
void DetailPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    const auto left = getWidth() - 48;

    if (pos.x >= left && pos.x < left + closeSize && pos.y >= 12 && pos.y < 12 + closeSize && onClose != nullptr)
        onClose();
}

// Keys that a focused child leaves unused arrive here too. Without an onClose callback, Escape
// goes on to the description like other keys.
bool DetailPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && onClose != nullptr)
    {
        onClose();
        return true;
    }

    // The description reads on from the keyboard, from the panel or any of its buttons.
    return description.scrollFor (key);
}

void DetailPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto text = w - 64;

    g.fillAll (Theme::bg);

    g.setColour (Theme::line);
    g.drawVerticalLine (0, 0.0f, (float) h);

    artwork.draw (g, product, { 0.0f, 0.0f, (float) w, (float) headerHeight }, false);

    const auto left = juce::Justification::centredLeft;

    g.setColour (Theme::dim);
    g.setFont (Theme::font (12.0f, false));
    g.drawText ("Velmora", 32, 256, text, 20, left, true);

    g.setColour (Theme::text);
    g.setFont (Theme::font (26.0f, true));
    g.drawText (product.name, 32, 278, text, 36, left, true);

    g.setColour (Theme::faint);
    g.setFont (Theme::font (9.0f, false));
    g.drawText ("VERSION"_u, 32, 330, 110, 14, left, true);
    g.drawText ("PRIX"_u, 152, 330, 110, 14, left, true);

    g.setColour (Theme::text);
    g.setFont (Theme::font (12.0f, true));
    g.drawText ("v" + product.version, 32, 346, 110, 18, left, true);
    g.drawText (priceText (product), 152, 346, 110, 18, left, true);

    g.setColour (Theme::line);
    g.drawHorizontalLine (380, 32.0f, (float) (w - 32));

    g.setColour (Theme::dim);
    g.setFont (Theme::font (12.0f, false));

    // Under the buttons, the figures: the transfer line while downloading, the sizes before.
    const auto& job = shown.job;
    const auto figures = juce::Rectangle<int> (32, 452, text, 16);
    if (job.running)
    {
        g.drawText (JobProgress::headline (job), 32, 386, text, 18, left, true);
        JobProgress::paintBar (g, { 32.0f, 407.0f, (float) text, 5.0f }, job.progress);

        g.setFont (Theme::font (11.0f, false));
        g.drawText (JobProgress::transferLine (job.transfer, g.getCurrentFont(), (float) text), figures, left, false);
        return;
    }

    g.drawText (ProductCard::stateLine (shown, product), 32, 390, text, 20, left, true);

    g.setFont (Theme::font (11.0f, false));
    g.drawText (vlm::SizeText::sizesLine (product.downloadSize, product.installedSize), figures, left, true);
}
