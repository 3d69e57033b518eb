/*
 * Pins down what the client sends and how it turns answers into replies and session state, without
 * a network. A scripted transport hands out one queued answer per exchange and logs the request,
 * so answers are queued in the order the client will ask: for a refused token that is the 401, the
 * renewal's answer, then the retry's. Most session tests begin with signInAs, which clears the log
 * so that indexes start at the request under test. Assigning to the queue replaces whatever was
 * left in it.
 */
#include "service/Api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace
{
struct Request
{
    juce::String method, url, body, token;
};

/** Answers each exchange with the next scripted response and records what was sent. */
struct ScriptedTransport
{
    std::deque<HttpResponse> answers;
    std::vector<Request> sent;

    // The returned function keeps a pointer to this object, which therefore has to stay in place
    // and outlive any client using it.
    Api::Transport function()
    {
        return [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
            sent.push_back ({ m, u, b, t });
            // An exchange nobody scripted is still logged and gets a 500, not a 401, so it cannot
            // set off a renewal and shows up in the count of requests sent.
            if (answers.empty())
                return HttpResponse { 500, {} };
            auto next = answers.front();
            answers.pop_front();
            return next;
        };
    }
};

HttpResponse tokens (const char* access, const char* refresh)
{
    return { 200, juce::String ("{\"access_token\":\"") + access + "\",\"refresh_token\":\"" + refresh + "\"}" };
}

class ApiTest : public ::testing::Test
{
protected:
    ScriptedTransport transport;
    // Has to follow the transport: it is built from it, and is destroyed before it.
    Api api { "https://service.test", transport.function() };

    void signInAs (const char* access, const char* refresh)
    {
        // Goes to the back of the queue, so earlier answers must be used up or the sign-in would
        // receive one of those instead.
        transport.answers.push_back (tokens (access, refresh));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
        transport.sent.clear();
    }
};
} // namespace

TEST_F (ApiTest, TurnsAnswersIntoReplies)
{
    auto r = Api::parse ({ 401, "{\"error\":{\"code\":\"bad_credentials\"}}" });
    EXPECT_EQ (r.status, 401);
    EXPECT_EQ (r.error, "bad_credentials");

    r = Api::parse ({ 200, "{\"error\":{\"code\":\"odd\"},\"x\":1}" });
    EXPECT_TRUE (r.ok());
    EXPECT_EQ (r.error, "odd"); // reported even on success; callers go by status

    // A body that is not JSON leaves both the value and the error empty, so the status is all a
    // caller has to go by. Only the missing answer below, status 0, is given an error of its own.
    r = Api::parse ({ 502, "<html>bad gateway</html>" });
    EXPECT_TRUE (r.json.isVoid());
    EXPECT_EQ (r.error, "");

    r = Api::parse ({ 0, {} });
    EXPECT_EQ (r.error, "network");
}

TEST_F (ApiTest, DeeplyNestedAnswerParsesAsNothingInsteadOfCrashing)
{
    // A parser that recurses once per bracket could run out of stack at this depth, so the nesting
    // has to be refused before it gets that far.
    const auto hostile = juce::String::repeatedString ("[", 100000);
    const auto r = Api::parse ({ 200, hostile });
    EXPECT_TRUE (r.json.isVoid());

    // Brackets inside strings do not count as nesting.
    const auto r2 = Api::parse ({ 200, "{\"x\":\"" + hostile + "\"}" });
    // The full length shows that the text came through whole and was not merely accepted.
    EXPECT_EQ (r2.json["x"].toString().length(), 100000);
}

TEST_F (ApiTest, SignInSendsCredentialsUnauthenticatedAndKeepsTokens)
{
    transport.answers.push_back (tokens ("A1", "R1"));
    EXPECT_TRUE (api.signIn ("a@b.c", "p\"w").ok());

    ASSERT_EQ (transport.sent.size(), 1u);
    EXPECT_EQ (transport.sent[0].method, "POST");
    EXPECT_EQ (transport.sent[0].url, "https://service.test/v1/auth/login");
    // The quote in the password p"w must arrive escaped as \" or it would end the JSON string
    // early.
    EXPECT_EQ (transport.sent[0].body, "{\"email\": \"a@b.c\", \"password\": \"p\\\"w\"}");
    EXPECT_EQ (transport.sent[0].token, "");
    EXPECT_TRUE (api.signedIn());
    EXPECT_EQ (api.refreshToken(), "R1");
}

TEST_F (ApiTest, RefusedSignInIsNotRetriedAndKeepsNoTokens)
{
    transport.answers.push_back ({ 401, "{\"error\":{\"code\":\"bad_credentials\"}}" });
    EXPECT_EQ (api.signIn ("a@b.c", "x").error, "bad_credentials");
    EXPECT_EQ (transport.sent.size(), 1u);
    EXPECT_FALSE (api.signedIn());
}

