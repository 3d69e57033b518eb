#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>

/** What a transport got back from one HTTP exchange. */
struct HttpResponse
{
    HttpResponse() = default;
    HttpResponse (int statusCode, juce::String bodyText, juce::String entityTag = {}, juce::String retryAfterValue = {})
        : status (statusCode), body (std::move (bodyText)), etag (std::move (entityTag)), retryAfter (std::move (retryAfterValue)) {}

    int status = 0; // 0 when no answer arrived
    juce::String body;
    juce::String etag; // the answer's ETag header, empty when it sent none
    juce::String retryAfter; // the answer's Retry-After header, empty when it sent none
};

//==============================================================================
/**
    The client of the account and catalogue service: JSON requests to one base address,
    the session's bearer token attached, one renewal and retry after a 401.

    The service takes each refresh token once, so renewals run one at a time: a request
    that meets a renewal in progress waits for it and goes on with its outcome.

    The HTTP exchange itself is a transport function handed in at construction, so the
    client logic can be exercised without a network. Safe to call from several threads.
*/
class Api
{
public:
    /** Method, absolute URL, JSON body, bearer token (empty for none), the entity tag to send
        as If-None-Match (empty for none). */
    using Transport = std::function<HttpResponse (const juce::String&, const juce::String&, const juce::String&, const juce::String&, const juce::String&)>;

    /** Told the new refresh token after each successful renewal. */
    using RenewalListener = std::function<void (const juce::String& newRefreshToken)>;

    /** Told when the service refused a renewal and the session's tokens are gone. */
    using SessionEndListener = std::function<void()>;

    /** One answer of the service, turned into a uniform record. */
    struct Reply
    {
        int status = 0;
        juce::var json;
        juce::String error; // the service's error code; "network" when nothing answered
        juce::String etag; // the answer's entity tag, empty when it sent none
        juce::int64 retryAfterMs = -1; // how long a 429 or 503 asked to be left alone; -1: it did not say

        bool ok() const noexcept { return status >= 200 && status <= 299; }

        /** 304: what was asked for with its entity tag has not changed. */
        bool unchanged() const noexcept { return status == 304; }
    };

    /** A client of the service at this base address (no trailing "/" needed), speaking through
        the given transport. Starts signed out. */
    Api (juce::String baseAddress, Transport transport);

    /** The real transport, on JUCE's URL streams. Blocks the calling thread (never the message
        thread) until the answer is read; status 0 when nothing usable answered: no answer, a
        transfer that stalled, or a body past 16 MiB. Redirects are not followed. */
    static Transport defaultHttp();

    /** Turns a transport's answer into a reply: the body parsed as JSON (void when it does not
        parse), the service's error code, or "network" when the status is 0, and for a 429 or
        503 the wait its Retry-After asks for. */
    static Reply parse (const HttpResponse& response);

    /** The one request path: sends and, when authenticated and answered 401, renews once and
        retries. Any thread; blocks for the exchange. The reply's status decides success.

        An authenticated request waits for a renewal in progress before it goes. After a 401
        it retries at once when its token has been replaced meanwhile, waits for a renewal in
        progress and retries with its outcome, or else renews itself. A renewal that got no
        answer, or 408, 429 or a 5xx, keeps the session and turns the reply into a "network"
        one (status 0), which carries the renewal's Retry-After. */
    Reply send (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated, const juce::String& ifNoneMatch = {});

    /** An authenticated GET of a path below the base address (see send). With an entity tag
        of an earlier answer, an unchanged resource comes back as 304 with no body. */
    Reply get (const juce::String& path, const juce::String& ifNoneMatch = {});

    /** An authenticated POST of a JSON body to a path below the base address (see send). */
    Reply post (const juce::String& path, const juce::var& body);

    /** Exchanges the refresh token for new tokens; true when that worked. A refusal forgets
        both tokens, unless they were replaced meanwhile; no answer, or 408, 429 or a 5xx,
        keeps them. When a
        renewal is already in progress, waits for it and returns its outcome instead of sending
        a second one. New tokens that arrive after a sign-out or a new sign-in are dropped.
        Any thread; blocks. */
    bool refresh();

    /** Signs in with e-mail and password, keeping the tokens of a successful answer. Any
        thread; blocks. A failed reply leaves the tokens as they were. */
    Reply signIn (const juce::String& email, const juce::String& password);

    /** Installs a stored refresh token, then renews with it; false when the renewal failed.
        A renewal already in progress ends first. */
    bool resume (const juce::String& storedRefreshToken);

    /** True when the session's next request would need a renewal first: the access token's
        lifetime has passed, or the last renewal got no answer (or 408, 429, a 5xx) and the
        tokens were kept. An offline hub then asks with the renewal alone: one request that
        tells whether the service is back, instead of a request bound to be refused first.
        False when signed out. Any thread. */
    bool renewalDue() const;

    /** The wait the service asked for (Retry-After) in the last renewal that failed without
        a refusal; -1 when it said nothing. Any thread. */
    juce::int64 renewalWaitAskedMs() const;

    /** Forgets both tokens; nothing is sent. */
    void signOut();

    /** True while an access or refresh token is held. Any thread. */
    bool signedIn() const;

    /** A copy of the current refresh token, empty when none is held. Any thread. */
    juce::String refreshToken() const;

    /** Sets who is told of each successful renewal (nullptr: nobody). The listener is called
        on the thread that renewed, with no lock held, after the new tokens are in place;
        two quick renewals may tell it in either order, so it should compare the token with
        refreshToken() before keeping it. Any thread. */
    void setRenewalListener (RenewalListener listener);

    /** Sets who is told when the service refuses a renewal of the session's own tokens, which
        are then gone (nullptr: nobody). Not told for a sign-out, nor when nothing answered
        or the service failed (408, 429, 5xx).
        Called on the thread that renewed, with no lock held. Any thread. */
    void setSessionEndListener (SessionEndListener listener);

    /** The service's base address, as given at construction. */
    const juce::String& baseAddress() const noexcept { return base; }

    /** A text made safe to stand as one segment of a request path: every byte of its UTF-8
        but letters, digits and "-._~" percent-encoded, and the dots of "." or ".." too, so
        that no name can reach another path. */
    static juce::String pathSegment (const juce::String& text);

    /** One-line JSON, as every request body is written. */
    static juce::String toJsonLine (const juce::var& value);

private:
    const juce::String base;
    const Transport transport;

    // A plain mutex rather than a CriticalSection, for the condition variable's sake.
    mutable std::mutex tokenLock;
    std::condition_variable renewalEnded;
    juce::String accessToken, refreshTokenValue;
    RenewalListener renewalListener;
    SessionEndListener sessionEndListener;
    bool renewing = false;
    bool lastRenewalWorked = false;
    bool lastRenewalUnanswered = false; // failed without a refusal: the tokens were kept
    juce::int64 lastRenewalAskedMs = -1; // its Retry-After
    juce::int64 accessExpiresMs = 0; // steady clock; 0 when the service gave no lifetime
    juce::uint64 renewalsEnded = 0;

    Reply exchange (const juce::String& method, const juce::String& path, const juce::String& body, const juce::String& token, const juce::String& ifNoneMatch = {});
    juce::String tokenForRetry (const juce::String& refusedToken, bool& renewalUnanswered);
    bool renew (std::unique_lock<std::mutex>& held);
    void waitForRenewal (std::unique_lock<std::mutex>& held);
    void takeTokens (const juce::var& answer);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Api)
};
