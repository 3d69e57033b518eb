#include "installer/AdminScope.h"
#include "installer/Installer.h"

#include <unistd.h>

namespace
{
constexpr int adminTimeoutMs = 180000;

// Where the Debian package puts the helper and its polkit action (packaging/CMakeLists.txt):
// pkexec finds the action, and so its message, by the program's path.
const char* const helperPath = "/usr/libexec/vlm-vavezi/vlm-vavezi-admin";
const char* const actionPath = "/usr/share/polkit-1/actions/com.velmora.vavezi.admin.policy";

/** The helper takes the list only when it is installed with its action, and when it would
    accept the list: it checks it against this same scope, for the same user. */
bool helperTakes (const AdminOperations& operations)
{
    const juce::File helper (helperPath);
    return helper.existsAsFile()
           && ::access (helperPath, X_OK) == 0
           && juce::File (actionPath).existsAsFile()
           && AdminScope::forHome (AdminScope::homeOf (::getuid())).check (operations).isEmpty();
}
} // namespace

bool runAsAdmin (const AdminOperations& operations, const juce::String&)
{
    // pkexec shows the desktop's own password dialog. Its text comes from the polkit action
    // of the program it runs: ours for the helper, the system's generic one for /bin/sh.
    juce::StringArray command { "pkexec" };
    if (helperTakes (operations))
    {
        command.add (helperPath);
        command.addArray (operations.toArguments());
    }
    else
    {
        command.addArray ({ "/bin/sh", "-c", operations.toScript() });
    }

    juce::ChildProcess process;
    if (! process.start (command))
        return false;

    if (! process.waitForProcessToFinish (adminTimeoutMs))
    {
        process.kill();
        return false;
    }

    return process.getExitCode() == 0;
}