TEST_F (ApiTest, UnauthorizedRequestIsRenewedOnceAndRetriedWithTheNewToken)
{
    signInAs ("A1", "R1");
    // The retry is refused as well. A client that renewed on every 401 would go round again and
    // send a fourth request.
    transport.answers = { { 401, {} }, tokens ("A2", "R2"), { 401, "{\"error\":{\"code\":\"unauthorized\"}}" } };

    const auto reply = api.get ("/v1/news");

    ASSERT_EQ (transport.sent.size(), 3u); // request, refresh, one retry: never a third attempt
    EXPECT_EQ (transport.sent[0].token, "A1");
    EXPECT_EQ (transport.sent[1].url, "https://service.test/v1/auth/refresh");
    EXPECT_EQ (transport.sent[1].body, "{\"refresh_token\": \"R1\"}");
    EXPECT_EQ (transport.sent[1].token, "");
    EXPECT_EQ (transport.sent[2].token, "A2");
    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (reply.error, "unauthorized");
}

TEST_F (ApiTest, WithoutRefreshTokenA401IsReturnedAsIs)
{
    transport.answers = { { 401, "{\"error\":{\"code\":\"unauthorized\"}}" } };
    // With no refresh token held, refresh() fails without sending anything.
    EXPECT_FALSE (api.refresh());
    EXPECT_TRUE (transport.sent.empty());

    const auto reply = api.get ("/v1/download/x/linux");
    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (transport.sent.size(), 1u);
}

TEST_F (ApiTest, RefusedRefreshEndsTheSessionButNoAnswerOrAServerFailureKeepsIt)
{
    int sessionEnds = 0;
    api.setSessionEndListener ([&sessionEnds] { ++sessionEnds; });

    // These statuses are a verdict on the refresh token itself, so it is dropped and the listener
    // is called exactly once.
    for (int status : { 400, 401, 403 })
    {
        signInAs ("A", "R");
        sessionEnds = 0;
        transport.answers = { { status, {} } };
        EXPECT_FALSE (api.refresh()) << status;
        EXPECT_FALSE (api.signedIn()) << status;
        EXPECT_EQ (api.refreshToken(), "") << status;
        EXPECT_EQ (sessionEnds, 1) << status;
    }

    // None of these says that the token is bad, so the session stays and the same R can be tried
    // again later.
    for (int status : { 0, 408, 429, 500, 502, 503, 504 })
    {
        signInAs ("A", "R");
        sessionEnds = 0;
        transport.answers = { { status, {} } };
        EXPECT_FALSE (api.refresh()) << status;
        EXPECT_TRUE (api.signedIn()) << status;
        EXPECT_EQ (api.refreshToken(), "R") << status;
        EXPECT_EQ (sessionEnds, 0) << status;
    }
}

TEST_F (ApiTest, RequestWhoseRenewalMeetsAServerFailureComesBackAsNoAnswer)
{
    for (int status : { 408, 429, 503 })
    {
        signInAs ("A1", "R1");
        transport.answers = { { 401, "{\"error\":{\"code\":\"unauthorized\"}}" }, { status, "{\"error\":{\"code\":\"internal\"}}" } };

        const auto reply = api.get ("/v1/download/x/linux");

        EXPECT_EQ (transport.sent.size(), 2u) << status; // no retry with the refused token
        // The script is empty by now, so a retry would have been a third logged request answered
        // with 500.
        EXPECT_EQ (reply.status, 0) << status;
        // Neither the first 401 nor the renewal's "internal" reaches the caller. A 401 would read
        // as a refused session, while the session is in fact kept.
        EXPECT_EQ (reply.error, "network") << status;
        EXPECT_EQ (api.refreshToken(), "R1") << status;

        // Once the service is back, the same tokens renew.
        transport.answers = { { 401, {} }, tokens ("A2", "R2"), { 200, "{}" } };
        EXPECT_TRUE (api.get ("/v1/download/x/linux").ok()) << status;
        EXPECT_EQ (api.refreshToken(), "R2") << status;
    }
}

