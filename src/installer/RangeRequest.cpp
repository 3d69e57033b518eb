/*
 * Fetches one byte range with libcurl and hands its body to the sink only once the answer's
 * headers have been judged. RangeRequest::get sets up fresh handles for each address, drives the
 * transfer itself and follows redirects by going round its loop. Meanwhile libcurl calls
 * RangeTransfer::write, which judges the answer at the first body bytes, counts what the sink
 * takes and leaves a verdict when it stops the transfer. After the transfer, get turns that
 * verdict, the status or libcurl's own error into the result, in that order of trust.
 */
#include "installer/RangeRequest.h"

#include "core/RetryAfter.h"
#include "installer/CurlSetup.h"

#include <memory>
#include <string>

namespace
{
constexpr int pollIntervalMs = 100;
// Counts the quotes too; the comparison is strict, so the longest accepted ETag has 1023 bytes.
constexpr int maxETagBytes = 1024;

using Outcome = RangeRequest::Outcome;

/** A Content-Range header read as "bytes FIRST-LAST/TOTAL"; false when it is not one. */
bool readContentRange (const juce::String& header, juce::int64& first, juce::int64& last, juce::int64& total)
{
    if (! header.startsWithIgnoreCase ("bytes "))
        return false;

    const auto spec = header.substring (6).trim();
    const auto firstText = spec.upToFirstOccurrenceOf ("-", false, false);
    const auto lastText = spec.fromFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("/", false, false);
    const auto totalText = spec.fromFirstOccurrenceOf ("/", false, false);
    // Eighteen digits always fit a 64-bit integer, so the conversions below cannot overflow.
    for (const auto* number : { &firstText, &lastText, &totalText })
        if (number->isEmpty() || ! number->containsOnly ("0123456789") || number->length() > 18)
            return false;

    first = firstText.getLargeIntValue();
    last = lastText.getLargeIntValue();
    total = totalText.getLargeIntValue();
    return true;
}

/** The outcome of an answer that was not 200 or 206. */
Outcome outcomeOfStatus (long code)
{
    // 412 is a failed precondition and 416 a range the resource cannot satisfy. The range was
    // checked against the expected size before it was sent, so both point to another package.
    if (code == 412 || code == 416)
        return Outcome::packageChanged;
    if (code == 429 || code == 503)
        return Outcome::busy;
    return Outcome::failed;
}

/** What one attempt at one address has received and decided; the callback runs on the
    calling thread. */
struct RangeTransfer
{
    CURL* easy = nullptr;
    RangeRequest::Range range;
    juce::int64 total = 0;
    juce::String ifRange;
    const RangeRequest::Sink* sink = nullptr;
    bool bodyStarted = false;
    // Needed beside the verdict, whose initial value is done and so cannot show by itself that a
    // stop took place.
    bool stopped = false; // the verdict below is why the transfer was stopped
    Outcome verdict = Outcome::done;
    juce::String etag;
    juce::int64 received = 0;

    // The code of the latest answer, or 0 while none has arrived.
    long status() const
    {
        long code = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    /** Judges a 200 or 206 answer by its headers, before any of its body is taken. */
    Outcome judgeAnswer (long code)
    {
        // Kept only when strong, but compared below as it came, so that a weak ETag in place of
        // the expected one still counts as a change. A later answer with no ETag at all is judged
        // by its other headers.
        const auto answered = CurlSetup::answerHeader (easy, "etag");
        etag = RangeRequest::isStrongETag (answered) ? answered : juce::String();

        // Another package than the first answer's, whatever else it says.
        if (ifRange.isNotEmpty() && answered.isNotEmpty() && answered != ifRange)
            return Outcome::packageChanged;
        if (code == 200)
            return Outcome::ignoresRanges;
        // Without a strong ETag from the first answer, later ranges could not be tied to the same
        // package.
        if (ifRange.isEmpty() && etag.isEmpty())
            return Outcome::ignoresRanges;

        juce::int64 first = 0, last = 0, size = 0;
        const auto contentRange = CurlSetup::answerHeader (easy, "content-range");
        if (contentRange.isEmpty())
            return Outcome::ignoresRanges;
        if (! readContentRange (contentRange, first, last, size))
            return Outcome::badAnswer;
        // Checked before the positions, so that a package of another size is reported as changed
        // and not as a bad answer.
        if (size != total)
            return Outcome::packageChanged;
        if (first != range.first || last != range.last)
            return Outcome::badAnswer;

        // A length announced other than asked is a body that cannot be the range.
        curl_off_t length = -1;
        // libcurl gives -1 when the answer announced no length; the count of received bytes then
        // decides.
        curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0 && static_cast<juce::int64> (length) != range.length())
            return Outcome::badAnswer;
        return Outcome::done;
    }

