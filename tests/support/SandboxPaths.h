#pragma once

#include "installer/Installer.h"

/** Install folders below a temporary folder, so no test touches the system's own. */
inline Installer::Paths sandboxPaths (const juce::File& root)
{
    Installer::Paths p;
    p.vst3 = root.getChildFile ("system/vst3");
    p.apps = root.getChildFile ("system/opt/Velmora");
    p.reaktor = root.getChildFile ("documents/Native Instruments/Reaktor 6/Ensembles");
    p.downloads = root.getChildFile ("cache/Velmora/Downloads");
    p.registry = root.getChildFile ("support/Velmora/Hub/installed.json");
    p.legacyFolders = { root.getChildFile ("home/.vst3"), root.getChildFile ("home/Applications"), root.getChildFile ("system/opt") };
    return p;
}
