#pragma once

#include "support/ControllerFixture.h"
#include "support/TempFolder.h"
#include "ui/ExternalOpener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

// No browser, mail program or file manager exists here, so a small script named like the
// desktop's opener stands in for it, found through PATH: it records the target it was given
// and ends with the exit status the desktop's opener gives when something (0) or nothing (3)
// could open the target.

/** The ids of this process's children that have ended but were never waited for. */
inline std::set<int> zombieIds()
{
    std::set<int> ids;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        std::ifstream stat (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        if (! std::getline (stat, line) || line.rfind (')') == std::string::npos)
            continue;

        // "pid (name) state parent ...": the name may hold spaces, the rest follows its ')'.
        char state = 0;
        int parent = 0;
        if (std::sscanf (line.c_str() + line.rfind (')') + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state == 'Z')
            ids.insert (entry.getFile().getFileName().getIntValue());
    }

    return ids;
}

/** The zombies that were there when the last stand-in was made: ones that other tests of the
    same run left behind, which are not the opener's. */
inline std::set<int>& zombiesBeforeTheStandIn()
{
    static std::set<int> ids;
    return ids;
}

/** This process's children that have ended but were never waited for, since the last
    stand-in was made. */
inline int zombieChildren()
{
    int count = 0;
    for (const auto id : zombieIds())
        if (zombiesBeforeTheStandIn().count (id) == 0)
            ++count;
    return count;
}

/** A folder that PATH points at, holding (or not) a stand-in for the desktop's opener. */
struct StandInOpener
{
    TempFolder tmp;
    juce::File bin = tmp.root.getChildFile ("bin");
    juce::File record = tmp.root.getChildFile ("opened");
    ScopedEnvironment path { "PATH", bin.getFullPathName().toRawUTF8() };

    StandInOpener()
    {
        bin.createDirectory();
        zombiesBeforeTheStandIn() = zombieIds();
    }

    /** Installs a stand-in that records its argument and exits with this status. */
    void install (int exitStatus, const juce::String& before = {})
    {
        const auto script = bin.getChildFile (ExternalOpener::openerProgram());
        // Plain line feeds: JUCE writes "\r\n" by default, which no shell reads.
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n" + before + "printf '%s' \"$1\" > '" + record.getFullPathName() + "'\nexit " + juce::String (exitStatus) + "\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
    }

    juce::String recorded() const { return record.loadFileAsString(); }
};
