#pragma once

#include <juce_core/juce_core.h>

/** What a transport got back from one HTTP exchange. */
struct HttpResponse
{
    int status = 0; // 0 when no answer arrived
    juce::String body;
};

//==============================================================================
/**
    The client of the account and catalogue service: JSON requests to one base address,
    the session's bearer token attached, one renewal and retry after a 401.

    The HTTP exchange itself is a transport function handed in at construction, so the
    client logic can be exercised without a network. Safe to call from several threads.
*/
class Api
{
public:
    /** Method, absolute URL, JSON body, bearer token (empty for none). */
    using Transport = std::function<HttpResponse (const juce::String&, const juce::String&, const juce::String&, const juce::String&)>;

    /** One answer of the service, turned into a uniform record. */
    struct Reply
    {
        int status = 0;
        juce::var json;
        juce::String error; // the service's error code; "network" when nothing answered

        bool ok() const noexcept { return status >= 200 && status <= 299; }
    };

    /** A client of the service at this base address (no trailing "/" needed), speaking through
        the given transport. Starts signed out. */
    Api (juce::String baseAddress, Transport transport);

    /** The real transport, on JUCE's URL streams. Blocks the calling thread (never the message
        thread) until the answer is read; status 0 when nothing answered. */
    static Transport defaultHttp();

    /** Turns a transport's answer into a reply: the body parsed as JSON (void when it does not
        parse), the service's error code, or "network" when the status is 0. */
    static Reply parse (const HttpResponse& response);

    /** The one request path: sends and, when authenticated and answered 401, renews once and
        retries. Any thread; blocks for the exchange. The reply's status decides success. */
    Reply send (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated);

    /** An authenticated GET of a path below the base address (see send). */
    Reply get (const juce::String& path);

    /** An unauthenticated POST of a JSON body to a path below the base address (see send). */
    Reply post (const juce::String& path, const juce::var& body);

    /** Exchanges the refresh token for new tokens; true when that worked. A refusal (401)
        forgets both tokens; a network failure keeps them. Any thread; blocks. */
    bool refresh();

    /** Signs in with e-mail and password, keeping the tokens of a successful answer. Any
        thread; blocks. A failed reply leaves the tokens as they were. */
    Reply signIn (const juce::String& email, const juce::String& password);

    /** Installs a stored refresh token, then renews with it; false when the renewal failed. */
    bool resume (const juce::String& storedRefreshToken);

    /** Forgets both tokens; nothing is sent. */
    void signOut();

    /** True while an access or refresh token is held. Any thread. */
    bool signedIn() const;

    /** A copy of the current refresh token, empty when none is held. Any thread. */
    juce::String refreshToken() const;

    /** The service's base address, as given at construction. */
    const juce::String& baseAddress() const noexcept { return base; }

    /** One-line JSON, as every request body is written. */
    static juce::String toJsonLine (const juce::var& value);

private:
    const juce::String base;
    const Transport transport;

    mutable juce::CriticalSection tokenLock;
    juce::String accessToken, refreshTokenValue;

    Reply exchange (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Api)
};
