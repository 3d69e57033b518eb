// A news list longer than its area scrolls to its last item, above the folder row.

#include "ui/MainFixture.h"

namespace
{
juce::var manyNews (int count)
{
    juce::Array<juce::var> items;
    const auto now = juce::Time::currentTimeMillis() / 1000;
    for (int i = 0; i < count; ++i)
        items.add (ServiceStub::newsItem ("Titre", "Texte.", "https://velmora.com/n", now - juce::int64 (3600) * i));
    return items;
}
} // namespace

struct ManyNewsTest : public StubHolder,
                      public MainTest
{
    ManyNewsTest() : StubHolder (manyNews (8)), MainTest (stub.base()) {}
};

TEST_F (ManyNewsTest, TheNewsListScrollsToItsLastItemAboveTheFolderRow)
{
    signIn();
    controller.reloadCatalog();
    ASSERT_TRUE (waitUntil ([this] { return controller.activeTasks == 0 && controller.getNews().size() == 8; }));
    main.rebuild();
    click ("newsButton");

    auto& area = viewport ("newsViewport");
    EXPECT_LE (area.getBottom(), 680 - 30); // the folder row's strip stays clear
    EXPECT_EQ (area.getViewPositionY(), 0);

    area.setViewPosition (0, 1 << 20); // as far down as it goes
    const auto lastTop = NewsView::firstTop + NewsView::rowHeight * 7;
    EXPECT_GE (lastTop, area.getViewPositionY());
    EXPECT_LE (lastTop + NewsView::cardHeight, area.getViewPositionY() + area.getViewHeight());
}
