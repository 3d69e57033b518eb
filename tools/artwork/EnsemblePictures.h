#pragma once

#include <juce_graphics/juce_graphics.h>

/** The pictures of the three Reaktor ensembles, 900 × 450 and drawn from fixed seeds,
    so every run gives the same files. */
namespace EnsemblePictures
{
constexpr int width = 900;
constexpr int height = 450;

/** Mirel BLK: a ridge of slow drone waveforms under a violet glow. */
juce::Image mirel();

/** Fenwy: a breathing cloud of warm grains. */
juce::Image fenwy();

/** Brenta: six Euclidean rhythms as rings of steps, with their sequencer lanes. */
juce::Image brenta();
} // namespace EnsemblePictures