    // Returning 0 for a piece that holds bytes makes libcurl end the transfer with a write error;
    // the verdict keeps the real reason for get.
    size_t stop (Outcome why)
    {
        stopped = true;
        verdict = why;
        return 0;
    }

    // Static because libcurl takes a plain function pointer; the object comes back through the
    // user pointer set as CURLOPT_WRITEDATA.
    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<RangeTransfer*> (user);
        const auto bytes = size * count;
        const auto code = t.status();
        if (code >= 300 && code < 400)
            return bytes; // a redirect's own body says nothing

        // Judged once, at the first piece: the headers are complete by then and the sink has seen
        // nothing yet.
        if (! t.bodyStarted)
        {
            if (code != 200 && code != 206)
                return t.stop (outcomeOfStatus (code));
            if (const auto judged = t.judgeAnswer (code); judged != Outcome::done)
                return t.stop (judged);
            t.bodyStarted = true;
        }

        // Tested before the sink is called: with 900 of 1000 bytes received, a piece of 200 is
        // refused whole and the sink never gets more than the range.
        if (t.received + static_cast<juce::int64> (bytes) > t.range.length())
            return t.stop (Outcome::badAnswer);
        if (! (*t.sink) (data, bytes))
            return t.stop (Outcome::cannotWrite);
        t.received += static_cast<juce::int64> (bytes);
        return bytes;
    }
};

using Easy = std::unique_ptr<CURL, decltype (&curl_easy_cleanup)>;
using Multi = std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)>;

} // namespace

// A weak ETag begins with W/ and fails the opening quote test. Line breaks are refused because the
// value is later placed in a request header.
bool RangeRequest::isStrongETag (const juce::String& etag)
{
    return etag.length() >= 2 && etag.startsWithChar ('"') && etag.endsWithChar ('"') && ! etag.containsAnyOf ("\r\n")
           && etag.getNumBytesAsUTF8() < static_cast<size_t> (maxETagBytes);
}

