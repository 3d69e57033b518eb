// A news item whose card cuts its text opens whole in the panel's place; one shown whole goes
// to its link as before.

#include "ui/NewsReader.h"
#include "ui/MainFixture.h"
#include "ui/StandInOpener.h"

namespace newsReaderTest
{
/** Three items: a short one with a link, a long one with a link, a long one without. */
juce::var readerNews()
{
    const auto now = juce::Time::currentTimeMillis() / 1000;
    static const auto longBody = juce::String::repeatedString ("Une phrase de nouvelles assez longue pour remplir une ligne. ", 30) + "Fin de l'article.";
    juce::Array<juce::var> items;
    items.add (ServiceStub::newsItem ("Court", "Tout tient sur la carte.", "https://velmora.com/court", now));
    items.add (ServiceStub::newsItem ("Long", longBody.toRawUTF8(), "https://velmora.com/long", now - 3600));
    items.add (ServiceStub::newsItem ("Sans lien, avec un titre bien trop long pour tenir sur une seule ligne de la carte de la liste", longBody.toRawUTF8(), "", now - 7200));
    return items;
}

/** A click at the middle of a row of the news list. */
juce::MouseEvent clickOnRow (NewsView& view, int row)
{
    return mouseUpAt (view, { 200.0f, (float) (NewsView::firstTop + NewsView::rowHeight * row + 40) });
}
} // namespace newsReaderTest

struct NewsReaderTest : public StubHolder,
                        public MainTest
{
    NewsReaderTest() : StubHolder (newsReaderTest::readerNews()), MainTest (stub.base())
    {
        signIn();
        controller.reloadCatalog();
        EXPECT_TRUE (waitUntil ([this] { return controller.activeTasks == 0 && controller.getNews().size() == 3; }));
        main.rebuild();
        click ("newsButton");
    }

    NewsView& list() { return part<NewsView> ("newsView"); }
    NewsReader& reader() { return part<NewsReader> ("newsReader"); }
    juce::Viewport& body() { return viewport ("newsBody"); }

    StandInOpener opener;
};

TEST_F (NewsReaderTest, ACutItemOpensWholeAndOneShownWholeOpensItsLink)
{
    opener.install (0);
    const auto width = list().getWidth();
    const auto items = controller.getNews();
    ASSERT_FALSE (NewsView::cutsText (items[0], width));
    ASSERT_TRUE (NewsView::cutsText (items[1], width));
    ASSERT_TRUE (NewsView::cutsText (items[2], width));

    // Cut: the reader, in the panel's place, with the whole body and its link as a button.
    list().mouseUp (newsReaderTest::clickOnRow (list(), 1));
    ASSERT_TRUE (onScreen ("newsReader"));
    EXPECT_EQ (reader().getItem().id, items[1].id);
    EXPECT_EQ (boundsOf ("newsReader"), juce::Rectangle<int> (560, 44, 440, 636));
    EXPECT_TRUE (onScreen ("newsLinkButton"));
    EXPECT_EQ (button ("newsLinkButton").getButtonText(), utf8 ("En savoir plus  →"));
    const WrappedText whole (Theme::font (13.0f, false), items[1].body, 376.0f, 1000);
    ASSERT_FALSE (whole.isCut());
    EXPECT_EQ (body().getViewedComponent()->getHeight(), juce::roundToInt (std::ceil (Theme::font (13.0f, false).getHeight() * (float) whole.getLines().size())));
    EXPECT_TRUE (body().getVerticalScrollBar().isVisible()) << "longer than its place: it scrolls";
    EXPECT_TRUE (opener.recorded().isEmpty()) << "the link is not opened by the click on the card";

    // The button opens the link.
    click ("newsLinkButton");
    EXPECT_TRUE (waitUntil ([&] { return opener.recorded() == "https://velmora.com/long"; }));

    // Escape closes it, from the reader or from anywhere in the window.
    EXPECT_TRUE (reader().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (reader().isVisible());
    list().mouseUp (newsReaderTest::clickOnRow (list(), 2));
    ASSERT_TRUE (reader().isVisible());
    EXPECT_TRUE (main.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (reader().isVisible());

    // Shown whole with a link: the link opens, as before, and no reader.
    list().mouseUp (newsReaderTest::clickOnRow (list(), 0));
    EXPECT_FALSE (reader().isVisible());
    EXPECT_TRUE (waitUntil ([&] { return opener.recorded() == "https://velmora.com/court"; }));
}

TEST_F (NewsReaderTest, AnItemWithoutALinkIsReadWholeTitleAndBody)
{
    const auto item = controller.getNews()[2];
    list().mouseUp (newsReaderTest::clickOnRow (list(), 2));
    ASSERT_TRUE (reader().isVisible());
    EXPECT_FALSE (onScreen ("newsLinkButton")) << "no link, no button";

    // The whole title on its lines, none ending in an ellipsis; the body's end reachable by
    // the keys and by the wheel's bar alike.
    const auto lines = NewsReader::titleLines (item.title, 440);
    EXPECT_GT (lines.size(), 1);
    EXPECT_EQ (lines.joinIntoString (" "), item.title);

    EXPECT_TRUE (reader().keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (body().getViewPositionY() + body().getViewHeight(), body().getViewedComponent()->getHeight());
    EXPECT_TRUE (reader().keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (body().getViewPositionY(), 0);

    // Leaving the news takes the reader with them.
    click ("pluginsButton");
    EXPECT_FALSE (reader().isVisible());
}

TEST_F (NewsReaderTest, TheKeyboardOpensACutItemAsAClickDoes)
{
    opener.install (0);
    // Down reaches the first item, then the second.
    list().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    list().keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_EQ (list().getSelectedRow(), 1);
    EXPECT_TRUE (list().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (reader().isVisible());
    EXPECT_TRUE (opener.recorded().isEmpty());
}

TEST_F (NewsReaderTest, TheWheelScrollsTheBody)
{
    list().mouseUp (newsReaderTest::clickOnRow (list(), 1));
    ASSERT_TRUE (reader().isVisible());

    auto& text = body();
    const auto centre = reader().getLocalArea (&text, text.getLocalBounds()).getCentre();
    auto* target = reader().getComponentAt (centre);
    ASSERT_NE (target, nullptr);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.125f;
    target->mouseWheelMove (mouseUpAt (*target, target->getLocalPoint (&reader(), centre).toFloat()), wheel);
    EXPECT_TRUE (waitUntil ([&] { return text.getViewPositionY() > 0; }));
}
