#include "ui/ProductCard.h"

#include "ui/ButtonTags.h"
#include "ui/FocusRings.h"
#include "ui/JobProgress.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

namespace
{
constexpr int artworkHeight = 150;
constexpr int maxActions = 3;

// Where the card draws what a refresh can change: the state line or the job's bar, percentage
// and transfer line, and the outcome or note line under them. The buttons draw themselves.
constexpr int statusTop = 182, statusBottom = 234;
} // namespace

ProductCard::ProductCard (Controller& controllerToUse, Product productToShow)
    : controller (controllerToUse),
      product (std::move (productToShow))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Tab reaches the card (Return or Space opens it), then its buttons; a click leaves the
    // keyboard focus where it was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    // The first refresh always reports a change, so this builds the initial buttons. The card has
    // no size yet; they get their real bounds when the owner sizes it and resized() runs again.
    update();
}

ProductCard::~ProductCard() = default;

//==============================================================================
juce::String ProductCard::stateText() const
{
    return stateLine (controller, product);
}

bool ProductCard::Status::refresh (const Controller& hub, const Product& item)
{
    auto nowJob = hub.job (item.id);
    auto nowVersion = hub.installedVersion (item);

    // Without known, a first reading equal to the default values would pass for no change and
    // leave state at unavailable.
    if (known && sameJob (nowJob, job) && nowVersion == installedVersion)
        return false;

    *this = { std::move (nowJob), hub.installState (item), std::move (nowVersion), true };
    return true;
}

bool ProductCard::sameJob (const Job& a, const Job& b)
{
    return a.running == b.running && a.phase == b.phase && a.progress == b.progress && a.message == b.message && a.transfer == b.transfer
           && a.waiting == b.waiting && a.paused == b.paused;
}

juce::String ProductCard::stateLine (Controller& controller, const Product& product)
{
    Status status;
    status.refresh (controller, product);
    return stateLine (status, product);
}

juce::String ProductCard::stateLine (const Status& status, const Product& product)
{
    if (status.job.running)
        return status.job.phase;

    switch (status.state)
    {
        case InstallState::unavailable:
            return "Bientôt"_u;
        case InstallState::notInstalled:
            return "Non installé"_u;
        case InstallState::installed:
            return "Installé · v"_u + status.installedVersion;
        case InstallState::updateAvailable:
            // With 1.0.2 installed and 1.1 in the catalogue this reads "v1.0.2 → v1.1".
            return "v" + status.installedVersion + " → v"_u + product.version;
    }

    return {};
}

ProductCard::ActionList ProductCard::actionsFor (Controller& controller, const Product& product, bool inPanel)
{
    // Each action holds its own copy of the product: it outlives any card or panel.
    auto& c = controller;

    // A download under way can be paused, and a paused one resumed; a placement only ends.
    if (const auto job = c.job (product.id); job.running)
    {
        const ProductCard::Action cancel { "Annuler"_u, [&c, product] { c.cancel (product); } };
        if (job.paused)
            return { { "Reprendre"_u, [&c, product] { c.resume (product); } }, cancel };
        if (! job.waiting && job.phase == "Téléchargement"_u)
            return { { "Pause"_u, [&c, product] { c.pause (product); } }, cancel };
        return { cancel };
    }

    ActionList actions;
    const auto state = c.installState (product);
    const auto present = state == InstallState::installed || state == InstallState::updateAvailable;

    // The panel offers to repair what a check found damaged, first.
    if (inPanel && present && Verification::foundDamage (c.job (product.id)))
        actions.push_back ({ "Réparer"_u, [&c, product] { c.repair (product); } });

    if (state == InstallState::notInstalled)
        actions.push_back ({ "Installer"_u, [&c, product] { c.install (product); } });

    if (state == InstallState::updateAvailable)
        actions.push_back ({ "Mettre à jour"_u, [&c, product] { c.install (product); } });

    if (present && product.category == "reaktor")
        actions.push_back ({ "Afficher"_u, [&c, product] { c.revealInstalled (product); } });

    // Removing a product cannot be undone: its button asks for a confirming click.
    if (present)
        actions.push_back ({ "Désinstaller"_u, [&c, product] { c.uninstall (product); }, true });

    // An update puts every file right anyway: only a current product is offered a check.
    if (inPanel && state == InstallState::installed)
        actions.push_back ({ "Vérifier"_u, [&c, product] { c.verify (product); } });

    if (actions.size() > maxActions)
        actions.resize (maxActions);

    return actions;
}

