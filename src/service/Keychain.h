#pragma once

#include <juce_core/juce_core.h>

/** The few values that outlive a run without lying in a plain file (the session's refresh
    token, the account's e-mail), kept in the system's secret store under the application's
    identifier and an account name. Stateless: every call talks to the store. */
namespace Keychain
{
/** Starts opening the connection to the store on a thread of its own and returns at once:
    the program calls it first thing, so that the connection (a bus, an encrypted session)
    is made while the window system is set up. Calls that come meanwhile wait for it rather
    than open a second one. Calling it again does nothing. */
void connectAhead();

/** Replaces the value stored for the account; false when the store refused or is unreachable. */
bool save (const juce::String& account, const juce::String& value);

/** The stored value, or an empty text when there is none or the store cannot be reached. */
juce::String load (const juce::String& account);

/** Forgets the account's value; nothing happens when there is none. */
void remove (const juce::String& account);
} // namespace Keychain
