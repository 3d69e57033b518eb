/*
 * Sets options on libcurl easy handles and reads back what a transfer left on them. Downloader
 * runs the global set-up first, applies the options to a fresh handle for each hop, drives the
 * transfer itself, and then reads the result, the redirect target and the headers while the handle
 * still exists.
 */
#include "installer/CurlSetup.h"

#include "core/UserAgent.h"

#include <algorithm>

void CurlSetup::initialiseOnce()
{
    // A function-local static is initialised exactly once, even when several threads get here
    // together.
    static const bool initialised = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused (initialised);
}

void CurlSetup::apply (CURL* easy, const juce::String& url, const Downloader::Limits& limits, curl_slist* headers)
{
    curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    // Unlike the string options, libcurl does not copy this list: the caller keeps it alive until
    // the transfer has ended.
    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, vlm::userAgent().toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
}

juce::String CurlSetup::answerHeader (CURL* easy, const char* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header (easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr || header->value == nullptr)
        return {};
    return juce::String::fromUTF8 (header->value).trim();
}

bool CurlSetup::lostOnTheWay (CURLcode code)
{
    static const CURLcode lost[] = { CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT, CURLE_OPERATION_TIMEDOUT, CURLE_PARTIAL_FILE, CURLE_RECV_ERROR, CURLE_SEND_ERROR, CURLE_GOT_NOTHING };
    return std::find (std::begin (lost), std::end (lost), code) != std::end (lost);
}

juce::String CurlSetup::redirectTarget (CURL* easy)
{
    char* location = nullptr;
    curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &location);
    return location != nullptr ? juce::String::fromUTF8 (location) : juce::String();
}

CURLcode CurlSetup::endedWith (CURLM* multi)
{
    CURLcode code = CURLE_OK;
    int left = 0;
    // Removing the easy handle from the multi handle discards its message, so this runs before
    // curl_multi_remove_handle.
    while (auto* message = curl_multi_info_read (multi, &left))
        if (message->msg == CURLMSG_DONE)
            code = message->data.result;
    return code;
}
