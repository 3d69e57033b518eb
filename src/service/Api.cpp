#include "service/Api.h"

#include "core/Json.h"
#include "core/RetryAfter.h"
#include "core/SteadyClock.h"
#include "core/UserAgent.h"

namespace
{
/** Also the stall bound: JUCE's transfer fails below 100 bytes a second for this long. */
constexpr int connectionTimeoutMs = 10000;

/** Far beyond any real answer: an endless or huge one is dropped before it fills memory. */
constexpr size_t maxBodyBytes = 16 << 20;

/** Reads a whole answer up to the cap; false when there is more. */
bool readCapped (juce::InputStream& stream, juce::String& body)
{
    juce::MemoryOutputStream received;
    juce::HeapBlock<char> block (1 << 16);
    for (;;)
    {
        const auto got = stream.read (block.get(), 1 << 16);
        if (got <= 0)
            break;
        received.write (block.get(), static_cast<size_t> (got));
        if (received.getDataSize() > maxBodyBytes)
            return false;
    }
    body = received.toUTF8();
    return true;
}
/** Answers that say nothing about the credentials: a server failing, overloaded or too slow to
    read the request. Like no answer at all, they leave the session as it was. */
bool unanswered (int status)
{
    return status == 0 || status == 408 || status == 429 || (status >= 500 && status <= 599);
}
} // namespace

Api::Api (juce::String baseAddress, Transport transportToUse)
    : base (std::move (baseAddress)),
      transport (std::move (transportToUse))
{
    jassert (transport != nullptr);
}

juce::String Api::toJsonLine (const juce::var& value)
{
    // On a single line, with at most 15 decimal places.
    return juce::JSON::toString (value, true, 15);
}

juce::String Api::pathSegment (const juce::String& text)
{
    // "." and ".." are unreserved characters, yet as a whole segment they name a folder.
    const bool onlyDots = text == "." || text == "..";

    juce::MemoryOutputStream escaped;
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = static_cast<unsigned char> (*c);
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        if (alphanumeric || byte == '-' || byte == '_' || byte == '~' || (byte == '.' && ! onlyDots))
            escaped.writeByte (static_cast<char> (byte));
        else
            escaped << '%' << juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2).toUpperCase();
    }
    return escaped.toString();
}

Api::Transport Api::defaultHttp()
{
    return [] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& ifNoneMatch) {
        HttpResponse result;

        juce::String headers ("Content-Type: application/json");
        headers << "\r\nUser-Agent: " << vlm::userAgent();
        if (token.isNotEmpty())
            headers << "\r\nAuthorization: Bearer " << token;
        if (ifNoneMatch.isNotEmpty())
            headers << "\r\nIf-None-Match: " << ifNoneMatch;

        const bool isPost = method == "POST";
        juce::StringPairArray responseHeaders;

        juce::URL address (url);
        if (isPost)
            address = address.withPOSTData (body);

        const auto options = juce::URL::InputStreamOptions (isPost ? juce::URL::ParameterHandling::inPostData
                                                                   : juce::URL::ParameterHandling::inAddress)
                                 .withExtraHeaders (headers)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withNumRedirectsToFollow (0) // the service never redirects; a redirect could downgrade to HTTP
                                 .withStatusCode (&result.status)
                                 .withResponseHeaders (&responseHeaders);

        if (auto stream = address.createInputStream (options))
        {
            // An answer past the cap is no answer: nothing of it is used.
            if (! readCapped (*stream, result.body))
                return HttpResponse {};
        }

        // The array matches names in any case.
        result.etag = responseHeaders["ETag"].trim();
        result.retryAfter = responseHeaders["retry-after"].trim();

        return result;
    };
}

Api::Reply Api::parse (const HttpResponse& response)
{
    Reply reply;
    reply.status = response.status;
    reply.json = vlm::parseJson (response.body);
    reply.error = response.status != 0 ? reply.json["error"]["code"].toString()
                                       : juce::String ("network");
    reply.etag = response.etag;
    if (response.status == 429 || response.status == 503)
        reply.retryAfterMs = vlm::retryAfterMs (response.retryAfter, juce::Time::getCurrentTime());
    return reply;
}

Api::Reply Api::exchange (const juce::String& method, const juce::String& path, const juce::String& body, const juce::String& token, const juce::String& ifNoneMatch)
{
    return parse (transport (method, base + path, body, token, ifNoneMatch));
}

Api::Reply Api::send (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated, const juce::String& ifNoneMatch)
{
    if (! authenticated)
        return exchange (method, path, body, {}, ifNoneMatch);

    juce::String token;
    {
        std::unique_lock<std::mutex> held (tokenLock);
        waitForRenewal (held); // its outcome is a better token than the one it replaces
        token = accessToken;
    }

    auto reply = exchange (method, path, body, token, ifNoneMatch);

    if (reply.status != 401)
        return reply;

    bool renewalUnanswered = false;
    const auto retryToken = tokenForRetry (token, renewalUnanswered);
    if (retryToken.isNotEmpty())
        return exchange (method, path, body, retryToken, ifNoneMatch);

    // The session still stands; what failed is the service, so the request is reported as
    // one that got no answer, with the wait the service asked for.
    if (! renewalUnanswered)
        return reply;

    auto unansweredReply = parse (HttpResponse {});
    unansweredReply.retryAfterMs = renewalWaitAskedMs();
    return unansweredReply;
}

juce::String Api::tokenForRetry (const juce::String& refusedToken, bool& renewalUnanswered)
{
    std::unique_lock<std::mutex> held (tokenLock);

    if (renewing)
    {
        waitForRenewal (held); // and go by its outcome: one failed attempt is enough
    }
    else if (accessToken == refusedToken && ! renew (held))
    {
        renewalUnanswered = lastRenewalUnanswered;
        return {};
    }

    if (accessToken == refusedToken)
        renewalUnanswered = ! lastRenewalWorked && lastRenewalUnanswered;

    // Replaced since the request went (empty when the session ended): no renewal of ours needed.
    return accessToken != refusedToken ? accessToken : juce::String();
}

