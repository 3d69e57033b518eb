#pragma once

#include <mutex>
#include <string>

namespace vlm
{

/** Development stand-in for outgoing mail: each message is one line on standard error,
    so that a developer (or a test) can follow the confirmation and reset links. */
class MailSink
{
public:
    void send (const std::string& to, const std::string& subject, const std::string& link);

private:
    std::mutex lock;
};

} // namespace vlm
