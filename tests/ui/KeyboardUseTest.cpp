/*
 * Feeds key presses and clicks to an InputWatch by hand and checks which of its callbacks answer.
 * The first test counts the calls; the second wires the callbacks to FocusRings, whose state is
 * static and outlives a test, so the rings are hidden at both its start and its end.
 */
#include "ui/FocusRings.h"
#include "ui/InputWatch.h"

#include <gtest/gtest.h>

// Off screen no control can hold the keyboard focus, so these tests drive the watch directly;
// the keyboard end-to-end pass sees the rings and the focus in a real window.

namespace
{
struct Heard
{
    int navigation = 0, keys = 0, clicks = 0;
};
} // namespace

TEST (KeyboardUseTest, TellsNavigationKeysOtherKeysAndClicksInItsWindowOnly)
{
    // `elsewhere` is never added to `root`, so it stands for a component of another window.
    juce::Component root, child, elsewhere;
    root.addChildComponent (child);

    InputWatch watch (root);
    Heard heard;
    watch.onNavigationKey = [&] { ++heard.navigation; };
    watch.onKey = [&] { ++heard.keys; };
    watch.onClick = [&] { ++heard.clicks; };

    const struct
    {
        juce::KeyPress key;
        bool navigates;
    } keys[] = {
        { juce::KeyPress (juce::KeyPress::tabKey), true },
        { juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), true },
        { juce::KeyPress (juce::KeyPress::downKey), true },
        { juce::KeyPress (juce::KeyPress::leftKey), true },
        { juce::KeyPress (juce::KeyPress::returnKey), true },
        { juce::KeyPress (juce::KeyPress::spaceKey), true },
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
        { juce::KeyPress ('a'), false },
        { juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::pageDownKey), false },
    };

    for (const auto& k : keys)
    {
        // Starting from zero judges each key alone: Tab must raise both `navigation` and `keys`,
        // while 'a' or Page Down raises `keys` only.
        heard = {};
        watch.keyHeard (k.key);
        EXPECT_EQ (heard.navigation, k.navigates ? 1 : 0) << k.key.getTextDescription();
        EXPECT_EQ (heard.keys, 1) << k.key.getTextDescription();
        EXPECT_EQ (heard.clicks, 0);
    }

    heard = {};
    watch.clickHeard (&child);
    watch.clickHeard (&root);
    watch.clickHeard (&elsewhere);
    watch.clickHeard (nullptr);
    // The child and the root itself count; the foreign component and the null one do not, which
    // makes 2 of 4.
    EXPECT_EQ (heard.clicks, 2);
    EXPECT_EQ (heard.keys, 0);
}

TEST (KeyboardUseTest, HiddenAtStartShownByKeysHiddenByClicks)
{
    FocusRings::hide();
    EXPECT_FALSE (FocusRings::shown());

    juce::Component root;
    InputWatch watch (root);
    watch.onNavigationKey = [] { FocusRings::show(); };
    watch.onClick = [] { FocusRings::hide(); };

    watch.keyHeard (juce::KeyPress ('a'));
    EXPECT_FALSE (FocusRings::shown()) << "typing is not moving through the window";
    watch.keyHeard (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (FocusRings::shown());
    watch.clickHeard (&root);
    EXPECT_FALSE (FocusRings::shown());
    // Escape counts as navigation too, so it brings the rings back after the click hid them.
    watch.keyHeard (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (FocusRings::shown());

    // Without the focus, a control draws no ring whatever the state.
    EXPECT_FALSE (FocusRings::shownOn (root));
    FocusRings::hide();
}