// Waits for the count to change, not for the flag to clear: another renewal may start before this
// thread wakes. If the count was 4, reaching 5 ends the wait even when renewing is set again.
void Api::waitForRenewal (std::unique_lock<std::mutex>& held)
{
    if (! renewing)
        return;

    const auto ended = renewalsEnded;
    renewalEnded.wait (held, [this, ended] { return renewalsEnded != ended; });
}

bool Api::renew (std::unique_lock<std::mutex>& held)
{
    jassert (! renewing);
    const auto sent = refreshTokenValue;

    if (sent.isEmpty())
    {
        lastRenewalUnanswered = false; // nothing to renew with: the session is gone already
        return false;
    }

    // Others wait on the flag, not on the lock, while the request is out.
    renewing = true;
    held.unlock();
    const auto reply = exchange ("POST", "/v1/auth/refresh", toJsonLine (vlm::jsonObject ({ { "refresh_token", sent } })), {});
    held.lock();
    renewing = false;
    ++renewalsEnded;

    // A sign-out or a new sign-in meanwhile has the last word over this answer.
    const bool stillOurs = refreshTokenValue == sent;
    const bool worked = stillOurs && reply.ok();

    if (worked)
        takeTokens (reply.json);
    const bool refused = stillOurs && ! worked && ! unanswered (reply.status);
    if (refused)
    {
        accessToken.clear();
        refreshTokenValue.clear();
    }

    lastRenewalWorked = worked;
    lastRenewalUnanswered = stillOurs && ! worked && ! refused;
    lastRenewalAskedMs = lastRenewalUnanswered ? reply.retryAfterMs : -1;
    renewalEnded.notify_all();

    if (refused && sessionEndListener != nullptr)
    {
        const auto listener = sessionEndListener;
        held.unlock();
        listener();
        held.lock();
    }

    if (worked && renewalListener != nullptr && refreshTokenValue.isNotEmpty())
    {
        const auto listener = renewalListener;
        const auto fresh = refreshTokenValue;
        held.unlock();
        listener (fresh);
        held.lock();
    }

    return worked;
}

Api::Reply Api::get (const juce::String& path, const juce::String& ifNoneMatch)
{
    return send ("GET", path, {}, true, ifNoneMatch);
}

Api::Reply Api::post (const juce::String& path, const juce::var& body)
{
    // A missing body is sent as an empty JSON object.
    return send ("POST", path, toJsonLine (body.isVoid() ? juce::var (new juce::DynamicObject()) : body), true);
}

// Joins a renewal already under way and returns its outcome instead of sending the same refresh
// token twice.
bool Api::refresh()
{
    std::unique_lock<std::mutex> held (tokenLock);

    if (! renewing)
        return renew (held);

    waitForRenewal (held);
    return lastRenewalWorked;
}

Api::Reply Api::signIn (const juce::String& email, const juce::String& password)
{
    auto reply = exchange ("POST", "/v1/auth/login", toJsonLine (vlm::jsonObject ({ { "email", email }, { "password", password } })), {});

    if (reply.ok())
    {
        const std::lock_guard<std::mutex> held (tokenLock);
        takeTokens (reply.json);
        lastRenewalUnanswered = false;
        lastRenewalAskedMs = -1;
    }

    return reply;
}

bool Api::resume (const juce::String& storedRefreshToken)
{
    std::unique_lock<std::mutex> held (tokenLock);
    // Here the flag itself must be clear, since renew() may not start beside another renewal; a
    // changed count would not guarantee that.
    renewalEnded.wait (held, [this] { return ! renewing; });
    refreshTokenValue = storedRefreshToken;
    return renew (held);
}

void Api::takeTokens (const juce::var& answer)
{
    accessToken = answer["access_token"].toString();
    refreshTokenValue = answer["refresh_token"].toString();

    const auto lifetimeSeconds = static_cast<juce::int64> (answer["expires_in"]);
    accessExpiresMs = lifetimeSeconds > 0 ? vlm::steadyMilliseconds() + lifetimeSeconds * 1000 : 0;
}

bool Api::renewalDue() const
{
    const std::lock_guard<std::mutex> held (tokenLock);
    if (refreshTokenValue.isEmpty())
        return false;

    return accessToken.isEmpty() || lastRenewalUnanswered || (accessExpiresMs > 0 && vlm::steadyMilliseconds() >= accessExpiresMs);
}

juce::int64 Api::renewalWaitAskedMs() const
{
    const std::lock_guard<std::mutex> held (tokenLock);
    return lastRenewalAskedMs;
}

void Api::signOut()
{
    const std::lock_guard<std::mutex> held (tokenLock);
    accessToken.clear();
    refreshTokenValue.clear();
    lastRenewalUnanswered = false;
    lastRenewalAskedMs = -1;
}

bool Api::signedIn() const
{
    const std::lock_guard<std::mutex> held (tokenLock);
    // Says that a token is held, not that the service still accepts it.
    return accessToken.isNotEmpty();
}

juce::String Api::refreshToken() const
{
    const std::lock_guard<std::mutex> held (tokenLock);
    return refreshTokenValue;
}

void Api::setRenewalListener (RenewalListener listener)
{
    const std::lock_guard<std::mutex> held (tokenLock);
    renewalListener = std::move (listener);
}

void Api::setSessionEndListener (SessionEndListener listener)
{
    const std::lock_guard<std::mutex> held (tokenLock);
    sessionEndListener = std::move (listener);
}