RangeRequest::Result RangeRequest::get (const juce::String& firstUrl,
                                        Range range,
                                        juce::int64 total,
                                        const juce::String& ifRange,
                                        const Sink& sink,
                                        const std::atomic<bool>& cancel,
                                        const std::atomic<bool>& abandon,
                                        const Downloader::Limits& limits)
{
    CurlSetup::initialiseOnce();
    Result result;
    // Returns the initial outcome, failed, before any request. The last byte is inclusive, so for
    // a total of 1000 it may be at most 999.
    if (range.first < 0 || range.length() <= 0 || range.last >= total)
        return result;

    const auto rangeLine = "Range: bytes=" + std::to_string (range.first) + "-" + std::to_string (range.last);
    const auto ifRangeLine = ("if-range: " + ifRange).toStdString();

    auto url = firstUrl;
    // One turn per address. The range and If-Range headers are built again each time, so a
    // redirect target receives the same conditions as the first address.
    for (int hop = 0;; ++hop)
    {
        Easy easy (curl_easy_init(), curl_easy_cleanup);
        Multi multi (curl_multi_init(), curl_multi_cleanup);
        Headers headers (curl_slist_append (nullptr, rangeLine.c_str()), curl_slist_free_all);
        if (easy == nullptr || multi == nullptr || headers == nullptr
            || (ifRange.isNotEmpty() && curl_slist_append (headers.get(), ifRangeLine.c_str()) == nullptr))
            return result;

        // libcurl holds a pointer to this object, so it must outlive the transfer; each way out
        // below removes the handle first.
        RangeTransfer t;
        t.easy = easy.get();
        t.range = range;
        t.total = total;
        t.ifRange = ifRange;
        t.sink = &sink;

        CurlSetup::apply (t.easy, url, limits, headers.get());
        curl_easy_setopt (t.easy, CURLOPT_WRITEFUNCTION, &RangeTransfer::write);
        curl_easy_setopt (t.easy, CURLOPT_WRITEDATA, &t);
        curl_multi_add_handle (multi.get(), t.easy);

        // Driven here, so that a stop is seen at every poll, whatever phase the transfer is in.
        int running = 1;
        while (running > 0)
        {
            // Looked at before each step, so a raised flag also stops a transfer that has not yet
            // connected.
            if (cancel || abandon)
            {
                curl_multi_remove_handle (multi.get(), t.easy);
                result.outcome = Outcome::cancelled;
                result.received = t.received;
                return result;
            }
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;
            // Returns early on network activity; the interval only bounds how long a quiet
            // connection can delay seeing a stop.
            if (running > 0)
                curl_multi_poll (multi.get(), nullptr, 0, pollIntervalMs, nullptr);
        }

        // Asked before the handle is removed, since libcurl's message about a finished transfer
        // does not survive the removal.
        const auto code = CurlSetup::endedWith (multi.get());

        const auto status = t.status();
        const auto next = CurlSetup::redirectTarget (t.easy);
        curl_multi_remove_handle (multi.get(), t.easy);
        result.received = t.received;
        result.etag = t.etag;

        if (code == CURLE_OK && status >= 300 && status < 400 && next.isNotEmpty())
        {
            // With a limit of 2, hops 0 and 1 are followed and a third redirect ends as failed.
            if (hop >= limits.maxRedirects || ! Downloader::redirectAllowed (url, next))
                return result;
            url = next;
            continue;
        }

        // Comes before the tests of libcurl's code, which for a stopped transfer reports just a
        // write error.
        if (t.stopped)
        {
            result.outcome = t.verdict;
            if (result.outcome == Outcome::busy)
                result.retryAfterMs = vlm::retryAfterMs (CurlSetup::answerHeader (t.easy, "retry-after"), juce::Time::getCurrentTime());
            return result;
        }

        // An answer without a body: what its headers say, or a range that did not come.
        if (code == CURLE_OK && ! t.bodyStarted)
        {
            if (status == 200 || status == 206)
            {
                // write was never called, so the headers are judged here. Even if they are right,
                // a range is at least one byte long and an empty body cannot be it.
                const auto judged = t.judgeAnswer (status);
                result.etag = t.etag;
                result.outcome = judged == Outcome::done ? Outcome::badAnswer : judged;
            }
            else
            {
                result.outcome = outcomeOfStatus (status);
                if (result.outcome == Outcome::busy)
                    result.retryAfterMs = vlm::retryAfterMs (CurlSetup::answerHeader (t.easy, "retry-after"), juce::Time::getCurrentTime());
            }
            return result;
        }

        // A body that ends before its length, announced or asked, is not the range.
        if (code == CURLE_PARTIAL_FILE || (code == CURLE_OK && t.received != range.length()))
            result.outcome = Outcome::badAnswer;
        else if (code == CURLE_OK)
            result.outcome = Outcome::done;
        else if (CurlSetup::lostOnTheWay (code))
            result.outcome = Outcome::connectionLost;
        // A libcurl error not matched above leaves the initial outcome, failed.
        return result;
    }
}
