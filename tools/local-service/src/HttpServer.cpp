/*
 * Runs accepted connections on a fixed pool of threads and holds each request to a total arrival
 * time. The pool stamps a connection when it is queued, and the worker that picks it up passes
 * that stamp on through a thread-local. process_and_close_socket() builds the first deadline from
 * it, wraps the socket in a DeadlineStream and lets httplib read requests through that stream
 * until the connection ends. A second thread-local points to the stream while it is served, so
 * requestTimedOut() gives an answer only on the worker's own thread.
 */
#include "HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vlm
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // When the job a worker runs was queued: for a connection, the moment it was accepted.
    thread_local Clock::time_point jobQueuedAt;

    /** A fixed set of workers that remember when each job was queued. */
    class WorkerPool : public httplib::TaskQueue
    {
    public:
        // The threads capture this, so the pool must stay where it is until they are joined. They
        // start in the constructor's body, when the mutex, condition variable and queue they use
        // already exist.
        explicit WorkerPool (size_t count)
        {
            for (size_t i = 0; i < count; ++i)
                workers.emplace_back ([this] { work(); });
        }

        // A second shutdown() does no harm: threads already joined are no longer joinable and are
        // skipped.
        ~WorkerPool() override { shutdown(); }

        void enqueue (std::function<void()> fn) override
        {
            {
                std::lock_guard<std::mutex> guard (lock);
                // Stamping here rather than in the worker makes time spent waiting for a free
                // worker count against the header limit. With a 10 s limit and 3 s in the queue, 7
                // s are left.
                jobs.push_back ({ Clock::now(), std::move (fn) });
            }
            wake.notify_one();
        }

        /** Runs what is queued, then ends the workers. */
        void shutdown() override
        {
            {
                // Set under the lock, so a worker that has just found nothing to do cannot miss
                // the wake-up and sleep on while it is being joined.
                std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }
            wake.notify_all();
            for (auto& w : workers)
                if (w.joinable())
                    w.join();
        }

    private:
        struct Job
        {
            Clock::time_point queuedAt;
            std::function<void()> run;
        };

        void work()
        {
            for (;;)
            {
                Job job;
                {
                    std::unique_lock<std::mutex> guard (lock);
                    wake.wait (guard, [this] { return stopping || ! jobs.empty(); });
                    // Tested instead of `stopping`, so that jobs still queued at shutdown are run
                    // before the thread ends.
                    if (jobs.empty())
                        return;
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }
                // Must come before the job runs, because process_and_close_socket() reads it on
                // this same thread. The lock is already released, so a slow connection does not
                // hold up the others.
                jobQueuedAt = job.queuedAt;
                job.run();
            }
        }

        std::mutex lock;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool stopping = false;
        std::vector<std::thread> workers;
    };

    // Turns a socket address into text and a port in host byte order. For a family other than IPv4
    // and IPv6, ip becomes empty and port keeps its old value.
    void addressOf (const sockaddr_storage& address, std::string& ip, int& port)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET)
        {
            const auto& v4 = reinterpret_cast<const sockaddr_in&> (address);
            inet_ntop (AF_INET, &v4.sin_addr, text, sizeof (text));
            port = ntohs (v4.sin_port);
        }
        else if (address.ss_family == AF_INET6)
        {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&> (address);
            inet_ntop (AF_INET6, &v6.sin6_addr, text, sizeof (text));
            port = ntohs (v6.sin6_port);
        }
        ip = text;
    }

    /** A connection's socket whose reads fail once the current request's deadline has passed.
        Bytes already received are still read: only waiting for more is cut off. */
    class DeadlineStream : public httplib::Stream
    {
    public:
        // The listener is held by reference, not copied, so that a server stopping in the middle
        // of a wait is seen. It must outlive the stream.
        DeadlineStream (int s, std::chrono::milliseconds writeLimit, const std::atomic<socket_t>& listener)
            : sock (s), writeTimeout (writeLimit), serverSocket (listener)
        {
        }

        void setDeadline (Clock::time_point d) { deadline = d; }
        bool timedOut() const { return missedDeadline; }

        bool is_readable() const override { return pending() > 0 || waitForInput(); }

        bool is_writable() const override
        {
            // The error bits are checked as well, since poll also reports a broken connection as a
            // ready descriptor.
            pollfd p { sock, POLLOUT, 0 };
            return ::poll (&p, 1, static_cast<int> (writeTimeout.count())) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
        }

        // Serves small reads from a 4096-byte buffer, so that header parsing does not need a
        // system call for each small piece. A result may be short: with 300 bytes pending, a
        // request for 500 returns 300, and the next call waits for more.
        ssize_t read (char* ptr, size_t size) override
        {
            if (pending() == 0)
            {
                if (! waitForInput())
                    return -1;
                // The buffer is empty here, so a large read can go straight to the caller's memory
                // without reordering bytes.
                if (size >= buffer.size())
                    return receive (ptr, size);
                const auto got = receive (buffer.data(), buffer.size());
                // 0 means the peer has closed its side, negative is an error. The buffer positions
                // stay untouched, so nothing counts as pending.
                if (got <= 0)
                    return got;
                begin = 0;
                end = static_cast<size_t> (got);
            }
            const auto n = std::min (size, pending());
            std::memcpy (ptr, buffer.data() + begin, n);
            begin += n;
            return static_cast<ssize_t> (n);
        }

        ssize_t write (const char* ptr, size_t size) override
        {
            if (! is_writable())
                return -1;
            for (;;)
            {
                // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
                // SIGPIPE, which ends the process by default. Fewer bytes than asked may be sent,
                // and that count is returned as it is.
                const auto sent = ::send (sock, ptr, size, MSG_NOSIGNAL);
                if (sent >= 0 || errno != EINTR)
                    return sent;
            }
        }

        void get_remote_ip_and_port (std::string& ip, int& port) const override
        {
            sockaddr_storage address {};
            socklen_t length = sizeof (address);
            if (::getpeername (sock, reinterpret_cast<sockaddr*> (&address), &length) == 0)
                addressOf (address, ip, port);
        }

        void get_local_ip_and_port (std::string& ip, int& port) const override
        {
            sockaddr_storage address {};
            socklen_t length = sizeof (address);
            if (::getsockname (sock, reinterpret_cast<sockaddr*> (&address), &length) == 0)
                addressOf (address, ip, port);
        }

        socket_t socket() const override { return sock; }

    private:
        size_t pending() const { return end - begin; }

        ssize_t receive (char* ptr, size_t size)
        {
            for (;;)
            {
                const auto got = ::recv (sock, ptr, size, 0);
                if (got >= 0 || errno != EINTR)
                    return got;
            }
        }

        /** Waits in short steps, so a stopping server is noticed too. */
        bool waitForInput() const
        {
            using namespace std::chrono;
            for (;;)
            {
                // Once the deadline has passed, `left` is clamped to 0 and poll only looks at what
                // has already arrived. With 620 ms left and no input, the waits are 250, 250 and
                // about 120 ms, then a last look with 0 reports the timeout.
                const auto left = duration_cast<milliseconds> (deadline - Clock::now()).count();
                pollfd p { sock, POLLIN, 0 };
                const int ready = ::poll (&p, 1, static_cast<int> (std::clamp<long long> (left, 0, 250)));
                if (ready > 0)
                    return true;
                if (ready < 0 && errno != EINTR)
                    return false;
                // A stop ends the wait without setting missedDeadline, so it is not taken for a
                // late request.
                if (serverSocket == INVALID_SOCKET)
                    return false;
                if (ready == 0 && left <= 0)
                {
                    missedDeadline = true;
                    return false;
                }
            }
        }

        const int sock;
        const std::chrono::milliseconds writeTimeout;
        const std::atomic<socket_t>& serverSocket;
        // Until setDeadline() is called, only input that has already arrived can be read.
        Clock::time_point deadline = Clock::now();
        // Mutable because the const is_readable() can be the call that finds the deadline missed.
        // It is not reset, so one miss marks the stream for good.
        mutable bool missedDeadline = false;
        std::array<char, 4096> buffer {};
        size_t begin = 0, end = 0;
    };

    // The connection a worker is serving, for the error handler's sake.
    thread_local const DeadlineStream* currentStream = nullptr;
} // namespace

