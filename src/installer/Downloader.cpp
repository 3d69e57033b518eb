#include "installer/Downloader.h"

#include "core/RetryAfter.h"

#include "core/SafeFile.h"
#include "installer/CurlSetup.h"
#include "installer/DiskLayout.h"
#include "installer/Sha256.h"
#include "installer/WebAddress.h"

#include <cstdio>
#include <curl/curl.h>
#include <unistd.h>

namespace
{
constexpr int pollIntervalMs = 100;
constexpr juce::int64 writeThroughBytes = 256 << 10;
constexpr juce::int64 maxValidatorBytes = 1024;

/** A validator fit for If-Range: one line, and never a weak ETag, which If-Range may not carry. */
bool usableValidator (const juce::String& validator)
{
    return validator.isNotEmpty() && ! (validator.startsWithChar ('W') && validator[1] == '/') && ! validator.containsAnyOf ("\r\n") && validator.length() < maxValidatorBytes;
}

/** Where a 206 answer's Content-Range ("bytes FIRST-LAST/TOTAL") starts; -1 when unreadable. */
juce::int64 rangeStartOf (const juce::String& contentRange)
{
    if (! contentRange.startsWithIgnoreCase ("bytes "))
        return -1;
    const auto first = contentRange.substring (6).trimStart().upToFirstOccurrenceOf ("-", false, false).trim();
    if (first.isEmpty() || ! first.containsOnly ("0123456789") || first.length() > 18)
        return -1;
    return first.getLargeIntValue();
}

/** What one attempt at one address writes and knows; the callbacks run on the calling thread. */
struct Transfer
{
    FILE* file = nullptr;
    vlm::Sha256 digest;
    juce::int64 inFile = 0; // bytes in the partial file, kept ones included
    juce::int64 keptAtStart = 0; // bytes the range request asked the server to skip
    juce::int64 cap = 0;
    bool bodyStarted = false;
    bool tooLarge = false;
    bool writeFailed = false;
    bool resumed = false;
    bool wrongRange = false; // a 206 that does not start where the kept bytes end
    juce::File validator; // the strong ETag or date of the answer the partial file began with
    CURL* easy = nullptr;
    const Downloader::Written* written = nullptr;
    juce::int64 sinceWriteThrough = 0;

    bool hashing() const { return *written == nullptr; }

    /** Hands what is buffered to the file, and tells the watcher how far it reaches. */
    bool writeThrough()
    {
        if (std::fflush (file) != 0)
            return false;
        sinceWriteThrough = 0;
        if (! hashing())
            (*written) (inFile);
        return true;
    }

    /** The first bytes of a body decide what the partial file holds: the rest of it (206),
        or everything again (200, the range ignored). Bodies of other answers are not ours. */
    bool startBody()
    {
        long status = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 && status != 206)
            return false;

        // Bytes from anywhere but the end of the kept ones would be spliced in.
        if (status == 206 && rangeStartOf (CurlSetup::answerHeader (easy, "content-range")) != keptAtStart)
        {
            wrongRange = true;
            return false;
        }

        bodyStarted = true;
        if (status == 206 && keptAtStart > 0)
        {
            resumed = true;
            return true;
        }

        // The file starts again: what a later resume must name is this answer's validator.
        if (! keepValidatorOfAnswer())
        {
            writeFailed = true;
            return false;
        }

        // A fresh start: whatever was kept goes. An empty file is left alone: truncating it
        // would make ext4 write the whole download out when the file is closed (its guard
        // for files rewritten in place), and the install would then wait on the disk.
        if (keptAtStart == 0 && inFile == 0)
            return true;

        if (std::fflush (file) != 0 || std::fseek (file, 0, SEEK_SET) != 0 || ::ftruncate (fileno (file), 0) != 0)
        {
            writeFailed = true;
            return false;
        }
        digest.reset();
        inFile = 0;
        if (! hashing())
            (*written) (0);
        return true;
    }

    /** Keeps the answer's strong ETag, or else its Last-Modified date, beside the partial file;
        with neither, removes an older one, so that no resume names another answer. */
    bool keepValidatorOfAnswer() const
    {
        auto value = CurlSetup::answerHeader (easy, "ETag");
        if (! usableValidator (value))
            value = CurlSetup::answerHeader (easy, "last-modified");
        if (! usableValidator (value))
            return ! validator.exists() || validator.deleteFile();
        return vlm::writeFileAtomically (validator, value);
    }

