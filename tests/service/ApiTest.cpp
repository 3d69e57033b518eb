/*
 * Checks the service client at three levels: how a raw answer becomes a reply, how the client
 * keeps, renews and drops its tokens, and how the default HTTP transport behaves against a
 * loopback server. The token tests replace the transport with a function that logs each request
 * and returns a prepared answer, so they need no network and can assert exactly what was sent and
 * in what order. Status 0 runs through all three levels as the sign that no usable answer came.
 */
#include "service/Api.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace
{
struct Request
{
    // An empty token means that the request went out unauthenticated. The transport's fifth
    // argument is not recorded.
    juce::String method, url, body, token;
};

/** Answers each exchange with the next scripted response and records what was sent. */
struct ScriptedTransport
{
    std::deque<HttpResponse> answers;
    std::vector<Request> sent;

    Api::Transport function()
    {
        // The function holds a pointer to this object, which therefore has to stay in place for as
        // long as a client may use it.
        return [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
            sent.push_back ({ m, u, b, t });
            // A request beyond the script gets a plain 500 and is still logged, so an unexpected
            // extra exchange shows up in the size of the log.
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
    // The values are pasted in without escaping, so they must not contain quotes or backslashes.
    return { 200, juce::String ("{\"access_token\":\"") + access + "\",\"refresh_token\":\"" + refresh + "\"}" };
}

class ApiClient : public ::testing::Test
{
protected:
    ScriptedTransport transport;
    // Declared after the transport, because its initialiser calls into it; it is also destroyed
    // first.
    Api api { "https://service.test", transport.function() };

    void signInAs (const char* access, const char* refresh)
    {
        transport.answers.push_back (tokens (access, refresh));
        ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
        // Drops the login from the log, so that index 0 is the first request the test itself
        // causes.
        transport.sent.clear();
    }
};
} // namespace

TEST (ApiParse, TurnsAnswersIntoReplies)
{
    auto r = Api::parse ({ 401, "{\"error\":{\"code\":\"bad_credentials\"}}" });
    EXPECT_EQ (r.status, 401);
    EXPECT_EQ (r.error, "bad_credentials");

    r = Api::parse ({ 200, "{\"error\":{\"code\":\"odd\"},\"x\":1}" });
    EXPECT_TRUE (r.ok());
    EXPECT_EQ (r.error, "odd"); // reported even on success; callers go by status

    r = Api::parse ({ 502, "<html>bad gateway</html>" });
    EXPECT_TRUE (r.json.isVoid());
    EXPECT_EQ (r.error, "");

    // Status 0 is the one case here where the error is made up by the client instead of being read
    // from the body.
    r = Api::parse ({ 0, {} });
    EXPECT_EQ (r.error, "network");
}

TEST (ApiParse, DeeplyNestedAnswerParsesAsNothingInsteadOfCrashing)
{
    // A parser that recurses once per bracket would need 100000 levels of stack for this text, so
    // the depth has to be limited before or during parsing. The result is then void, as for any
    // text that is not JSON.
    const auto hostile = juce::String::repeatedString ("[", 100000);
    const auto r = Api::parse ({ 200, hostile });
    EXPECT_TRUE (r.json.isVoid());

    // Brackets inside strings do not count as nesting.
    const auto r2 = Api::parse ({ 200, "{\"x\":\"" + hostile + "\"}" });
    EXPECT_EQ (r2.json["x"].toString().length(), 100000);
}

TEST_F (ApiClient, SignInSendsCredentialsUnauthenticatedAndKeepsTokens)
{
    transport.answers.push_back (tokens ("A1", "R1"));
    // The quote in the password checks the escaping: p"w has to appear as p\"w inside the JSON
    // body below.
    EXPECT_TRUE (api.signIn ("a@b.c", "p\"w").ok());

    ASSERT_EQ (transport.sent.size(), 1u);
    EXPECT_EQ (transport.sent[0].method, "POST");
    EXPECT_EQ (transport.sent[0].url, "https://service.test/v1/auth/login");
    EXPECT_EQ (transport.sent[0].body, "{\"email\": \"a@b.c\", \"password\": \"p\\\"w\"}");
    EXPECT_EQ (transport.sent[0].token, "");
    EXPECT_TRUE (api.signedIn());
    EXPECT_EQ (api.refreshToken(), "R1");
}

TEST_F (ApiClient, RefusedSignInIsNotRetriedAndKeepsNoTokens)
{
    // A 401 to the login itself means wrong credentials and not an expired token, so it must not
    // start a renewal. One logged request proves that.
    transport.answers.push_back ({ 401, "{\"error\":{\"code\":\"bad_credentials\"}}" });
    EXPECT_EQ (api.signIn ("a@b.c", "x").error, "bad_credentials");
    EXPECT_EQ (transport.sent.size(), 1u);
    EXPECT_FALSE (api.signedIn());
}

TEST_F (ApiClient, UnauthorizedRequestIsRenewedOnceAndRetriedWithTheNewToken)
{
    signInAs ("A1", "R1");
    // The script covers the whole exchange: A1 is refused, the renewal grants A2 and R2, and the
    // retry with A2 is refused as well. The caller gets that last 401 with its error code, and no
    // second renewal begins.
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

TEST_F (ApiClient, WithoutRefreshTokenA401IsReturnedAsIs)
{
    // Nobody has signed in here, so there is no refresh token: refresh() gives up without sending,
    // which leaves the scripted 401 for the get below.
    transport.answers = { { 401, "{\"error\":{\"code\":\"unauthorized\"}}" } };
    EXPECT_FALSE (api.refresh());
    EXPECT_TRUE (transport.sent.empty());

    const auto reply = api.get ("/v1/download/x/linux");
    EXPECT_EQ (reply.status, 401);
    EXPECT_EQ (transport.sent.size(), 1u);
}

TEST_F (ApiClient, RefusedRefreshEndsTheSessionButNoAnswerKeepsIt)
{
    // Any answer other than a grant ends the session, even a 500. Both tokens are gone afterwards,
    // so each round signs in again.
    for (int status : { 400, 401, 500 })
    {
        signInAs ("A", "R");
        transport.answers = { { status, {} } };
        EXPECT_FALSE (api.refresh()) << status;
        EXPECT_FALSE (api.signedIn()) << status;
        EXPECT_EQ (api.refreshToken(), "") << status;
    }

    // With status 0 the service has decided nothing, so the tokens stay and a later attempt can
    // still succeed.
    signInAs ("A", "R");
    transport.answers = { { 0, {} } };
    EXPECT_FALSE (api.refresh());
    EXPECT_TRUE (api.signedIn());
    EXPECT_EQ (api.refreshToken(), "R");
}

TEST_F (ApiClient, RefreshAnswerWithoutRefreshTokenLeavesNoneForNextTime)
{
    // resume() trades the given token at the refresh endpoint. The answer brings no new refresh
    // token and R0 is not kept in its place, so the session is live but cannot be renewed: the
    // second refresh() sends nothing and the log stays at one entry.
    transport.answers = { { 200, "{\"access_token\":\"A\"}" } };
    EXPECT_TRUE (api.resume ("R0"));
    EXPECT_TRUE (api.signedIn());
    EXPECT_EQ (transport.sent[0].body, "{\"refresh_token\": \"R0\"}");

    EXPECT_FALSE (api.refresh());
    EXPECT_EQ (transport.sent.size(), 1u);
}

TEST_F (ApiClient, PostOfNothingSendsAnEmptyObjectAndSignOutSendsNothing)
{
    transport.answers = { { 200, "{}" } };
    // An empty var has to become {} and not null, so that the body is still a JSON object.
    api.post ("/v1/auth/forgot-password", {});
    ASSERT_EQ (transport.sent.size(), 1u);
    EXPECT_EQ (transport.sent[0].body, "{}");

    // Signing out is local to the client: the log does not grow.
    api.signOut();
    EXPECT_EQ (transport.sent.size(), 1u);
}

//==============================================================================
TEST (ApiDefaultHttp, SendsHeadersBodyAndCapturesStatusOverLoopback)
{
    LoopbackServer loopback;
    std::string lastBody, lastMethod, lastContentType, lastAuthorization;

    // Runs on the server's side and fills the strings before the answer goes out, so they are set
    // once the client's call returns.
    auto record = [&] (const httplib::Request& req, httplib::Response& res) {
        lastContentType = req.get_header_value ("Content-Type");
        lastAuthorization = req.has_header ("Authorization") ? req.get_header_value ("Authorization") : "(none)";
        lastBody = req.body;
        lastMethod = req.method;
        // Both statuses carry the same body, which lets the last check below show that the body of
        // a 404 is handed back too.
        res.status = req.path == "/missing" ? 404 : 201;
        res.set_content ("{\"seen\":true}", "application/json");
    };
    // Only GET and POST have handlers, so a request really sent as PUT would never reach record.
    loopback.server.Get ("/.*", record);
    loopback.server.Post ("/.*", record);
    loopback.start();

    const auto http = Api::defaultHttp();

    auto response = http ("GET", loopback.base() + "/v1/products?lang=de", {}, "tok", {});
    EXPECT_EQ (response.status, 201);
    EXPECT_EQ (response.body, "{\"seen\":true}");
    EXPECT_EQ (lastMethod, "GET");
    EXPECT_EQ (lastContentType, "application/json");
    EXPECT_EQ (lastAuthorization, "Bearer tok");

    response = http ("POST", loopback.base() + "/v1/auth/login", "{\"a\":1}", {}, {});
    EXPECT_EQ (lastMethod, "POST");
    EXPECT_EQ (lastBody, "{\"a\":1}");
    EXPECT_EQ (lastContentType, "application/json");
    EXPECT_EQ (lastAuthorization, "(none)");

    response = http ("PUT", loopback.base() + "/missing", "ignored", {}, {});
    EXPECT_EQ (lastMethod, "GET"); // anything but "POST" is a GET
    EXPECT_EQ (response.status, 404);
    EXPECT_EQ (response.body, "{\"seen\":true}");
}

TEST (ApiDefaultHttp, NothingListeningGivesStatusZero)
{
    // Starting a server and destroying it at the end of the block yields a port number that was
    // free a moment ago and has no listener now.
    int port = 0;
    {
        LoopbackServer closed;
        closed.start();
        port = closed.port;
    }

    const auto response = Api::defaultHttp() ("GET", "http://127.0.0.1:" + juce::String (port) + "/v1/news", {}, {}, {});
    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (response.body, "");
    EXPECT_EQ (Api::parse (response).error, "network");
}

TEST (ApiDefaultHttp, HugeEndlessAndRedirectedAnswersAreNotUsed)
{
    // Declared before the server, and so destroyed after it: the endless handler reads the flag by
    // reference for as long as the server lives.
    std::atomic<bool> stop { false };
    LoopbackServer loopback;
    loopback.server.Get ("/small", [] (const httplib::Request&, httplib::Response& res) { res.set_content ("{\"products\":[]}", "application/json"); });
    loopback.server.Get ("/huge", [] (const httplib::Request&, httplib::Response& res) {
        // 17 << 20 is 17825792 spaces, followed by a valid empty object. The text would parse, so
        // its size alone is the reason to refuse it.
        res.set_content (std::string (17 << 20, ' ') + "{}", "application/json");
    });
    loopback.server.Get ("/endless", [&] (const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider ("application/json", [&] (size_t, httplib::DataSink& sink) {
            const std::string block (1 << 16, '[');
            // Ends the stream when the test sets the flag or when the client has hung up and the
            // write fails. Without the flag, a connection that stayed open could keep the server
            // from stopping.
            return ! stop && sink.write (block.data(), block.size());
        });
    });
    loopback.server.Get ("/moved", [&] (const httplib::Request&, httplib::Response& res) { res.set_redirect (loopback.base() + "/small"); });
    loopback.start();

    const auto http = Api::defaultHttp();
    EXPECT_EQ (http ("GET", loopback.base() + "/small", {}, {}, {}).status, 200);

    // A refused answer looks just like no answer at all: status 0 and an empty body, which
    // Api::parse reports as "network". No part of what had already been read is passed on.
    for (const auto* path : { "/huge", "/endless" })
    {
        const auto response = http ("GET", loopback.base() + path, {}, {}, {});
        EXPECT_EQ (response.status, 0) << path;
        EXPECT_EQ (response.body, "") << path;
    }
    stop = true;

    // Not followed: the redirect's own status comes back, and nothing of where it leads.
    const auto moved = http ("GET", loopback.base() + "/moved", {}, {}, {});
    EXPECT_EQ (moved.status, 302);
    EXPECT_FALSE (Api::parse (moved).ok());
}

//==============================================================================
/** A client whose transport answers through a handler the test sets; the handler may act on
    the client in between, as another thread would while the request is out. */
class ApiInterleaved : public ::testing::Test
{
protected:
    std::vector<Request> sent;
    std::function<HttpResponse (const Request&)> answer;
    // The refresh tokens given to the renewal listener, in order.
    std::vector<juce::String> told;

    Api api { "https://service.test", [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
                 // Copies: the handler may send again (growing the log) or replace itself.
                 sent.push_back ({ m, u, b, t });
                 const auto request = sent.back();
                 const auto handler = answer;
                 return handler (request);
             } };

    void SetUp() override
    {
        // Registered before the sign-in, yet the tests find nothing from it in the list: a sign-in
        // does not count as a renewal.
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

TEST_F (ApiInterleaved, RequestWhoseTokenWasReplacedMeanwhileRetriesWithoutRenewingAgain)
{
    // The get goes out with A1, the nested refresh() brings A2, and only then does the 401 for A1
    // come back. The client has to notice that its current token is no longer the one it sent and
    // go straight to the retry, which gives three requests with a single renewal among them.
    answer = [this] (const Request& r) -> HttpResponse {
        if (isRefresh (r))
            return tokens ("A2", "R2");
        if (r.token == "A1")
        {
            // This runs on the same thread, inside the outer get. The client therefore cannot be
            // holding an ordinary mutex across its exchange that refresh() needs too, or the test
            // would hang here.
            EXPECT_TRUE (api.refresh()); // another request renews before this 401 comes back
            return { 401, {} };
        }
        return { 200, "{}" };
    };

    const auto reply = api.get ("/v1/download/x/linux");

    EXPECT_TRUE (reply.ok());
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[2].token, "A2");
    EXPECT_EQ (refreshesSent(), 1);
    EXPECT_EQ (told, std::vector<juce::String> { "R2" });
    EXPECT_EQ (api.refreshToken(), "R2");
}

TEST_F (ApiInterleaved, AnswerToARenewalOvertakenBySignOutOrSignInIsDropped)
{
    struct Case
    {
        const char* name;
        int status; // of the renewal's answer
        // Called from inside the transport, after the renewal was sent and before its answer is
        // returned.
        std::function<void (Api&)> meanwhile;
        bool signedInAfter;
        const char* refreshAfter;
    };

    // The sign-in passes through the same handler, which would answer it with 500 as it is not a
    // refresh. The handler is therefore swapped for the login and put back afterwards.
    const auto signInAgain = [this] (Api& a) {
        const auto renewalAnswer = answer;
        answer = [] (const Request&) { return tokens ("B1", "S1"); };
        ASSERT_TRUE (a.signIn ("a@b.c", "pw").ok());
        answer = renewalAnswer;
    };

    // Granted and refused are each paired with both ways of replacing the session. The later
    // action wins: a late grant must not bring back a session that was signed out, and a late
    // refusal must not end the new one.
    const Case cases[] = {
        { "granted, then signed out", 200, [] (Api& a) { a.signOut(); }, false, "" },
        { "refused, then signed out", 401, [] (Api& a) { a.signOut(); }, false, "" },
        { "granted, then signed in anew", 200, signInAgain, true, "S1" },
        { "refused, then signed in anew", 401, signInAgain, true, "S1" },
    };

    for (const auto& c : cases)
    {
        // Earlier cases leave the client signed out or holding S1, so each one starts from A1 and
        // R1 with an empty list.
        answer = [] (const Request&) { return tokens ("A1", "R1"); };
        ASSERT_TRUE (api.signIn ("a@b.c", "pw").ok());
        told.clear();

        answer = [this, &c] (const Request& r) -> HttpResponse {
            if (! isRefresh (r))
                return { 500, {} };
            c.meanwhile (api); // while the renewal is out
            return c.status == 200 ? tokens ("A2", "R2") : HttpResponse { c.status, {} };
        };

        // False even where the service granted A2 and R2, because those tokens belong to a session
        // that no longer exists.
        EXPECT_FALSE (api.refresh()) << c.name;
        EXPECT_EQ (api.signedIn(), c.signedInAfter) << c.name;
        EXPECT_EQ (api.refreshToken(), c.refreshAfter) << c.name;
        EXPECT_TRUE (told.empty()) << c.name;
    }
}

TEST_F (ApiInterleaved, ListenerHearsOfEachSuccessfulRenewalOnly)
{
    int round = 0;
    // Four calls take the four branches in turn. Only rounds 1 and 3 grant tokens, so the listener
    // hears R2 and R3. Round 3 can succeed only because the silence in round 2 left R2 in place.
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
    // A resume that succeeds is a renewal to the listener, which is told R4 even though the same
    // token was passed in.
    EXPECT_TRUE (api.resume ("R4"));
    EXPECT_EQ (told.back(), "R4");
}
