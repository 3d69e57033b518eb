#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What the account form's texts must be for the service to take them: an address of the
    shape it takes, a password long enough for a new account. The service decides; its
    refusal ("invalid_request") names no field, so the hub tells the person which of the
    two is wrong from what was typed.
*/
class AccountRules
{
public:
    /** The fewest characters (not bytes) a new account's password may have. */
    static constexpr int minimumPasswordLength = 10;

    /** True for an address, already trimmed and in lower case, of the shape the service takes:
        one "@" after a plain local part, and a domain of at least two labels of letters,
        digits and inner hyphens. */
    static bool isAddress (const juce::String& address);

    /** True when the password has at least minimumPasswordLength characters. */
    static bool isLongEnough (const juce::String& password);

    /** The person's message when the service refused a new account as invalid: the address
        when it is not of the right shape (first, as the form shows it first), else the
        password when it is too short, else the service's own message for the refusal. */
    static juce::String refusedNewAccountMessage (const juce::String& address, const juce::String& password);

    /** The person's message when the service refused a password reset as invalid: the one
        thing sent is the address. */
    static juce::String refusedResetMessage();
};
