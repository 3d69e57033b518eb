#pragma once

#include <httplib.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace vlm
{

/** One line per answer, appended to a file once the answer has been written:

        METHOD TARGET STATUS RANGE BYTES "USER-AGENT"

    TARGET is the path with its query (values of "token" parameters replaced by "[hidden]"),
    RANGE the Range header without spaces ("-" when none), BYTES the body bytes actually sent
    (for a streamed answer, what reached the socket, so a client that hung up early shows
    fewer). Each line is one write to a file opened for appending, so it is on disk before
    the next answer. Request bodies and the Authorization header are never written. */
class AccessLog
{
public:
    /** Opens (or creates) the file for appending; `isOpen()` tells whether that worked. */
    explicit AccessLog (const std::string& path);
    ~AccessLog();

    AccessLog (const AccessLog&) = delete;
    AccessLog& operator= (const AccessLog&) = delete;

    bool isOpen() const noexcept { return fd >= 0; }

    /** Appends the line of an answer that has been written. */
    void record (const httplib::Request& req, const httplib::Response& res);

    /** The line `record` writes, without its newline. */
    static std::string lineFor (const httplib::Request& req, const httplib::Response& res, uint64_t bodyBytes);

    /** For streamed answers: the current request's body is counted piece by piece from here on. */
    static void startStreamedBody();

    /** Adds bytes of a streamed body that reached the socket. */
    static void countStreamed (uint64_t bytes);

private:
    int fd = -1;
    std::mutex lock;
};

} // namespace vlm
