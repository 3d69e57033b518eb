#pragma once

#include <juce_core/juce_core.h>

/** Points HOME and the XDG folders at a fresh temporary folder for as long as it lives,
    so no test reads or writes the real user's files. */
class TestHome
{
public:
    TestHome();
    ~TestHome();

    juce::File folder() const { return root; }

private:
    juce::File root;
};
