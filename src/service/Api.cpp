#include "service/Api.h"

#include "core/Json.h"

namespace
{
constexpr int connectionTimeoutMs = 10000;

} // namespace

Api::Api (juce::String baseAddress, Transport transportToUse)
    : base (std::move (baseAddress)),
      transport (std::move (transportToUse))
{
    jassert (transport != nullptr);
}

juce::String Api::toJsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

Api::Transport Api::defaultHttp()
{
    return [] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token) {
        HttpResponse result;

        juce::String headers ("Content-Type: application/json");
        if (token.isNotEmpty())
            headers << "\r\nAuthorization: Bearer " << token;

        const bool isPost = method == "POST";

        juce::URL address (url);
        if (isPost)
            address = address.withPOSTData (body);

        const auto options = juce::URL::InputStreamOptions (isPost ? juce::URL::ParameterHandling::inPostData
                                                                   : juce::URL::ParameterHandling::inAddress)
                                 .withExtraHeaders (headers)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withStatusCode (&result.status);

        if (auto stream = address.createInputStream (options))
            result.body = stream->readEntireStreamAsString();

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
    return reply;
}

Api::Reply Api::exchange (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated)
{
    juce::String token;
    {
        const juce::ScopedLock sl (tokenLock);
        token = accessToken;
    }

    return parse (transport (method, base + path, body, authenticated ? token : juce::String()));
}

Api::Reply Api::send (const juce::String& method, const juce::String& path, const juce::String& body, bool authenticated)
{
    auto reply = exchange (method, path, body, authenticated);

    if (authenticated && reply.status == 401 && refresh())
        return exchange (method, path, body, authenticated);

    return reply;
}

Api::Reply Api::get (const juce::String& path)
{
    return send ("GET", path, {}, true);
}

Api::Reply Api::post (const juce::String& path, const juce::var& body)
{
    return send ("POST", path, toJsonLine (body.isVoid() ? juce::var (new juce::DynamicObject()) : body), true);
}

bool Api::refresh()
{
    juce::String token;
    {
        const juce::ScopedLock sl (tokenLock);
        token = refreshTokenValue;
    }

    if (token.isEmpty())
        return false;

    const auto reply = send ("POST", "/v1/auth/refresh", toJsonLine (vlm::jsonObject ({ { "refresh_token", token } })), false);

    const juce::ScopedLock sl (tokenLock);

    if (reply.ok())
    {
        accessToken = reply.json["access_token"].toString();
        refreshTokenValue = reply.json["refresh_token"].toString();
    }
    else if (reply.status != 0)
    {
        accessToken.clear();
        refreshTokenValue.clear();
    }

    return reply.ok();
}

Api::Reply Api::signIn (const juce::String& email, const juce::String& password)
{
    auto reply = send ("POST", "/v1/auth/login", toJsonLine (vlm::jsonObject ({ { "email", email }, { "password", password } })), false);

    if (reply.ok())
    {
        const juce::ScopedLock sl (tokenLock);
        accessToken = reply.json["access_token"].toString();
        refreshTokenValue = reply.json["refresh_token"].toString();
    }

    return reply;
}

bool Api::resume (const juce::String& storedRefreshToken)
{
    {
        const juce::ScopedLock sl (tokenLock);
        refreshTokenValue = storedRefreshToken;
    }

    return refresh();
}

void Api::signOut()
{
    const juce::ScopedLock sl (tokenLock);
    accessToken.clear();
    refreshTokenValue.clear();
}

bool Api::signedIn() const
{
    const juce::ScopedLock sl (tokenLock);
    return accessToken.isNotEmpty();
}

juce::String Api::refreshToken() const
{
    const juce::ScopedLock sl (tokenLock);
    return refreshTokenValue;
}
