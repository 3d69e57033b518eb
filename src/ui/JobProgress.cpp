#include "ui/JobProgress.h"

#include "core/SizeText.h"
#include "ui/Theme.h"

void JobProgress::paintBar (juce::Graphics& g, juce::Rectangle<float> area, double progress)
{
    const auto corner = area.getHeight() / 2.0f;
    const auto filled = juce::jlimit (0.02, 1.0, progress); // a job at 0 already shows a sliver

    g.setColour (Theme::field);
    g.fillRoundedRectangle (area, corner);
    g.setColour (Theme::text);
    g.fillRoundedRectangle (area.withWidth (juce::jmax (0.0f, area.getWidth() * (float) filled)), corner);
}

juce::String JobProgress::headline (const Job& job)
{
    // A held download shows how far it came: "En pause · 42 %".
    if ((job.paused || job.waiting) && job.progress > 0.0)
        return job.phase + vlm::SizeText::separator() + juce::String (juce::roundToInt (job.progress * 100.0)) + " %";

    // The phases after the download have their own words and no count of their own; a
    // download of a size nobody said has no share to count.
    if (! job.transfer.active || job.transfer.total <= 0)
        return job.phase;

    return job.phase + "  " + juce::String (juce::roundToInt (job.progress * 100.0)) + " %";
}

juce::String JobProgress::transferLine (const Job::Transfer& transfer, const juce::Font& font, float width)
{
    if (! transfer.active)
        return {};

    const auto parts = vlm::SizeText::transferParts (transfer.received, transfer.total, transfer.bytesPerSecond, transfer.secondsLeft);

    // The most telling parts come first: a narrow place keeps them and drops the rest.
    juce::String line;
    for (const auto& part : parts)
    {
        const auto longer = line.isEmpty() ? part : line + vlm::SizeText::separator() + part;
        if (font.getStringWidthFloat (longer) > width)
            break;
        line = longer;
    }
    return line;
}