HttpServer::HttpServer (Limits l) : limits (l)
{
    // httplib calls this when it starts to listen and owns the returned pool. The worker count is
    // copied into the lambda.
    new_task_queue = [workers = limits.workers] { return new WorkerPool (workers); };
}

// Needs svr_sock_ to be bound already; without a valid socket listen fails and this returns false.
bool HttpServer::widenBacklog()
{
    return ::listen (svr_sock_, SOMAXCONN) == 0;
}

bool HttpServer::requestTimedOut()
{
    return currentStream != nullptr && currentStream->timedOut();
}

// Serves requests in turn on one connection, then closes the socket on every path. Returns whether
// the last request succeeded.
bool HttpServer::process_and_close_socket (socket_t sock)
{
    using namespace std::chrono;
    const auto writeTimeout = duration_cast<milliseconds> (seconds (write_timeout_sec_) + microseconds (write_timeout_usec_));
    DeadlineStream stream (sock, writeTimeout, svr_sock_);
    stream.setDeadline (jobQueuedAt + limits.header);
    currentStream = &stream;

    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left)
    {
        bool connectionClosed = false;
        try
        {
            // httplib runs the callback after the headers and before the body, which is where the
            // body's own time starts. Clearing the parsed ranges leaves the Range header itself
            // for the handlers. `left == 1` marks the last request allowed on this connection.
            ok = process_request (stream, left == 1, connectionClosed, [this, &stream] (httplib::Request& req) {
                stream.setDeadline (Clock::now() + limits.body);
                req.ranges.clear();
            });
        }
        catch (...)
        {
            // An exception leaving a worker thread would terminate the whole process, so it costs
            // only this connection.
            ok = false;
        }
        // After a timeout the rest of the request may still arrive, and reading on would take
        // those bytes for the start of a new one.
        if (! ok || connectionClosed || stream.timedOut())
            break;
        // Covers the idle time before the next request as well as its headers.
        stream.setDeadline (Clock::now() + limits.header);
    }

    // The stream lives on this stack frame, so the pointer must not outlast it.
    currentStream = nullptr;
    ::shutdown (sock, SHUT_RDWR);
    ::close (sock);
    return ok;
}

} // namespace vlm
