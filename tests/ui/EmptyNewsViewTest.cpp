/*
 * Renders the news view with an empty news list and checks from the pixels alone where its dim
 * text lands and that no card is painted.
 */
#include "ui/NewsView.h"
#include "ui/UiFixture.h"

namespace
{
bool isDim (juce::Colour c) { return near (c, Theme::dim, 30); }
} // namespace

using EmptyNewsViewTest = UiTest;

TEST_F (EmptyNewsViewTest, EmptyNewsSayNothingNewAboveTheMiddle)
{
    // The news area ends above the folder row: 624 - 30 high in the window.
    NewsView view (controller);
    view.setSize (800, 594);
    ASSERT_TRUE (controller.getNews().isEmpty());

    const auto ink = inkBounds (snapshot (view), view.getLocalBounds(), isDim);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getCentreX(), 400, 3);
    // This gives 272, while the view's own middle is 594 / 2 = 297, so text merely centred in the
    // view fails.
    EXPECT_NEAR (ink.getCentreY(), (624 - 80) / 2.0, 3);
    EXPECT_TRUE (inkBounds (snapshot (view), view.getLocalBounds(), [] (juce::Colour c) { return near (c, Theme::card); })
                     .isEmpty());
}
