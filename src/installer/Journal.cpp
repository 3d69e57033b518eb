/*
 * Turns a journal into one JSON object on disk and back, so that an interrupted operation can be
 * settled by a later process. Writing goes through toVar, and read looks the same keys up by name,
 * so a key changed on one side must change on the other. Reading is strict about the operation,
 * the product and each move's target, and lenient about the rest, which falls back to empty or
 * false.
 */
#include "installer/Journal.h"

#include "core/Json.h"
#include "core/SafeFile.h"

namespace
{
/** A journal carries the manifest of every file an install places: room for a few hundred
    thousand of them. */
constexpr juce::int64 maxJournalBytes = 128 << 20;

juce::var fileVar (const juce::File& f)
{
    return f == juce::File() ? juce::String() : f.getFullPathName();
}

/** Only absolute paths name anything: a journal is a file on disk like any other. */
juce::File fileFrom (const juce::var& v)
{
    // A missing key gives an empty text, which is not absolute, so it ends as an empty File just
    // as a relative path does.
    const auto text = v.toString();
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
}
} // namespace

juce::var Journal::toVar() const
{
    juce::Array<juce::var> moveList;
    for (const auto& m : moves)
        moveList.add (vlm::jsonObject ({ { "target", fileVar (m.target) },
                                         { "aside", fileVar (m.aside) },
                                         { "source", fileVar (m.source) },
                                         { "had_earlier_copy", m.hadEarlierCopy },
                                         { "earlier_inode", m.earlierInode } }));

    return vlm::jsonObject ({ { "operation", operation },
                              { "product", productId },
                              { "moves", moveList },
                              { "unpacked", fileVar (unpacked) },
                              { "entry", entry },
                              { "previous_entry", previousEntry },
                              { "manifest", manifest },
                              { "privileged", privileged },
                              { "placed", placed } });
}

std::optional<Journal> Journal::read (const juce::File& file)
{
    const auto parsed = vlm::parseJson (vlm::readSmallTextFile (file, maxJournalBytes));
    if (parsed.getDynamicObject() == nullptr)
        return std::nullopt;

    // An absent "placed" reads as false, which JournalSettler takes as an install not yet marked.
    Journal j;
    j.operation = parsed["operation"].toString();
    j.productId = parsed["product"].toString();
    j.unpacked = fileFrom (parsed["unpacked"]);
    j.entry = parsed["entry"];
    j.previousEntry = parsed["previous_entry"];
    j.manifest = parsed["manifest"];
    j.privileged = static_cast<bool> (parsed["privileged"]);
    j.placed = static_cast<bool> (parsed["placed"]);

    // JournalSettler handles whatever is not "install" as an uninstall, so an unknown operation
    // has to be refused here.
    if ((j.operation != "install" && j.operation != "uninstall") || j.productId.isEmpty())
        return std::nullopt;

    if (auto* list = parsed["moves"].getArray())
    {
        for (const auto& m : *list)
        {
            // One move without a usable target voids the whole journal, even after good ones:
            // following only part of the list would leave items unsettled. An empty aside or
            // source passes, since an uninstall has no source.
            Move move { fileFrom (m["target"]), fileFrom (m["aside"]), fileFrom (m["source"]), static_cast<bool> (m["had_earlier_copy"]), static_cast<juce::int64> (m["earlier_inode"]) };
            if (move.target == juce::File())
                return std::nullopt;
            j.moves.add (move);
        }
    }

    return j;
}

bool Journal::write (const juce::File& file) const
{
    return vlm::writeFileAtomically (file, juce::JSON::toString (toVar(), true));
}