//==============================================================================
void ProductCard::setActions (const ActionList& actions, bool primaryFirst)
{
    juce::String key;
    for (const auto& action : actions)
        key << action.label << "|";

    // Four notifications a second: buttons that did not change must survive, so one under
    // the mouse keeps its state.
    if (key == actionKey && buttons.size() == (int) actions.size())
        return;

    actionKey = key;

    // A keyboard user whose button goes away (Install becoming Cancel) keeps their place.
    const auto buttonHadFocus = hasKeyboardFocus (true) && ! hasKeyboardFocus (false);

    // New buttons where others were (Install becoming Cancel, then Uninstall) would take the
    // second click of a double-click meant for the first.
    const auto replacing = ! buttons.isEmpty();
    buttons.clear();

    for (size_t i = 0; i < actions.size(); ++i)
    {
        auto* button = buttons.add (new ActionButton (actions[i].label, actions[i].perform, [&c = controller] { return c.now(); }));
        button->getProperties().set (ButtonTags::primary, primaryFirst && i == 0);
        button->setAsksFirst (actions[i].asksFirst);
        button->setMouseClickGrabsKeyboardFocus (false);
        if (replacing)
            button->settle();
        addAndMakeVisible (button);
    }

    resized();

    if (buttonHadFocus && isShowing())
    {
        if (buttons.isEmpty())
            grabKeyboardFocus();
        else
            buttons.getFirst()->grabKeyboardFocus();
    }
}

void ProductCard::settleButtons()
{
    for (auto* button : buttons)
        button->settle();
}

void ProductCard::update()
{
    // Four times a second for every card: what did not change is neither rebuilt nor redrawn.
    if (! shown.refresh (controller, product))
        return;

    setActions (actionsFor (controller, product), ! shown.job.running);
    repaint (0, statusTop, getWidth(), statusBottom - statusTop);
}

//==============================================================================
bool ProductCard::keyPressed (const juce::KeyPress& key)
{
    // Comparing with a bare key code matches only without modifiers, so Ctrl+Return is passed on,
    // as is any key while onOpen is unset.
    if ((key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey) && onOpen != nullptr)
    {
        onOpen (product);
        return true;
    }

    return false;
}

void ProductCard::focusGained (FocusChangeType) { repaint(); }
void ProductCard::focusLost (FocusChangeType) { repaint(); }

void ProductCard::mouseUp (const juce::MouseEvent& e)
{
    // Anywhere on the card: its buttons take their own clicks.
    if (e.mouseWasClicked() && onOpen != nullptr)
        onOpen (product);
}

void ProductCard::resized()
{
    const auto n = buttons.size();

    if (n == 0)
        return;

    // Margins of 16 at both sides and gaps of 8 between buttons: a 300 wide card with three
    // buttons gives (300 - 24 - 24) / 3 = 84, placed at 16, 108 and 200, ending at 284.
    const auto width = (getWidth() - 8 * n - 24) / n;

    for (int i = 0; i < n; ++i)
        buttons[i]->setBounds (16 + i * (width + 8), getHeight() - 44, width, 28);
}

void ProductCard::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (Theme::card);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 10.0f);

    if (FocusRings::shownOn (*this))
    {
        g.setColour (Theme::dim);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.75f), 10.0f, 1.5f);
    }

    const juce::Rectangle<float> band { 0.0f, 0.0f, (float) w, (float) artworkHeight };
    if (artworkCache != nullptr)
        artworkCache->draw (g, product, band, true);
    else
        paintArtwork (g, product, band, true);

    g.setColour (Theme::text);
    g.setFont (Theme::font (13.0f, true));
    g.drawText (product.name, 16, 158, w - 110, 22, juce::Justification::centredLeft, true);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));
    g.drawText ("v" + product.version, w - 94, 158, 78, 22, juce::Justification::centredRight, true);

    const auto& job = shown.job;

    if (job.running)
    {
        JobProgress::paintBar (g, { 16.0f, 188.0f, (float) (w - 32), 5.0f }, job.progress);

        g.setColour (Theme::dim);
        g.drawText (JobProgress::headline (job), 16, 198, w - 32, 18, juce::Justification::centredLeft, true);

        // Whole parts only: a cut number would read as another number.
        g.drawText (JobProgress::transferLine (job.transfer, g.getCurrentFont(), (float) (w - 32)), 16, 214, w - 32, 16, juce::Justification::centredLeft, false);
        return;
    }

    g.drawText (stateLine (shown, product), 16, 184, w - 32, 18, juce::Justification::centredLeft, true);

    if (job.message.isNotEmpty())
    {
        g.setColour (Theme::text);
        WrappedText::draw (g, job.message, { 16, 202, w - 32, 30 }, juce::Justification::topLeft, 2);
        return;
    }

    juce::String note;
    if (product.category == "reaktor" && shown.state != InstallState::notInstalled)
        note = "Dans le dossier Ensembles de Reaktor 6"_u;
    else if (product.priceCents == 0)
        note = "Gratuit"_u;

    g.drawText (note, 16, 202, w - 32, 18, juce::Justification::centredLeft, true);
}
