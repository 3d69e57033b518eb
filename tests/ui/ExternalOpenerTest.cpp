#include "ui/ExternalOpener.h"
#include "ui/StandInOpener.h"

#include <gtest/gtest.h>

#include <optional>

TEST (ExternalOpenerTest, TellsWhetherSomethingCouldOpenAndLeavesNoZombie)
{
    struct Case
    {
        const char* what = nullptr;
        std::optional<int> exitStatus; // none: no opener installed at all
        bool opened = false;
    };

    const Case cases[] = {
        { "something opened it", 0, true },
        { "nothing could open it", 3, false },
        { "the opener is missing", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        StandInOpener standIn;
        if (c.exitStatus)
            standIn.install (*c.exitStatus);

        ExternalOpener opener;
        std::optional<bool> outcome;
        int calls = 0;
        opener.open ("https://velmora.example/a page?x=1&y=2", [&] (bool opened) {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            outcome = opened;
            ++calls;
        });

        ASSERT_TRUE (waitUntil ([&] { return outcome.has_value(); })) << c.what;
        EXPECT_EQ (*outcome, c.opened) << c.what;
        EXPECT_EQ (zombieChildren(), 0) << c.what;

        if (c.exitStatus)
        {
            // The space, `?` and `&` show that the address reaches the command whole, neither
            // split nor cut short.
            EXPECT_EQ (standIn.recorded(), "https://velmora.example/a page?x=1&y=2") << c.what;
        }

        // Lets messages run on, so that a second call of the callback would still be counted.
        pumpMessages (50);
        EXPECT_EQ (calls, 1) << c.what;
    }
}

TEST (ExternalOpenerTest, AnOpenerGoneBeforeTheOutcomeIsNotCalled)
{
    StandInOpener standIn;
    const auto go = standIn.tmp.root.getChildFile ("go");
    // The command loops until `go` exists, so it cannot have finished when the opener is
    // destroyed.
    standIn.install (0, "while [ ! -e '" + go.getFullPathName() + "' ]; do /bin/sleep 0.01; done\n");

    auto opener = std::make_unique<ExternalOpener>();
    bool called = false;
    opener->open ("https://velmora.example/", [&] (bool) { called = true; });
    opener.reset();

    ASSERT_TRUE (go.create());
    // The record proves the command ran to its end, and no zombie that it was reaped without its
    // opener.
    ASSERT_TRUE (waitUntil ([&] { return standIn.record.existsAsFile() && zombieChildren() == 0; }));
    pumpMessages (200);
    EXPECT_FALSE (called);
}
