/*
 * Checks what the client does when its session changes while one of its own requests is still out.
 * The transport logs each request and then runs a handler the test can swap, and that handler
 * calls back into the client on the same thread, so an interleaving is reproduced without threads
 * or timing. Set-up signs in with A1 and R1 and then empties the log, so a test counts only
 * requests it causes itself. Token names carry their generation, so an assertion on a token shows
 * which answer the client kept.
 */
#include "service/Api.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct Request
{
    juce::String method, url, body, token;
};

HttpResponse tokens (const char* access, const char* refresh)
{
    return { 200, juce::String ("{\"access_token\":\"") + access + "\",\"refresh_token\":\"" + refresh + "\"}" };
}
} // namespace

/** A client whose transport answers through a handler the test sets; the handler may act on
    the client in between, as another thread would while the request is out. */
class ApiInterleavedTest : public ::testing::Test
{
protected:
    std::vector<Request> sent;
    std::function<HttpResponse (const Request&)> answer;
    std::vector<juce::String> told;

    // Declared last so that it is destroyed first: the lambda reads the log and the handler
    // through this.
    Api api { "https://service.test", [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
                 // Copies: the handler may send again (growing the log) or replace itself.
                 sent.push_back ({ m, u, b, t });
                 const auto request = sent.back();
                 const auto handler = answer;
                 return handler (request);
             } };

    void SetUp() override
    {
        api.setRenewalListener ([this] (const juce::String& fresh) { told.push_back (fresh); });
        answer = [] (const Request&) { return tokens ("A1", "R1"); };
        ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
        sent.clear();
    }

    static bool isRefresh (const Request& r) { return r.url.endsWith ("/v1/auth/refresh"); }

    int refreshesSent() const
    {
        return (int) std::count_if (sent.begin(), sent.end(), [] (const Request& r) { return isRefresh (r); });
    }
};

TEST_F (ApiInterleavedTest, RequestWhoseTokenWasReplacedMeanwhileRetriesWithoutRenewingAgain)
{
    answer = [this] (const Request& r) -> HttpResponse {
        if (isRefresh (r))
            return tokens ("A2", "R2");
        if (r.token == "A1")
        {
            // Runs inside the outer get(), on the same thread, so the client must not hold a plain
            // lock across the transport call that refresh() needs too.
            EXPECT_TRUE (api.refresh()); // another request renews before this 401 comes back
            return { 401, {} };
        }
        return { 200, "{}" };
    };

    const auto reply = api.get ("/v1/download/x/linux");

    EXPECT_TRUE (reply.ok());
    // In order: the get with A1, the nested renewal, the retry with A2. A client that renewed on
    // every 401 without comparing tokens would send a second renewal.
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[2].token, "A2");
    EXPECT_EQ (refreshesSent(), 1);
    EXPECT_EQ (told, std::vector<juce::String> { "R2" });
    EXPECT_EQ (api.refreshToken(), "R2");
}

TEST_F (ApiInterleavedTest, AnswerToARenewalOvertakenBySignOutOrSignInIsDropped)
{
    struct Case
    {
        const char* name;
        int status; // of the renewal's answer
        std::function<void (Api&)> meanwhile;
        bool signedInAfter;
        const char* refreshAfter;
    };

    // The handler in place answers anything but a renewal with 500, so it is swapped out for the
    // length of the sign-in and then put back.
    const auto signInAgain = [this] (Api& a) {
        const auto renewalAnswer = answer;
        answer = [] (const Request&) { return tokens ("B1", "S1"); };
        ASSERT_TRUE (a.signIn ("a@b.c", "pw").ok());
        answer = renewalAnswer;
    };

    const Case cases[] = {
        { "granted, then signed out", 200, [] (Api& a) { a.signOut(); }, false, "" },
        { "refused, then signed out", 401, [] (Api& a) { a.signOut(); }, false, "" },
        { "granted, then signed in anew", 200, signInAgain, true, "S1" },
        { "refused, then signed in anew", 401, signInAgain, true, "S1" },
    };

    for (const auto& c : cases)
    {
        // Each case needs its own sign-in, because the one before leaves the client signed out or
        // holding S1.
        answer = [] (const Request&) { return tokens ("A1", "R1"); };
        ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
        told.clear();

        answer = [this, &c] (const Request& r) -> HttpResponse {
            if (! isRefresh (r))
                return { 500, {} };
            c.meanwhile (api); // while the renewal is out
            return c.status == 200 ? tokens ("A2", "R2") : HttpResponse { c.status, {} };
        };

        // False even where a session exists afterwards: the result speaks for this renewal, whose
        // A2 and R2 were thrown away, not for the session.
        EXPECT_FALSE (api.refresh()) << c.name;
        EXPECT_EQ (api.signedIn(), c.signedInAfter) << c.name;
        EXPECT_EQ (api.refreshToken(), c.refreshAfter) << c.name;
        EXPECT_TRUE (told.empty()) << c.name;
    }
}

TEST_F (ApiInterleavedTest, ListenerHearsOfEachSuccessfulRenewalOnly)
{
    int round = 0;
    answer = [&round] (const Request&) -> HttpResponse {
        switch (++round)
        {
            case 1:
                return tokens ("A2", "R2");
            case 2:
                return { 0, {} }; // nothing answered: the session is kept
            case 3:
                return tokens ("A3", "R3");
            default:
                return { 401, {} }; // refused: the session ends
        }
    };

    EXPECT_TRUE (api.refresh());
    EXPECT_FALSE (api.refresh());
    EXPECT_TRUE (api.refresh());
    EXPECT_FALSE (api.refresh());

    EXPECT_EQ (told, (std::vector<juce::String> { "R2", "R3" }));
    EXPECT_FALSE (api.signedIn());

    // Neither a sign-in nor a resume that fails tells the listener anything new.
    answer = [] (const Request&) { return tokens ("A4", "R4"); };
    ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
    EXPECT_EQ (told.size(), 2u);
    // This resume succeeds, so the listener is called; before it, the last entry was still R3.
    EXPECT_TRUE (api.resume ("R4"));
    EXPECT_EQ (told.back(), "R4");
}
