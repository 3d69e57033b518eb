/*
 * Checks typed account texts by shape alone and words the refusals. An address is cut at its "@",
 * each side going to its own helper, the domain label by label. The new-account message reruns the
 * same checks to find which text to blame.
 */
#include "hub/AccountRules.h"

#include "core/Translations.h"
#include "hub/ServiceMessages.h"

namespace
{
constexpr int longestAddress = 254, longestLocalPart = 64, longestLabel = 63;

bool isPlainLocalPart (const juce::String& local)
{
    if (local.isEmpty() || local.length() > longestLocalPart || local.startsWithChar ('.') || local.endsWithChar ('.') || local.contains (".."))
        return false;

    // Refuses control characters, space and everything beyond ASCII, besides the listed
    // punctuation, so a quoted local part fails too.
    for (const auto c : local)
        if (c <= 0x20 || c >= 0x7f || juce::String ("\"(),:;<>[\\]").containsChar (c))
            return false;

    return true;
}

bool isLabel (const juce::String& label)
{
    return label.isNotEmpty() && label.length() <= longestLabel && ! label.startsWithChar ('-') && ! label.endsWithChar ('-')
           && label.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-");
}

bool isDomain (const juce::String& domain)
{
    // Split by hand: every label counts, the empty ones of "a..b" or "a.b." too.
    int labels = 0;
    for (int start = 0;;)
    {
        // Without a further dot, the rest is the last label: "b.co" gives "b" then "co" and passes
        // with two, while "localhost" stops at one and fails.
        const auto dot = domain.indexOfChar (start, '.');
        if (! isLabel (domain.substring (start, dot < 0 ? domain.length() : dot)))
            return false;

        ++labels;
        if (dot < 0)
            return labels >= 2;
        start = dot + 1;
    }
}
} // namespace

bool AccountRules::isAddress (const juce::String& address)
{
    const auto at = address.indexOfChar ('@');
    // No "@" gives -1 and an empty local part gives 0, so one test refuses both.
    if (address.length() > longestAddress || at <= 0 || address.indexOfChar (at + 1, '@') >= 0)
        return false;

    return isPlainLocalPart (address.substring (0, at)) && isDomain (address.substring (at + 1));
}

bool AccountRules::isLongEnough (const juce::String& password)
{
    return password.length() >= minimumPasswordLength;
}

juce::String AccountRules::refusedNewAccountMessage (const juce::String& address, const juce::String& password)
{
    if (! isAddress (address))
        return "Adresse e-mail invalide."_u;

    if (! isLongEnough (password))
        return "Le mot de passe doit faire au moins 10 caractères."_u;

    // Both texts passed, so the refusal has a cause these checks can't tell.
    return vlm::messageForServiceError ("invalid_request");
}

juce::String AccountRules::refusedResetMessage()
{
    return "Adresse e-mail invalide."_u;
}
