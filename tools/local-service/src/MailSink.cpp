/*
 * Builds the whole line first, then writes and flushes it under the mutex, so concurrent mails do
 * not mix.
 */
#include "MailSink.h"

#include <cstdio>

namespace vlm
{

void MailSink::send (const std::string& to, const std::string& subject, const std::string& link)
{
    const std::string line = "mail to=" + to + " subject=\"" + subject + "\" link=" + link + "\n";
    std::lock_guard<std::mutex> guard (lock);
    std::fwrite (line.data(), 1, line.size(), stderr);
    std::fflush (stderr);
}

} // namespace vlm
