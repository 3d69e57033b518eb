/*
 * Moves this process's home: the constructor creates the folder, then overwrites HOME and three
 * XDG variables with paths under it, and the destructor deletes the tree.
 */
#include "support/TestHome.h"

#include <cstdlib>

TestHome::TestHome()
    : root (juce::File::createTempFile ("vlm-home"))
{
    root.createDirectory();
    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", root.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", root.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
}

TestHome::~TestHome()
{
    root.deleteRecursively();
}
