/*
 * Paints three product pictures in code, each as a stack of layers: background gradient, glows,
 * the motif, a vignette and finally grain. Later layers cover earlier ones, so the order of the
 * calls is part of the picture. Each function seeds its own random generator with a constant,
 * which repeats the same sequence on each run; adding or removing a draw changes whatever is drawn
 * after it. The Graphics lives in an inner block, so that it is finished before the grain edits
 * the pixels directly.
 */
#include "EnsemblePictures.h"

namespace EnsemblePictures
{
namespace
{
    using juce::Colour;
    using juce::Point;

    constexpr float pi = juce::MathConstants<float>::pi;

    juce::Image blank()
    {
        return juce::Image (juce::Image::RGB, width, height, true);
    }

    // Blends along the line between the two points; beyond its ends the end colours carry on.
    void fillLinear (juce::Graphics& g, Colour top, Colour bottom, Point<float> from, Point<float> to)
    {
        g.setGradientFill (juce::ColourGradient (top, from, bottom, to, false));
        g.fillAll();
    }

    /** A soft round light, fading to nothing at its radius. */
    void glow (juce::Graphics& g, Point<float> centre, float radius, Colour colour)
    {
        // The outer colour is the same hue at zero alpha, so the light fades without turning grey.
        // The extra stop makes it fall faster at first than a straight ramp: at 45 % of the radius
        // it keeps 45 % of its alpha, not 55 %.
        juce::ColourGradient gradient (colour, centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
        gradient.addColour (0.45, colour.withMultipliedAlpha (0.45f));
        g.setGradientFill (gradient);
        g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
    }

    /** Darkens the corners, so the pictures sit quietly behind the card's text. */
    void vignette (juce::Graphics& g, float strength)
    {
        const Point<float> centre (width * 0.5f, height * 0.5f);
        // The radius reaches from the centre to a corner, and all four corners are equally far, so
        // each gets the full strength. Up to 55 % of that distance nothing is darkened.
        juce::ColourGradient gradient (juce::Colours::transparentBlack, centre, juce::Colours::black.withAlpha (strength), { 0.0f, 0.0f }, true);
        gradient.addColour (0.55, juce::Colours::transparentBlack);
        g.setGradientFill (gradient);
        g.fillAll();
    }

    /** Film grain: a little noise keeps the large gradients from banding. */
    void grain (juce::Image& image, juce::Random& random, int amount)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // Evenly spread from -amount to +amount: for 5, nextInt (11) gives 0 to 10, less
                // 5. All three channels share the value, so the grain changes the brightness and
                // hardly the hue.
                const auto noise = random.nextInt (2 * amount + 1) - amount;
                auto c = pixels.getPixelColour (x, y);
                // Clamped before the cast: 253 + 5 becomes 255, where a plain cast would wrap
                // round to 2.
                const auto shift = [noise] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + noise); };
                pixels.setPixelColour (x, y, Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue())));
            }
        }
    }

    // A bell curve: 1 at the centre, about 0.37 one width away and 0.02 at two. The width must not
    // be zero.
    float smoothBump (float x, float centre, float width)
    {
        const auto d = (x - centre) / width;
        return std::exp (-d * d);
    }

    //==============================================================================
    /** Evenly spreads hits over steps (Bjorklund's pattern, rotated to start on a hit). */
    juce::Array<bool> euclid (int hits, int steps)
    {
        // Step i is a hit when i * hits, modulo steps, is below hits. For 3 in 7 the remainders
        // are 0, 3, 6, 2, 5, 1, 4, so steps 0, 3 and 5 are hits. Up to hits = steps this gives
        // exactly the number asked for, and step 0 is a hit whenever there are any.
        juce::Array<bool> pattern;
        for (int i = 0; i < steps; ++i)
            pattern.add (((i * hits) % steps) < hits);
        return pattern;
    }
} // namespace

