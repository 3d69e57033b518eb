// vlm-vavezi-admin: the one program the hub runs with administrator rights, through pkexec.
//
//   vlm-vavezi-admin [--cache-home PATH] place SOURCE TARGET | move FROM TO | remove PATH ...
//
// pkexec finds its polkit action (and so the message of the password dialog) by this
// program's path. Every argument is checked before anything is done: known operations
// only, plain absolute paths only, and every path within the folders of the hub of the
// user who started it (PKEXEC_UID). A refused list exits with 2, a failed one with 1.
// The operations are done here, with the same code as the hub's own placement.

#include "installer/AdminScope.h"
#include "installer/FileOperations.h"
#include "installer/InstallFolders.h"

#include <iostream>
#include <limits>
#include <sys/stat.h>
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
    const juce::String text (juce::CharPointer_UTF8 (::getenv ("PKEXEC_UID"))); // NOLINT(concurrency-mt-unsafe): one thread
    if (text.isEmpty() || text.length() > 10 || ! text.containsOnly ("0123456789"))
        return -1;

    const auto user = text.getLargeIntValue();
    return user <= juce::int64 (std::numeric_limits<uid_t>::max()) ? user : -1;
}

/** The calling user's home: the password database's, which the user cannot change. Run
    without more rights than the user's own, the program can do nothing the user could not,
    and the user's own HOME is as good. */
juce::File homeOf (uid_t user)
{
    if (::geteuid() == user)
    {
        const juce::String home (juce::CharPointer_UTF8 (::getenv ("HOME"))); // NOLINT(concurrency-mt-unsafe): one thread
        if (AdminOperations::isPlainAbsolutePath (home))
            return juce::File (home);
    }

    return AdminScope::homeOf (user);
}
} // namespace

int main (int argc, char** argv)
{
    const auto user = callingUser();
    if (user < 0)
        return refuse ("not started by pkexec");

    const auto home = homeOf (static_cast<uid_t> (user));
    if (home == juce::File())
        return refuse ("the calling user has no home folder");

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    // pkexec clears the environment: the one variable the folders depend on comes as an option.
    juce::StringPairArray environment;
    if (arguments[0] == AdminScope::cacheOption)
    {
        if (! AdminOperations::isPlainAbsolutePath (arguments[1]))
            return refuse ("\"" + arguments[1] + "\" is not a plain absolute path");

        environment.set (InstallFolders::cacheVariable, arguments[1]);
        arguments.removeRange (0, 2);
    }

    AdminOperations operations;
    if (const auto reason = AdminOperations::parse (arguments, operations); reason.isNotEmpty())
        return refuse (reason);

    if (const auto reason = AdminScope::forHome (home, environment).check (operations); reason.isNotEmpty())
        return refuse (reason);

    // What is created goes to the administrator's files: no write access for anyone else.
    ::umask (022);
    return FileOperations::perform (operations) ? 0 : 1;
}
