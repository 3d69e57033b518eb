#include "installer/Installer.h"

namespace
{
constexpr int adminTimeoutMs = 180000;
}

juce::String shellQuote (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

bool runAsAdmin (const juce::String& script, const juce::String&)
{
    // pkexec shows the desktop's own password dialog; its text comes from the system's
    // policy, so the prompt has no place to go here.
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "pkexec", "/bin/sh", "-c", script }))
        return false;

    if (! process.waitForProcessToFinish (adminTimeoutMs))
    {
        process.kill();
        return false;
    }

    return process.getExitCode() == 0;
}