    static size_t write (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto bytes = size * count;

        if (! t.bodyStarted)
        {
            long status = 0;
            curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 300 && status < 400)
                return bytes; // a redirect's own body says nothing
            if (! t.startBody())
                return 0;
        }

        if (t.inFile + static_cast<juce::int64> (bytes) > t.cap)
        {
            t.tooLarge = true;
            return 0;
        }

        if (std::fwrite (data, 1, bytes, t.file) != bytes || (t.hashing() && ! t.digest.update (data, bytes)))
        {
            t.writeFailed = true;
            return 0;
        }

        t.inFile += static_cast<juce::int64> (bytes);
        t.sinceWriteThrough += static_cast<juce::int64> (bytes);
        if (! t.hashing() && t.sinceWriteThrough >= writeThroughBytes && ! t.writeThrough())
        {
            t.writeFailed = true;
            return 0;
        }
        return bytes;
    }
};

using File = std::unique_ptr<FILE, decltype (&std::fclose)>;

/** Closes the partial file, which writes out what is buffered, and keeps it when it holds
    bytes of the package: a later attempt resumes from them. An empty one goes. Returns the
    bytes kept. */
juce::int64 keepOrRemove (File& file, const juce::File& partial, const Transfer& t)
{
    const bool written = std::fflush (file.get()) == 0 && ! t.writeFailed;
    file.reset();
    if (written && t.inFile > 0)
        return t.inFile;

    partial.deleteFile();
    return 0;
}

using Easy = std::unique_ptr<CURL, decltype (&curl_easy_cleanup)>;
using Multi = std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype (&curl_slist_free_all)>;
} // namespace

bool Downloader::redirectAllowed (const juce::String& from, const juce::String& to)
{
    const auto next = WebAddress::parse (to);
    if (next.isValid() && next.scheme == "https")
        return true;

    const auto current = WebAddress::parse (from);
    return next.scheme == "http" && current.scheme == "http" && next.sameServerAs (current);
}

