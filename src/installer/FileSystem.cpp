/*
 * Path helpers that resolve links, create folders from the top down and move items, reporting
 * failure through the return value.
 */
#include "installer/FileSystem.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace vlm
{
juce::File realPathOf (const juce::File& file)
{
    char buffer[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (buffer));
}

bool ensureFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    // The root is its own parent, which ends the recursion. For /a/b/c with only /a present, /a/b
    // is made first, then c.
    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! ensureFolder (parent))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory();
}

bool moveItem (const juce::File& from, const juce::File& to)
{
    if (from.moveFileTo (to))
        return true;

    if (from.isDirectory() && ! to.exists() && from.copyDirectoryTo (to))
        return from.deleteRecursively();

    to.deleteRecursively();
    return false;
}
} // namespace vlm
