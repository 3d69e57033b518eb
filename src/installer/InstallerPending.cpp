/*
 * Gives the three String operations a body that answers "pending", which a caller reads as a
 * failure because only an empty text means success.
 */
#include "installer/Installer.h"

// Placeholders until download, placement and removal land.
juce::String Installer::install (const juce::String&, const juce::String&, const juce::URL&, juce::int64,
                                 const juce::String&, const juce::Array<Item>&, const Progress&,
                                 const std::atomic<bool>&) const { return "pending"; }
juce::String Installer::installFromFile (const juce::String&, const juce::String&, const juce::File&,
                                         const juce::String&, const juce::Array<Item>&, const Progress&) const { return "pending"; }
juce::String Installer::uninstall (const juce::String&) const { return "pending"; }
// Reports failure without running anything.
bool runAsAdmin (const juce::String&, const juce::String&) { return false; }
// One lock for the whole process, created on the first call; C++ makes that creation thread-safe.
juce::CriticalSection& Installer::registryLock() { static juce::CriticalSection cs; return cs; }
