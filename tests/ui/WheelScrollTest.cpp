// The wheel over a long text: it goes to the component under the pointer, as the window's peer
// sends it (off screen there is no peer, so the hit test and the call are made here; the
// end-to-end pass turns the real wheel in a real window). The bar tells its viewport through
// the message queue, hence the waits.

#include "ui/DetailPanel.h"
#include "ui/UiFixture.h"

namespace wheelScrollTest
{
/** Turns the wheel one notch down (or up) over a point of a root, where the pointer would be:
    the deepest component there that takes the pointer gets it. Returns that component. */
juce::Component* turnWheelAt (juce::Component& root, juce::Point<int> position, float notches = -1.0f)
{
    auto* target = root.getComponentAt (position);
    if (target == nullptr)
        return nullptr;

    const auto local = target->getLocalPoint (&root, position).toFloat();
    const auto event = mouseUpAt (*target, local);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = notches * 0.125f; // what X11 reports for one notch
    target->mouseWheelMove (event, wheel);
    return target;
}
} // namespace wheelScrollTest

struct WheelScrollTest : public UiTest
{
    WheelScrollTest()
    {
        panel.setLookAndFeel (&look);
        panel.setSize (440, 636);
        auto p = demoProduct ("orsa");
        p.description = juce::String::repeatedString ("Une phrase assez longue pour remplir une ligne. ", 40) + "Fin.";
        panel.show (p);
    }

    ~WheelScrollTest() override { panel.setLookAndFeel (nullptr); }

    juce::Viewport& description() { return *dynamic_cast<juce::Viewport*> (findById (panel, "description")); }

    DetailPanel panel { controller };
};

TEST_F (WheelScrollTest, TheWheelScrollsTheDescriptionWhereverThePointerIsOverItsText)
{
    auto& text = description();
    const auto column = panel.getLocalArea (&text, text.getLocalBounds());
    ASSERT_TRUE (text.getVerticalScrollBar().isVisible());

    // The first line, the middle of the column, its last visible line, the bar.
    for (const auto point : { column.getTopLeft().translated (4, 4), column.getCentre(), column.getBottomLeft().translated (40, -4), column.getTopRight().translated (-2, 30) })
    {
        text.setViewPosition (0, 0);
        wheelScrollTest::turnWheelAt (panel, point);
        EXPECT_TRUE (waitUntil ([&] { return text.getViewPositionY() > 0; })) << point.toString();

        // Up again brings it back to the top.
        wheelScrollTest::turnWheelAt (panel, point, 1.0f);
        EXPECT_TRUE (waitUntil ([&] { return text.getViewPositionY() == 0; })) << point.toString();
    }

    // One notch moves by JUCE's usual step for a line of the text.
    text.setViewPosition (0, 0);
    wheelScrollTest::turnWheelAt (panel, column.getCentre());
    const auto line = juce::roundToInt (Theme::font (13.0f, false).getHeight());
    EXPECT_GE (text.getViewPositionY(), line);
    EXPECT_LE (text.getViewPositionY(), 3 * line);
}

TEST_F (WheelScrollTest, TheWheelElsewhereOnThePanelLeavesTheDescriptionAlone)
{
    auto& text = description();
    wheelScrollTest::turnWheelAt (panel, { 100, 300 }); // over the product's name
    EXPECT_EQ (text.getViewPositionY(), 0);
}
