#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

/** Runs the installer child with a library preloaded into it and these variables ("NAME=value")
    set over this process's environment; the exit status as waitpid gives it. The preloaded
    library comes before a sanitizer's runtime in a sanitizer build, which is told so. */
inline int runPreloadedInstallerChild (const juce::StringArray& arguments, const char* library, const std::vector<std::string>& variables)
{
    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> args { VLM_INSTALLER_CHILD };
    for (const auto& a : arguments)
        args.push_back (a.toStdString());

    std::vector<std::string> env { std::string ("LD_PRELOAD=") + library, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0" };
    env.insert (env.end(), variables.begin(), variables.end());

    // This process's own values of the same names give way.
    std::vector<std::string> names;
    for (const auto& variable : env)
        names.push_back (variable.substr (0, variable.find ('=') + 1));
    for (char** e = environ; *e != nullptr; ++e)
        if (std::none_of (names.begin(), names.end(), [e] (const std::string& name) { return std::strncmp (*e, name.c_str(), name.size()) == 0; }))
            env.emplace_back (*e);

    const auto pointers = [] (std::vector<std::string>& strings) {
        std::vector<char*> p;
        for (auto& s : strings)
            p.push_back (s.data());
        p.push_back (nullptr);
        return p;
    };
    auto argv = pointers (args);
    auto envp = pointers (env);

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    int status = -1;
    ::waitpid (pid, &status, 0);
    return status;
}
