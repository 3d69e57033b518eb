/*
 * Keeps the paused ids as a JSON array of strings, read afresh for each change, so no copy in
 * memory can fall out of step with the file.
 */
#include "hub/PausedDownloads.h"

#include "core/Json.h"
#include "core/SafeFile.h"

namespace
{
/** A few product ids: a larger file is damaged, never read into memory. */
constexpr juce::int64 maxPausedBytes = 64 << 10;
} // namespace

PausedDownloads::PausedDownloads (juce::File fileToUse)
    : file (std::move (fileToUse))
{
}

juce::StringArray PausedDownloads::read() const
{
    juce::StringArray ids;
    const auto parsed = vlm::parseJson (vlm::readSmallTextFile (file, maxPausedBytes));
    // Content that is not an array counts as an empty list, so the next product paused replaces it
    // with a list of one.
    if (const auto* list = parsed.getArray())
        for (const auto& id : *list)
            if (id.isString() && id.toString().isNotEmpty())
                ids.addIfNotAlreadyThere (id.toString());
    return ids;
}

bool PausedDownloads::set (const juce::String& productId, bool paused) const
{
    auto ids = read();
    // The file already says so: nothing is written, and that counts as success.
    if (ids.contains (productId) == paused)
        return true;

    if (paused)
        ids.add (productId);
    else
        ids.removeString (productId);

    juce::Array<juce::var> list;
    for (const auto& id : ids)
        list.add (id);
    return vlm::writeFileAtomically (file, juce::JSON::toString (juce::var (list), true));
}
