#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace vlm
{

/** httplib's server, hardened against clients that are slow on purpose.

    A request must arrive in time: its request line and headers within `header` of the
    connection's start (or of the previous answer on a kept-alive connection), its body within
    `body` after the headers. These are totals, not per read, so trickling a byte now and then
    does not keep a connection alive. A late request is answered 408 where something of it came
    in, and its connection is closed. Workers are plenty, so the slow ones that are waiting for
    their deadline leave room for everybody else.

    Range headers are left to the handlers (httplib 0.11 would slice every answer itself,
    without checking the range against the content). */
class HttpServer : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds header { 10000 };
        std::chrono::milliseconds body { 10000 };
        size_t workers = 64;
    };

    explicit HttpServer (Limits limits);

    /** httplib listens with a backlog of 5, which a burst of connections overflows. Call after
        binding: listening again on the bound socket widens the queue. */
    bool widenBacklog();

    /** True, on the thread that handles it, when the current request missed its deadline. */
    static bool requestTimedOut();

private:
    bool process_and_close_socket (socket_t sock) override;

    const Limits limits;
};

} // namespace vlm
