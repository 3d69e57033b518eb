// The chrome of MainComponent: the header's close box and drag, and the drawing of the
// signed-in screen behind its controls.

#include "ui/MainComponent.h"

#include "ui/Theme.h"
#include "ui/WindowDrag.h"

//==============================================================================
MainComponent::HeaderHit MainComponent::headerHitAt (juce::Point<int> p, int width) noexcept
{
    // Both ranges are half-open: with a header 44 high, y 43 still belongs to the strip and y 44
    // does not.
    if (p.y < 0 || p.y >= headerHeight)
        return HeaderHit::none;

    // The close box is a square as wide as the header is high, the same one paint() centres its
    // "×" in. In a window 1000 wide it takes x 956 to 999.
    if (p.x >= width - headerHeight && p.x < width)
        return HeaderHit::close;

    return HeaderHit::drag;
}

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press that began on another component must neither quit nor move the window, so only
    // presses on the bare surface go on to the hit test.
    if (e.originalComponent != this)
        return;

    switch (headerHitAt (e.getPosition(), getWidth()))
    {
        case HeaderHit::close:
            // The request goes through the application object, which decides how to quit; with no
            // instance the press does nothing.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        case HeaderHit::drag:
            // The drag loop waits for the left button's release, so only that button starts it.
            if (e.mods.isLeftButtonDown())
                windowDragRun();
            break;

        case HeaderHit::none:
            break;
    }
}

void MainComponent::mouseDrag (const juce::MouseEvent&)
{
    // The native drag loop moves the window; nothing to do here.
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    // The background comes first because everything after it is painted on top, the signed-in
    // screen last.
    g.fillAll (Theme::bg);
    g.setColour (Theme::header);
    g.fillRect (0, 0, w, headerHeight);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));
    g.drawText ("×"_u, w - headerHeight, 0, headerHeight, headerHeight, juce::Justification::centred, false);

    if (controller.signedIn)
        paintSignedIn (g);
    else
        paintSignedOut (g);
}

void MainComponent::paintSignedIn (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto left = juce::Justification::centredLeft;

    // The sidebar's strip starts at y 0, so it covers the left end of the header in the same
    // colour and the two read as one surface. The dividing line takes the strip's last pixel
    // column, x 199.
    g.setColour (Theme::header);
    g.fillRect (0, 0, sidebarWidth, h);
    g.setColour (Theme::line);
    g.fillRect (sidebarWidth - 1, 0, 1, h);

    if (logo != nullptr)
        logo->drawWithin (g, { 24.0f, 20.0f, 72.0f, 56.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setColour (Theme::line);
    g.fillRect (16, 240, 168, 1);
    g.setColour (Theme::faint);
    g.setFont (Theme::font (9.0f, true));
    g.drawText ("GRATUIT"_u, 16, 246, 168, 16, left, true);

    // The order decides the title: news wins over the filter, and the updates filter over the
    // section, so updates chosen while section is 1 still reads "Mises à jour".
    juce::String title;
    if (showingNews)
        title = "Nouveautés"_u;
    else if (filter == Filter::updates)
        title = "Mises à jour"_u;
    else if (section == 1)
        title = "Ensembles Reaktor"_u;
    else
        title = "Plugins"_u;

    g.setColour (Theme::text);
    g.setFont (Theme::font (15.0f, true));
    g.drawText (title, 224, 12, 300, 30, left, true);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));

    // A failed opening shows at the right end of the header, pushing the offline line left.
    auto statusRight = w - 40;
    if (openFailure.isNotEmpty())
    {
        g.setColour (Theme::text);
        g.drawText (openFailure, statusRight - 300, 12, 300, 30, juce::Justification::centredRight, true);
        // The width is measured in the font set above, so that font must already be current. With
        // w 1000 and a message 120 wide, statusRight goes from 960 to 824 and the offline line
        // ends there.
        statusRight -= g.getCurrentFont().getStringWidth (openFailure) + 16;
        g.setColour (Theme::dim);
    }

    if (controller.offline)
        g.drawText ("Hors ligne · catalogue en cache"_u, statusRight - 300, 12, 300, 30, juce::Justification::centredRight, true);

    if (! folderButtons.isEmpty())
        g.drawText ("Installé dans"_u, 224, h - 30, 90, 30, left, true);

    // The news list draws its own empty message, so this one is for the grid alone. It tells an
    // empty catalogue from a filter or search that left no card.
    if (cards.empty() && ! showingNews)
    {
        const auto text = controller.getProducts().isEmpty() ? "Aucun produit pour le moment."_u
                                                             : "Rien à afficher ici."_u;
        g.drawText (text, sidebarWidth, 96, w - sidebarWidth, h - 96, juce::Justification::centred, true);
    }
}
