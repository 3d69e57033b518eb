// JUCE's modules compile into this library through the module targets it links;
// this file gives the library a source of its own.