Downloader::Result Downloader::download (const juce::String& firstUrl,
                                         const juce::File& partial,
                                         juce::int64 expectedSize,
                                         const Progress& progress,
                                         const std::atomic<bool>& cancel,
                                         const Limits& limits,
                                         const Written& written)
{
    CurlSetup::initialiseOnce();
    Result result;

    Transfer t;
    t.written = &written;
    t.validator = DiskLayout::validatorFor (partial);
    t.cap = expectedSize > 0 ? expectedSize : limits.maxBytesWithoutSize;

    // Bytes kept from a cut download of this same package are hashed again and asked for
    // no more; anything longer than the package cannot be its start. A whole package kept
    // (stopped while it was being unpacked) is only confirmed by the server.
    const auto kept = partial.existsAsFile() ? partial.getSize() : 0;
    if (kept > 0 && (kept < t.cap || kept == expectedSize) && (! t.hashing() || hashFilePrefix (partial, kept, t.digest)))
        t.keptAtStart = kept;
    else
        t.digest.reset();

    File file (std::fopen (partial.getFullPathName().toRawUTF8(), t.keptAtStart > 0 ? "r+b" : "wb"), std::fclose);
    if (file == nullptr || (t.keptAtStart > 0 && std::fseek (file.get(), static_cast<long> (t.keptAtStart), SEEK_SET) != 0))
    {
        result.outcome = Outcome::cannotWrite;
        return result;
    }
    t.file = file.get();
    t.inFile = t.keptAtStart;
    if (! t.hashing())
        written (t.keptAtStart);

    // Kept bytes are resumed only from the answer they came from; without its validator
    // (an older hub's partial file) the checksum is the only judge.
    const auto validator = t.keptAtStart > 0 ? vlm::readSmallTextFile (t.validator, maxValidatorBytes).trim() : juce::String();
    const auto ifRange = usableValidator (validator) ? "if-range: " + validator : juce::String();

    // The network hands over a few kilobytes at a time: gather them into large writes.
    std::setvbuf (t.file, nullptr, _IOFBF, 1 << 20);

    auto url = firstUrl;
    for (int hop = 0;; ++hop)
    {
        Easy easy (curl_easy_init(), curl_easy_cleanup);
        Multi multi (curl_multi_init(), curl_multi_cleanup);
        if (easy == nullptr || multi == nullptr)
            return result;

        t.easy = easy.get();
        t.bodyStarted = false;

        Headers headers (nullptr, curl_slist_free_all);
        const auto range = "Range: bytes=" + std::to_string (t.keptAtStart) + "-";
        if (t.keptAtStart > 0)
        {
            headers.reset (curl_slist_append (nullptr, range.c_str()));
            if (ifRange.isNotEmpty() && headers != nullptr)
                curl_slist_append (headers.get(), ifRange.toRawUTF8()); // the list keeps its head
        }

        CurlSetup::apply (t.easy, url, limits, headers.get());
        curl_easy_setopt (t.easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt (t.easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt (t.easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_multi_add_handle (multi.get(), t.easy);

        // Driven here, so that a cancel is seen at every poll, whatever phase the transfer is in.
        int running = 1;
        while (running > 0)
        {
            // A cancel only stops: what arrived is kept for a later attempt to resume. Whether
            // it is thrown away is the caller's choice.
            if (cancel)
            {
                curl_multi_remove_handle (multi.get(), t.easy);
                result.outcome = Outcome::cancelled;
                result.size = keepOrRemove (file, partial, t);
                return result;
            }

            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;

            if (progress != nullptr)
            {
                curl_off_t length = -1;
                curl_easy_getinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                const auto total = length > 0 && t.bodyStarted ? (t.resumed ? t.keptAtStart : 0) + static_cast<juce::int64> (length) : expectedSize;
                progress (t.inFile, total);
            }

            if (running > 0)
                curl_multi_poll (multi.get(), nullptr, 0, pollIntervalMs, nullptr);
        }

        const auto code = CurlSetup::endedWith (multi.get());

        long status = 0;
        curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);
        const auto next = CurlSetup::redirectTarget (t.easy);
        curl_multi_remove_handle (multi.get(), t.easy);

        if (code == CURLE_OK && status >= 300 && status < 400 && next.isNotEmpty())
        {
            if (hop >= limits.maxRedirects || ! redirectAllowed (url, next))
            {
                result.size = keepOrRemove (file, partial, t);
                return result;
            }
            url = next;
            continue;
        }

        // An empty body writes nothing, yet it is the whole answer.
        if (code == CURLE_OK && (status == 200 || status == 206) && ! t.bodyStarted)
            t.startBody();

        if (t.tooLarge)
        {
            file.reset();
            partial.deleteFile();
            result.outcome = Outcome::tooLarge;
            return result;
        }

        if (! t.writeThrough() || t.writeFailed)
        {
            result.outcome = Outcome::cannotWrite;
            return result;
        }

        // A range past the end of what the server has means the kept bytes may be all of it
        // (its refusal's body, if any, was not taken): the caller's checksum tells whether
        // they are, and starts again from nothing when they are not, rather than failing
        // at every attempt on bytes the server will never continue.
        const bool alreadyWhole = status == 416 && t.keptAtStart > 0;
        result.size = t.inFile;
        result.resumed = t.resumed || alreadyWhole;

        if ((code != CURLE_OK && ! alreadyWhole) || ! (t.bodyStarted || alreadyWhole))
        {
            // Bytes received, in this attempt or an earlier one, wait for the next attempt.
            result.size = keepOrRemove (file, partial, t);
            if (status == 429 || status == 503)
            {
                result.outcome = Outcome::busy;
                result.retryAfterMs = vlm::retryAfterMs (CurlSetup::answerHeader (t.easy, "retry-after"), juce::Time::getCurrentTime());
            }
            else if (CurlSetup::lostOnTheWay (code) && ! t.writeFailed && ! t.wrongRange)
            {
                result.outcome = Outcome::connectionLost;
            }
            return result;
        }

        result.outcome = Outcome::done;
        if (t.hashing())
            result.sha256 = t.digest.finish();
        return result;
    }
}