//==============================================================================
juce::Image mirel()
{
    auto image = blank();
    juce::Random random (0x6d6972);
    {
        juce::Graphics g (image);
        fillLinear (g, Colour (0xff07080e), Colour (0xff130d22), { 0.0f, 0.0f }, { 0.0f, (float) height });

        glow (g, { 600.0f, 250.0f }, 430.0f, Colour (0xff4a2f8a).withAlpha (0.55f));
        glow (g, { 230.0f, 110.0f }, 300.0f, Colour (0xff1a5566).withAlpha (0.35f));

        // A faint field of stars above the ridge.
        for (int i = 0; i < 140; ++i)
        {
            const auto x = random.nextFloat() * width;
            const auto y = random.nextFloat() * 170.0f;
            const auto r = 0.4f + random.nextFloat() * 1.1f;
            g.setColour (Colour (0xffdfe4ff).withAlpha (0.15f + random.nextFloat() * 0.45f));
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        }

        // A ridge of drone waveforms: each line hides the ones behind it. The lines are few
        // and broad enough to stay whole when the picture is shown at a third of its size.
        constexpr int lines = 26;
        // From back to front: the base line moves down from 150 to 437.5, and each line paints
        // over those before it.
        for (int i = 0; i < lines; ++i)
        {
            const auto base = 150.0f + (float) i * 11.5f;
            const auto phase1 = random.nextFloat() * 2.0f * pi;
            const auto phase2 = random.nextFloat() * 2.0f * pi;
            const auto phase3 = random.nextFloat() * 2.0f * pi;
            // Lets the height of the ridge vary from line to line, between 0.2 and 1.
            const auto depth = 0.6f + 0.4f * std::sin ((float) i * 0.37f);

            juce::Path wave;
            // Starts 6 px outside the picture, more than the 4.5 px half width of the broad
            // stroke, so its round end stays out of sight. The test for the first point below has
            // to name the same start.
            for (int x = -6; x <= width + 6; x += 3)
            {
                const auto fx = (float) x;
                // A main peak at x = 560 and one half as high at 240; away from them the line runs
                // flat.
                const auto envelope = smoothBump (fx, 560.0f, 200.0f) + 0.5f * smoothBump (fx, 240.0f, 130.0f);
                const auto swing = std::sin (fx * 0.018f + phase1) * 0.5f
                                   + std::sin (fx * 0.043f + phase2) * 0.3f
                                   + std::sin (fx * 0.09f + phase3) * 0.12f;
                // The swing stays within ±0.92, so the bracket lies between 23.2 and 96.8 and a
                // line only ever rises from its base.
                const auto y = base - envelope * depth * (60.0f + 40.0f * swing);

                if (x == -6)
                    wave.startNewSubPath (fx, y);
                else
                    wave.lineTo (fx, y);
            }

            // The wave closed far below the picture's edge. Its opaque fill hides the lines behind
            // and has to come before the strokes, or it would cover the lower half of its own
            // line.
            auto hidden = wave;
            hidden.lineTo ((float) width + 6.0f, (float) height + 6.0f);
            hidden.lineTo (-6.0f, (float) height + 6.0f);
            hidden.closeSubPath();

            // 0 for the rearmost line and 1 for the front one; this needs at least two lines. The
            // strength falls with it from 0.95 to 0.45.
            const auto t = (float) i / (float) (lines - 1);
            g.setColour (Colour (0xff0a0a14).interpolatedWith (Colour (0xff120c20), t));
            g.fillPath (hidden);

            const auto stroke = Colour (0xff7de3e0).interpolatedWith (Colour (0xffb68cff), t);
            const auto strength = 0.95f - 0.5f * t;
            // A broad stroke at 12 % first, as a halo, then the thin line on top.
            g.setColour (stroke.withAlpha (0.12f * strength));
            g.strokePath (wave, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (stroke.withAlpha (strength));
            g.strokePath (wave, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        vignette (g, 0.6f);
    }
    grain (image, random, 5);
    return image;
}

//==============================================================================
juce::Image fenwy()
{
    auto image = blank();
    juce::Random random (0x66656e);
    {
        juce::Graphics g (image);
        fillLinear (g, Colour (0xff1c0f22), Colour (0xff3b1620), { 0.0f, 0.0f }, { (float) width, (float) height });

        const Point<float> centre (500.0f, 228.0f);
        glow (g, centre, 380.0f, Colour (0xffff8a4c).withAlpha (0.32f));
        glow (g, centre.translated (40.0f, -10.0f), 170.0f, Colour (0xffffd9a8).withAlpha (0.28f));

        // A few large out-of-focus grains behind the cloud.
        for (int i = 0; i < 18; ++i)
        {
            const auto r = 10.0f + random.nextFloat() * 30.0f;
            const Point<float> p (random.nextFloat() * width, random.nextFloat() * height);
            g.setColour (Colour (0xffffc7a0).withAlpha (0.025f + random.nextFloat() * 0.045f));
            g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (p));
        }

        // The cloud: a gaussian spread of grains whose density swells and falls in rings,
        // like a breath, warm in the middle and cooling outwards.
        const Colour palette[] = { Colour (0xfffff3dc), Colour (0xffffc08f), Colour (0xffff8a78), Colour (0xffd0609a), Colour (0xff7a56c4) };
        // Counts only the grains that are drawn. Rejected candidates go round again, so the rings
        // do not thin the cloud below 16000.
        for (int placed = 0; placed < 16000;)
        {
            const auto angle = random.nextFloat() * 2.0f * pi;
            // The distance of a two-dimensional gaussian. The lower bound keeps the logarithm
            // finite when the random number is 0 and limits r to about 1.9.
            const auto r = std::sqrt (-2.0f * std::log (juce::jmax (1.0e-6f, random.nextFloat()))) * 0.36f;

            // The chance to stay is 1 at the centre, 0 at r = 0.21 and 1 again at 0.42, which
            // makes the rings.
            if (random.nextFloat() > 0.5f + 0.5f * std::cos (r * 2.0f * pi * 2.4f))
                continue;

            ++placed;
            // Turns grains further the further out they lie. The scales below make the cloud twice
            // as wide as it is high.
            const auto swirl = angle + r * 0.9f;
            const auto x = centre.x + std::cos (swirl) * r * 330.0f;
            const auto y = centre.y + std::sin (swirl) * r * 165.0f;
            // Grains shrink outwards until r = 1.33, where the random part is down to 0.4; about
            // 15 in 1000 are 2.5 px larger.
            const auto size = 0.6f + random.nextFloat() * juce::jmax (0.4f, 2.4f - r * 1.5f)
                              + (random.nextFloat() < 0.015f ? 2.5f : 0.0f);

            // Place along the five colours: r = 0.5 gives 1.6, which is 60 % of the way from the
            // second to the third. The cap of 3.999 keeps index + 1 inside the palette.
            const auto position = juce::jlimit (0.0f, 3.999f, r * 3.2f);
            const auto index = (int) position;
            const auto colour = palette[index].interpolatedWith (palette[index + 1], position - (float) index);

            // At the largest r the sum can fall below zero; the limits keep even those grains
            // faintly visible.
            g.setColour (colour.withAlpha (juce::jlimit (0.08f, 0.9f, 0.3f + random.nextFloat() * 0.6f - r * 0.25f)));
            g.fillEllipse (x - size * 0.5f, y - size * 0.5f, size, size);
        }

        vignette (g, 0.5f);
    }
    grain (image, random, 4);
    return image;
}

//==============================================================================
juce::Image brenta()
{
    auto image = blank();
    juce::Random random (0x627265);
    {
        juce::Graphics g (image);
        fillLinear (g, Colour (0xff051316), Colour (0xff0b2a2b), { 0.0f, 0.0f }, { (float) width, (float) height });

        const Point<float> centre (650.0f, 225.0f);
        glow (g, centre, 260.0f, Colour (0xff1f6f68).withAlpha (0.45f));

        // A dotted grid, the studio floor under the instruments.
        g.setColour (Colour (0xff5fb3a6).withAlpha (0.10f));
        for (int y = 15; y < height; y += 30)
            for (int x = 15; x < width; x += 30)
                g.fillEllipse ((float) x - 1.0f, (float) y - 1.0f, 2.0f, 2.0f);

        struct Voice
        {
            int hits, steps;
            Colour colour;
        };

        // From the inner ring outwards and, in the same order, from the top lane down. The lanes
        // have 16 cells, so a voice with more steps would lose its end there.
        const Voice voices[] = {
            { 2, 5, Colour (0xffff6b4a) },
            { 3, 7, Colour (0xffffb547) },
            { 4, 9, Colour (0xfff3e3c3) },
            { 5, 12, Colour (0xff6fe0c0) },
            { 5, 13, Colour (0xff58b8ff) },
            { 7, 16, Colour (0xffff7fa8) },
        };

        // Angles start at the right and grow clockwise, as y points down. Minus a quarter turn is
        // the top, and the hand stands 0.31 of a turn on from there.
        const auto playhead = -pi * 0.5f + 2.0f * pi * 0.31f;

        for (int v = 0; v < 6; ++v)
        {
            const auto& voice = voices[v];
            // Radii from 42 to 197, inside the 230 of the playhead.
            const auto radius = 42.0f + (float) v * 31.0f;
            const auto pattern = euclid (voice.hits, voice.steps);
            // Each ring is turned 0.35 radians further, so the first hits do not line up.
            const auto rotation = -pi * 0.5f + (float) v * 0.35f;

            g.setColour (Colour (0xff8fd6cc).withAlpha (0.16f));
            g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.0f);

            juce::Path shape;
            // Kept in step order, so the outline runs round the ring without crossing itself. The
            // hits are drawn only after the shape, to lie on top of it; with two hits the shape is
            // just a line.
            juce::Array<Point<float>> hitsAt;
            for (int s = 0; s < voice.steps; ++s)
            {
                const auto angle = rotation + 2.0f * pi * (float) s / (float) voice.steps;
                const auto p = centre + Point<float> (std::cos (angle), std::sin (angle)) * radius;
                if (pattern[s])
                    hitsAt.add (p);
                else
                {
                    g.setColour (Colour (0xff8fd6cc).withAlpha (0.45f));
                    g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (p), 1.0f);
                }
            }

            for (int h = 0; h < hitsAt.size(); ++h)
                h == 0 ? shape.startNewSubPath (hitsAt[h]) : shape.lineTo (hitsAt[h]);
            shape.closeSubPath();

            g.setColour (voice.colour.withAlpha (0.07f));
            g.fillPath (shape);
            g.setColour (voice.colour.withAlpha (0.55f));
            g.strokePath (shape, juce::PathStrokeType (1.2f));

            for (const auto& p : hitsAt)
            {
                // The glow leaves its gradient as the current fill, so the colour has to be set
                // anew for each dot.
                glow (g, p, 16.0f, voice.colour.withAlpha (0.35f));
                g.setColour (voice.colour);
                g.fillEllipse (juce::Rectangle<float> (11.0f, 11.0f).withCentre (p));
            }
        }

        // The playhead sweeping the rings.
        const auto tip = centre + Point<float> (std::cos (playhead), std::sin (playhead)) * 230.0f;
        // From clear at the centre to 80 % white at the tip.
        g.setGradientFill (juce::ColourGradient (Colour (0x00ffffff), centre, Colour (0xccffffff), tip, false));
        g.drawLine ({ centre, tip }, 1.6f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (centre));

        // The same six voices as sequencer lanes on the left.
        for (int v = 0; v < 6; ++v)
        {
            const auto& voice = voices[v];
            const auto pattern = euclid (voice.hits, voice.steps);
            const auto top = 104.0f + (float) v * 42.0f;

            for (int s = 0; s < 16; ++s)
            {
                const juce::Rectangle<float> cell (48.0f + (float) s * 20.0f, top, 15.0f, 26.0f);
                // Cells past the voice's own length are no steps at all: they are neither looked
                // up in the pattern nor drawn as rests, but fainter. The first lane has 5 steps
                // and 11 such cells.
                const auto on = s < voice.steps && pattern[s];

                if (s >= voice.steps)
                    g.setColour (Colour (0xff8fd6cc).withAlpha (0.05f));
                else
                    g.setColour (on ? voice.colour.withAlpha (0.9f) : Colour (0xff8fd6cc).withAlpha (0.16f));

                g.fillRoundedRectangle (cell, 3.0f);
            }
        }

        vignette (g, 0.55f);
    }
    // Last, so that the darkened corners get their noise too.
    grain (image, random, 4);
    return image;
}
} // namespace EnsemblePictures
