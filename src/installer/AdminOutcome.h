#pragma once

/** How an administrator step ended, so that the person is told why nothing was placed. */
enum class AdminOutcome
{
    done, // every operation was performed
    dismissed, // the password dialog was closed or the password refused
    noAgent, // the desktop has no password dialog to show (no polkit agent)
    failed // the step ran and did not finish: an operation refused or failed, a timeout, a quit
};
