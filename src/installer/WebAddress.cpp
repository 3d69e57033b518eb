/*
 * Splits an address with libcurl's URL parser and compares the normalised parts, so callers do no
 * text matching of their own on the whole address.
 */
#include "installer/WebAddress.h"

#include <curl/curl.h>

WebAddress WebAddress::parse (const juce::String& text, bool schemeOptional)
{
    WebAddress address;
    const std::unique_ptr<CURLU, decltype (&curl_url_cleanup)> handle (curl_url(), curl_url_cleanup);
    const unsigned flags = schemeOptional ? CURLU_DEFAULT_SCHEME : 0;

    if (handle == nullptr || curl_url_set (handle.get(), CURLUPART_URL, text.toRawUTF8(), flags) != CURLUE_OK)
        return address;

    // Copies the part before freeing libcurl's buffer, which is released whether or not the part
    // was found.
    const auto part = [&] (CURLUPart which, unsigned partFlags, juce::String& value) {
        char* got = nullptr;
        const bool found = curl_url_get (handle.get(), which, &got, partFlags) == CURLUE_OK && got != nullptr;
        if (found)
            value = juce::String::fromUTF8 (got);
        curl_free (got);
        return found;
    };

    if (! part (CURLUPART_SCHEME, 0, address.scheme) || ! part (CURLUPART_HOST, 0, address.host)
        || ! part (CURLUPART_PORT, CURLU_DEFAULT_PORT, address.port) || ! part (CURLUPART_PATH, 0, address.path))
        return address;

    address.scheme = address.scheme.toLowerCase();
    address.host = address.host.toLowerCase();
    // Set last: an early return may leave some parts filled in, but the address stays invalid.
    address.valid = address.host.isNotEmpty();
    return address;
}

bool WebAddress::sameServerAs (const WebAddress& other) const
{
    return valid && other.valid && scheme == other.scheme && host == other.host && port == other.port;
}

// Compares paths only, and case counts; the server is sameServerAs's question.
bool WebAddress::pathLiesBelow (const WebAddress& other) const
{
    if (! valid || ! other.valid)
        return false;

    // "/v1" covers "/v1" and "/v1/..." but not "/v1x"; "/v1/" covers only what is below it.
    const auto& base = other.path;
    return path == base || path.startsWith (base.endsWithChar ('/') ? base : base + "/");
}
