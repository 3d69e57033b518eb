#include "app/Main.h"
#include "service/Keychain.h"

// JUCE's own entry point, with one step before it: the secret store's connection is opened
// while JUCE connects to the window system, so a stored session is read without waiting.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VLMAccessApp();
}

int main (int argc, char* argv[])
{
    Keychain::connectAhead();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
