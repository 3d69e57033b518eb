/*
 * Draws the three ensemble pictures and writes them as PNG files into the folder given as the only
 * argument, stopping at the first one that cannot be written.
 */
#include "EnsemblePictures.h"

#include <iostream>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vlm_artwork <resources folder>\n";
        return 2;
    }

    // An absolute argument replaces the working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const std::pair<const char*, juce::Image (*)()> pictures[] = {
        { "mirel-blk.png", EnsemblePictures::mirel },
        { "fenwy.png", EnsemblePictures::fenwy },
        { "brenta.png", EnsemblePictures::brenta },
    };

    for (const auto& [name, draw] : pictures)
    {
        if (! writePng (draw(), folder.getChildFile (name)))
        {
            std::cerr << "cannot write " << name << "\n";
            return 1;
        }
    }

    return 0;
}
