#pragma once

#include "installer/Downloader.h"

#include <juce_core/juce_core.h>

#include <curl/curl.h>

//==============================================================================
/**
    What every transfer of the installer asks of libcurl, in one place: plain HTTP or HTTPS
    only, redirects left to the caller (Downloader::redirectAllowed decides), the User-Agent,
    and the connect and stall limits. Also how an answer's headers and a transfer's errors
    are read.
*/
class CurlSetup
{
public:
    /** libcurl's global set-up, once for the process before the first transfer. */
    static void initialiseOnce();

    /** Sets the address, the protocols, the User-Agent, the limits and the headers on a
        fresh handle. The address is handed on as it is given. */
    static void apply (CURL* easy, const juce::String& url, const Downloader::Limits& limits, curl_slist* headers);

    /** A header of the last answer received (after any redirect), empty when it has none.
        Names are written in lower case, as HTTP/2 writes them; they match in any case. */
    static juce::String answerHeader (CURL* easy, const char* name);

    /** Transfer errors of a network on the way, not of the server's answer: the same request
        may well work once the network is back. */
    static bool lostOnTheWay (CURLcode code);

    /** How the transfer of a multi handle that has ended ended (CURLE_OK when it reported none). */
    static CURLcode endedWith (CURLM* multi);

    /** The address a 3xx answer leads to, empty when none. */
    static juce::String redirectTarget (CURL* easy);
};
