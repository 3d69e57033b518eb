// vlm-vavezi-admin: the one program the hub runs with administrator rights, through pkexec.
//
//   vlm-vavezi-admin place SOURCE TARGET | move FROM TO | remove PATH ...
//
// pkexec finds its polkit action (and so the message of the password dialog) by this
// program's path. Every argument is checked before anything is done: known operations
// only, plain absolute paths only, and every path within the folders of the hub of the
// user who started it (PKEXEC_UID). A refused list exits with 2, a failed one with 1.

#include "installer/AdminScope.h"

#include <iostream>
#include <limits>
#include <unistd.h>

namespace
{
int refuse (const juce::String& reason)
{
    std::cerr << "vlm-vavezi-admin: refused: " << reason.toStdString() << std::endl;
    return 2;
}

/** The user pkexec ran us for; -1 when we were not started by pkexec. */
juce::int64 callingUser()
{
    const juce::String text (juce::CharPointer_UTF8 (::getenv ("PKEXEC_UID")));
    if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789"))
        return -1;

    const auto user = text.getLargeIntValue();
    return user <= juce::int64 (std::numeric_limits<uid_t>::max()) ? user : -1;
}
} // namespace

int main (int argc, char** argv)
{
    const auto user = callingUser();
    if (user < 0)
        return refuse ("not started by pkexec");

    const auto home = AdminScope::homeOf (static_cast<uid_t> (user));
    if (home == juce::File())
        return refuse ("the calling user has no home folder");

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    AdminOperations operations;
    if (const auto reason = AdminOperations::parse (arguments, operations); reason.isNotEmpty())
        return refuse (reason);

    if (const auto reason = AdminScope::forHome (home).check (operations); reason.isNotEmpty())
        return refuse (reason);

    // The same script the hub runs without this helper, so both ways behave alike; the
    // shell gets a fixed environment, nothing of the caller's.
    const auto script = operations.toScript();
    const char* const shellArguments[] = { "sh", "-c", script.toRawUTF8(), nullptr };
    const char* const environment[] = { "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C", nullptr };
    ::execve ("/bin/sh", const_cast<char* const*> (shellArguments), const_cast<char* const*> (environment));

    std::cerr << "vlm-vavezi-admin: /bin/sh cannot be started" << std::endl;
    return 1;
}
