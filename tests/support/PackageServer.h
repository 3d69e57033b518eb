#pragma once

#include "support/LoopbackListener.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** One package on 127.0.0.1, served at every address, over a plain socket so that nothing
    stands between the test and the request: it records each request's raw target and Range
    header, answers ranges (206, or 416 past the end), counts the body bytes it hands to the
    network, and can hold every answer at a byte position until released, or close the
    connection there as a failing network would, or hold its answers to a rate as a slow
    link would. Given an ETag, it sends it and answers an If-Range naming another with the
    whole package; a test can also rewrite any answer before it goes (alterAnswers), and
    see how many were being answered at once. */
class PackageServer
{
public:
    struct Request
    {
        std::string target; // as written on the request line
        std::string range; // the Range header's value, empty when there was none
        std::string ifRange; // the If-Range header's value, empty when there was none
        size_t sent = 0; // body bytes the network accepted
        bool answered = false; // the connection is closed
    };

    explicit PackageServer (std::string packageBytes) : bytes (std::move (packageBytes))
    {
        listener = listenOnLoopback (port);

        thread = std::thread ([this] {
            for (;;)
            {
                const int client = ::accept (listener, nullptr, nullptr);
                if (client < 0)
                    return;
                const std::lock_guard<std::mutex> guard (mutex);
                clients.emplace_back ([this, client] {
                    const auto index = answer (client);
                    ::close (client);
                    const std::lock_guard<std::mutex> recording (mutex);
                    if (index < received.size())
                        received[index].answered = true;
                });
            }
        });
    }

    ~PackageServer()
    {
        stopping = true;
        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        thread.join();
        for (auto& c : clients)
            c.join();
    }

    juce::String base() const { return "http://127.0.0.1:" + juce::String (port); }

    /** Answers requests whose target starts with this prefix with this JSON instead, as
        the service would; a prefix given again gets the new JSON. */
    void answerJson (const std::string& targetPrefix, const std::string& json)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        jsonAnswers[targetPrefix] = json;
    }

    /** Answers stop after this many bytes of the package, until release(). */
    void holdAt (size_t position) { held = position; }
    void release() { held = std::string::npos; }

    /** Answers hand out at most this many bytes of the package a second (0: as fast as the
        network takes them), evenly, as a link held to that rate does. */
    void limitRate (size_t bytesPerSecond) { rate = bytesPerSecond; }

    /** Answers end, the connection closed, after this many bytes of the package, until mend(). */
    void cutAt (size_t position) { cut = position; }
    void mend() { cut = std::string::npos; }

    /** What one answer is about to send, for alterAnswers to rewrite. */
    struct Answer
    {
        std::string status; // e.g. "206 Partial Content"
        std::string etag; // sent when not empty
        std::string contentRange; // sent when not empty
        size_t from = 0, length = 0; // the bytes of the package sent as the body
        long long contentLength = -1; // announced: -1 the body's length, -2 none (the body ends with the connection)
        std::string extraHeaders; // whole lines, each ending in "\r\n"
        bool stall = false; // the headers go, then no byte of the body until the server stops
    };

    /** Sends this strong (or weak) ETag with every package answer; a request whose If-Range
        names another gets the whole package. Empty, the default: no ETag. */
    void serveETag (const std::string& value)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        etag = value;
    }

    /** Rewrites each package answer, given its request's index, before it is sent. */
    void alterAnswers (std::function<void (size_t index, Answer&)> rewrite)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        alter = std::move (rewrite);
    }

    /** The most requests that were being answered at the same time. */
    int mostAtOnce() const { return mostAnswering; }

    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return received;
    }

    size_t size() const { return bytes.size(); }