TEST_F (ApiTest, AFailedRenewalLeavesARenewalDueWithTheWaitTheServiceAskedFor)
{
    struct Case
    {
        int status;
        const char* retryAfter;
        juce::int64 expectedWaitMs;
    };
    // The header counts seconds and the reply milliseconds, so "7" on a 503 becomes 7000. The same
    // "7" on a 500 is ignored and gives -1, which stands for no wait asked.
    const Case cases[] = { { 503, "7", 7000 }, { 429, "3", 3000 }, { 503, "", -1 }, { 500, "7", -1 }, { 0, "", -1 } };
    for (const auto& c : cases)
    {
        signInAs ("A1", "R1");
        EXPECT_FALSE (api.renewalDue()) << c.status;

        transport.answers = { { 401, "{\"error\":{\"code\":\"unauthorized\"}}" }, HttpResponse (c.status, "{}", {}, c.retryAfter) };
        const auto reply = api.get ("/v1/products");

        EXPECT_EQ (reply.status, 0) << c.status;
        EXPECT_EQ (reply.retryAfterMs, c.expectedWaitMs) << c.status;
        // The wait is kept in the client as well as in the reply, until a renewal succeeds and
        // sets it back to -1.
        EXPECT_EQ (api.renewalWaitAskedMs(), c.expectedWaitMs) << c.status;
        EXPECT_TRUE (api.renewalDue()) << c.status; // the access token was refused: the renewal goes first

        // A renewal that works settles it.
        transport.answers = { tokens ("A2", "R2") };
        EXPECT_TRUE (api.refresh()) << c.status;
        EXPECT_FALSE (api.renewalDue()) << c.status;
        EXPECT_EQ (api.renewalWaitAskedMs(), -1) << c.status;
    }

    // A plain request's 429 or 503 says how long to wait; other statuses never do.
    transport.answers = { HttpResponse (429, "{}", {}, "12"), HttpResponse (404, "{}", {}, "12") };
    EXPECT_EQ (api.get ("/v1/products").retryAfterMs, 12000);
    EXPECT_EQ (api.get ("/v1/products").retryAfterMs, -1);

    // Signed out, nothing is due.
    api.signOut();
    EXPECT_FALSE (api.renewalDue());
}

TEST_F (ApiTest, AnAccessTokenPastItsLifetimeMakesARenewalDue)
{
    // A lifetime of one second, short enough for the test to wait it out on the real clock.
    transport.answers = { { 200, "{\"access_token\":\"A\",\"refresh_token\":\"R\",\"expires_in\":1}" } };
    ASSERT_TRUE (api.signIn ("a@b.c", "p").ok());
    EXPECT_FALSE (api.renewalDue());

    // Polls rather than sleeping for a fixed time, so the test ends soon after the renewal falls
    // due; if it never does, the loop stops after ten seconds and the check below fails.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! api.renewalDue() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);
    EXPECT_TRUE (api.renewalDue());
}

TEST_F (ApiTest, RefreshAnswerWithoutRefreshTokenLeavesNoneForNextTime)
{
    // The answer carries no refresh token, and R0 is not kept in its place. The client counts as
    // signed in on the access token alone, but the next refresh() has nothing to send, so the log
    // stays at one request.
    transport.answers = { { 200, "{\"access_token\":\"A\"}" } };
    EXPECT_TRUE (api.resume ("R0"));
    EXPECT_TRUE (api.signedIn());
    EXPECT_EQ (transport.sent[0].body, "{\"refresh_token\": \"R0\"}");

    EXPECT_FALSE (api.refresh());
    EXPECT_EQ (transport.sent.size(), 1u);
}

TEST_F (ApiTest, PostOfNothingSendsAnEmptyObjectAndSignOutSendsNothing)
{
    transport.answers = { { 200, "{}" } };
    api.post ("/v1/auth/forgot-password", {});
    ASSERT_EQ (transport.sent.size(), 1u);
    EXPECT_EQ (transport.sent[0].body, "{}");

    // Signing out is local: the service is not told, and the log does not grow.
    api.signOut();
    EXPECT_EQ (transport.sent.size(), 1u);
}

TEST_F (ApiTest, PathSegmentsEscapeEverythingButUnreservedCharacters)
{
    // "." and ".." are escaped although dots are unreserved, because on their own they would mean
    // the current or parent directory; "..." has no such meaning and stays as it is. Other
    // characters are escaped per UTF-8 byte, so é, the bytes C3 A9, becomes %C3%A9.
    const struct
    {
        const char* text;
        const char* segment;
    } cases[] = {
        { "quilon", "quilon" },
        { "Quilon-2_x.1~b", "Quilon-2_x.1~b" },
        { "a/b", "a%2Fb" },
        { "../../v1/auth/refresh", "..%2F..%2Fv1%2Fauth%2Frefresh" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "...", "..." },
        { "a b?c#d&e=f%g+h", "a%20b%3Fc%23d%26e%3Df%25g%2Bh" },
        { "\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Api::pathSegment (juce::String::fromUTF8 (c.text)), c.segment) << c.text;
}
