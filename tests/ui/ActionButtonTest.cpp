#include "ui/ActionButton.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "ui/UiFixture.h"

#include <memory>

namespace
{
/** A button on a clock the test moves, counting what its action did. */
struct ActionButtonBench
{
    ManualClock clock;
    int performed = 0;
    ActionButton button { utf8 ("Désinstaller"), [this] { ++performed; }, clock.clock() };

    /** Presses the button as a click or Return does (through the message queue), and waits
        until the press has been handled. */
    bool press()
    {
        button.triggerClick();
        return handled();
    }

    /** Presses Return on the button, as the focused button hears it. */
    bool pressReturn()
    {
        static_cast<juce::Component&> (button).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        return handled();
    }

    /** Waits until a timer as frequent as the button's own has fired twice: the button's
        has looked at the clock since. */
    static bool buttonTimerHasLooked()
    {
        struct Ticks : juce::Timer
        {
            int count = 0;
            void timerCallback() override { ++count; }
        } ticks;

        ticks.startTimer (100);
        return waitUntil ([&] { return ticks.count >= 2; });
    }

    /** Waits until every message queued so far has been delivered. */
    static bool handled()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return waitUntil ([done] { return done->load(); });
    }
};
} // namespace

TEST (ActionButtonTest, AfterAChangeOfPlaceClicksAreIgnoredForHalfASecond)
{
    struct Case
    {
        juce::int64 after;
        bool performs;
    };

    const Case cases[] = { { 0, false }, { 120, false }, { 499, false }, { 500, true }, { 2000, true } };

    for (const auto& c : cases)
    {
        ActionButtonBench bench;
        bench.button.settle();
        bench.clock.advance (c.after);
        ASSERT_TRUE (bench.press());
        EXPECT_EQ (bench.performed, c.performs ? 1 : 0) << c.after << " ms after";
    }

    // A button that took nobody's place acts at once.
    ActionButtonBench fresh;
    ASSERT_TRUE (fresh.press());
    EXPECT_EQ (fresh.performed, 1);
}

TEST (ActionButtonTest, AnActionThatAsksFirstTakesAConfirmingClickOnceItHasSettled)
{
    ActionButtonBench bench;
    bench.button.setAsksFirst (true);

    // The first click only asks; the second of a double-click lands on the question and is ignored.
    ASSERT_TRUE (bench.press());
    EXPECT_EQ (bench.performed, 0);
    EXPECT_TRUE (bench.button.isAsking());
    EXPECT_EQ (bench.button.getButtonText(), "Confirmer");

    bench.clock.advance (120);
    ASSERT_TRUE (bench.press());
    EXPECT_EQ (bench.performed, 0);
    EXPECT_EQ (bench.button.getButtonText(), "Confirmer");

    // Once settled, a click on the question does it, once, and the label comes back.
    bench.clock.advance (380);
    ASSERT_TRUE (bench.press());
    EXPECT_EQ (bench.performed, 1);
    EXPECT_FALSE (bench.button.isAsking());
    EXPECT_EQ (bench.button.getButtonText(), utf8 ("Désinstaller"));
}

TEST (ActionButtonTest, ReturnOnTheFocusedButtonAsksAndConfirmsLikeAClick)
{
    ActionButtonBench bench;
    bench.button.setAsksFirst (true);

    ASSERT_TRUE (bench.pressReturn());
    EXPECT_EQ (bench.button.getButtonText(), "Confirmer");
    ASSERT_TRUE (bench.pressReturn()); // at once: the key repeated, or pressed twice
    EXPECT_EQ (bench.performed, 0);

    bench.clock.advance (ActionButton::settleMs);
    ASSERT_TRUE (bench.pressReturn());
    EXPECT_EQ (bench.performed, 1);
}

TEST (ActionButtonTest, WithoutAConfirmingClickTheLabelComesBackAfterFourSecondsAndSettlesAgain)
{
    ActionButtonBench bench;
    bench.button.setAsksFirst (true);

    ASSERT_TRUE (bench.press());
    bench.clock.advance (ActionButton::confirmMs - 1);
    ASSERT_TRUE (bench.buttonTimerHasLooked()); // not yet
    EXPECT_EQ (bench.button.getButtonText(), "Confirmer");

    bench.clock.advance (1);
    EXPECT_TRUE (waitUntil ([&] { return bench.button.getButtonText() == utf8 ("Désinstaller"); }));
    EXPECT_FALSE (bench.button.isAsking());

    // Its meaning changed back under the pointer: a click at once is ignored, a later one asks again.
    ASSERT_TRUE (bench.press());
    EXPECT_FALSE (bench.button.isAsking());
    bench.clock.advance (ActionButton::settleMs);
    ASSERT_TRUE (bench.press());
    EXPECT_TRUE (bench.button.isAsking());
    EXPECT_EQ (bench.performed, 0);
}

TEST (ActionButtonTest, TheQuestionIsTranslated)
{
    struct Case
    {
        const char* language;
        const char* question;
    };

    const Case cases[] = { { "fr", "Confirmer" }, { "en", "Confirm" }, { "es", "Confirmar" }, { "de", "Bestätigen" } };

    for (const auto& c : cases)
    {
        const auto mappings = vlm::translationMappingsFor (c.language);
        juce::LocalisedStrings::setCurrentMappings (mappings.isEmpty() ? nullptr : new juce::LocalisedStrings (mappings, false));

        ActionButtonBench bench;
        bench.button.setAsksFirst (true);
        ASSERT_TRUE (bench.press());
        EXPECT_EQ (bench.button.getButtonText(), utf8 (c.question)) << c.language;
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