private:
    const std::string bytes;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<size_t> held { std::string::npos };
    std::atomic<size_t> cut { std::string::npos };
    std::atomic<size_t> rate { 0 };
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::map<std::string, std::string> jsonAnswers; // by target prefix
    std::string etag;
    std::function<void (size_t, Answer&)> alter;
    std::atomic<int> answering { 0 }, mostAnswering { 0 };
    std::thread thread;
    std::vector<std::thread> clients;

    static bool say (int socket, const char* data, size_t length)
    {
        return ::send (socket, data, length, MSG_NOSIGNAL) == static_cast<ssize_t> (length);
    }

    /** Answers one request; returns its index in the record (past the end when none came). */
    size_t answer (int socket)
    {
        std::string head;
        char buffer[4096];
        while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
        {
            const auto got = ::recv (socket, buffer, sizeof (buffer), 0);
            if (got <= 0)
                return std::string::npos;
            head.append (buffer, static_cast<size_t> (got));
        }

        Request request;
        const auto lineEnd = head.find ("\r\n");
        const auto firstSpace = head.find (' ');
        const auto secondSpace = head.find (' ', firstSpace + 1);
        if (firstSpace < lineEnd && secondSpace < lineEnd)
            request.target = head.substr (firstSpace + 1, secondSpace - firstSpace - 1);

        const juce::String headers (head);
        for (const auto& line : juce::StringArray::fromLines (headers))
        {
            if (line.startsWithIgnoreCase ("Range:"))
                request.range = line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();
            if (line.startsWithIgnoreCase ("If-Range:"))
                request.ifRange = line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();
        }
        size_t index = 0;
        std::string json, tag;
        std::function<void (size_t, Answer&)> rewrite;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            index = received.size();
            received.push_back (request);
            for (const auto& [prefix, body] : jsonAnswers)
                if (request.target.rfind (prefix, 0) == 0)
                    json = body;
            tag = etag;
            rewrite = alter;
        }

        // Counted while this request is being answered.
        const auto now = ++answering;
        for (auto most = mostAnswering.load(); now > most && ! mostAnswering.compare_exchange_weak (most, now);)
        {
        }
        std::unique_ptr<std::atomic<int>, void (*) (std::atomic<int>*)> counted (&answering, [] (std::atomic<int>* a) { --*a; });

        if (! json.empty())
        {
            const auto reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (json.size())
                               + "\r\nConnection: close\r\n\r\n" + json;
            say (socket, reply.data(), reply.size());
            return index;
        }

        Answer a;
        a.status = "200 OK";
        a.etag = tag;
        a.length = bytes.size();
        const juce::String range (request.range);
        const bool rangeHonoured = tag.empty() || request.ifRange.empty() || request.ifRange == tag;
        if (range.startsWith ("bytes=") && rangeHonoured)
        {
            const auto spec = range.fromFirstOccurrenceOf ("=", false, false);
            a.from = static_cast<size_t> (spec.getLargeIntValue());
            if (a.from >= bytes.size())
            {
                const auto refusal = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string (bytes.size())
                                     + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                say (socket, refusal.data(), refusal.size());
                return index;
            }
            // "bytes=N-" runs to the end; "bytes=N-M" to M, or the end when M is past it.
            const auto lastText = spec.fromFirstOccurrenceOf ("-", false, false).trim();
            const auto last = lastText.isEmpty() ? bytes.size() - 1 : std::min (bytes.size() - 1, static_cast<size_t> (lastText.getLargeIntValue()));
            a.length = last + 1 - a.from;
            a.status = "206 Partial Content";
            a.contentRange = "bytes " + std::to_string (a.from) + "-" + std::to_string (last) + "/" + std::to_string (bytes.size());
        }
        if (rewrite != nullptr)
            rewrite (index, a);

        const size_t from = a.from;
        const size_t end = std::min (bytes.size(), a.from + a.length);
        std::string reply = "HTTP/1.1 " + a.status + "\r\n";
        if (! a.contentRange.empty())
            reply += "Content-Range: " + a.contentRange + "\r\n";
        if (! a.etag.empty())
            reply += "ETag: " + a.etag + "\r\n";
        if (a.contentLength != -2)
            reply += "Content-Length: " + std::to_string (a.contentLength >= 0 ? static_cast<size_t> (a.contentLength) : end - from) + "\r\n";
        reply += a.extraHeaders + "Content-Type: application/zip\r\nConnection: close\r\n\r\n";
        if (! say (socket, reply.data(), reply.size()))
            return index;

        const auto started = std::chrono::steady_clock::now();
        for (auto at = from; at < end && ! stopping;)
        {
            // Held to the rate: the next bytes leave once the earlier ones have had their time.
            if (const size_t limit = rate; limit > 0)
                std::this_thread::sleep_until (started + std::chrono::microseconds (static_cast<long long> ((at - from) * 1.0e6 / static_cast<double> (limit))));

            if (at >= cut)
                return index;

            if (at >= held || a.stall)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                continue;
            }

            const auto length = std::min<size_t> ({ rate > 0 ? size_t (4096) : size_t (16384), end - at, held - at, cut - at });

            // No longer counted once the last bytes leave: the client may ask again as soon as
            // they arrive, before this thread has closed the connection.
            if (at + length == end)
                counted.reset();
            if (! say (socket, bytes.data() + at, length))
                return index;
            at += length;

            const std::lock_guard<std::mutex> guard (mutex);
            received[index].sent += length;
        }
        return index;
    }
};
