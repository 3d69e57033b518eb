/*
 * Checks that the embedded logos and pictures can be found by name, keep their order and decode to
 * the expected shape and colours. The first test compares the resource tables with fixed lists;
 * the others decode the data, the PNG files through picture() and the SVG files through
 * juce::Drawable, and examine the pixels.
 */
#include "ui/ResourcePictures.h"
#include "ui/UiFixture.h"

TEST (ResourcesTest, SixNamedFilesInTheirOrder)
{
    const juce::StringArray names { "vlmlogo_svg", "quilonlogo_svg", "quilonextralogo_svg", "mirelblk_png", "fenwy_png", "brenta_png" };
    const juce::StringArray files { "vlm-logo.svg", "quilon-logo.svg", "quilon-extra-logo.svg", "mirel-blk.png", "fenwy.png", "brenta.png" };

    // Must stop the test on failure, as the loop reads both resource tables by index up to this
    // count.
    ASSERT_EQ (BinaryData::namedResourceListSize, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), names[i]);
        EXPECT_EQ (juce::String (BinaryData::originalFilenames[i]), files[i]);
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (names[i].toRawUTF8())), files[i]);

        // Starting at -1 shows that the lookup itself wrote the size: above zero for a resource
        // that exists, exactly 0 for one that does not.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (names[i].toRawUTF8(), size), nullptr);
        EXPECT_GT (size, 0);
    }

    for (const char* missing : { "", "orsalogo_svg", "mirel-blk_png" })
    {
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0);
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);
}

TEST (ResourcesTest, PicturesAreOpaqueTwoToOneAndDistinct)
{
    juce::Array<juce::Image> pictures;
    for (const char* name : { "mirelblk_png", "fenwy_png", "brenta_png" })
    {
        const auto image = picture (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (900, 450)) << name;
        EXPECT_FALSE (image.hasAlphaChannel()) << name;
        pictures.add (image);
    }

    // Each mean covers 81 by 81 pixels around the centre of a 900 by 450 picture, so fine detail
    // evens out and the comparison rests on the overall colour.
    EXPECT_FALSE (near (meanAround (pictures[0], { 450, 225 }, 40), meanAround (pictures[1], { 450, 225 }, 40), 10));
    EXPECT_FALSE (near (meanAround (pictures[1], { 450, 225 }, 40), meanAround (pictures[2], { 450, 225 }, 40), 10));
}

TEST (ResourcesTest, LogosParseProductLogosInBlackTheMakersInWhite)
{
    struct Case
    {
        const char* name;
        juce::Colour ink;
        float aspect; // width / height of the view box
    };

    const Case cases[] = { { "vlmlogo_svg", juce::Colours::white, 156.67f / 91.917f },
                           { "quilonlogo_svg", juce::Colours::black, 434.388f / 80.923f },
                           { "quilonextralogo_svg", juce::Colours::black, 548.183f / 176.753f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        const auto logo = juce::Drawable::createFromImageData (data, (size_t) size);
        ASSERT_NE (logo, nullptr);

        // The view box is available as the content area of a DrawableComposite, hence the cast
        // from the general Drawable.
        auto* composite = dynamic_cast<juce::DrawableComposite*> (logo.get());
        ASSERT_NE (composite, nullptr);
        const auto viewBox = composite->getContentArea();
        EXPECT_NEAR (viewBox.getWidth() / viewBox.getHeight(), c.aspect, 0.01f);

        // Drawn over grey, nothing but the stated ink (and its anti-aliased edges) appears.
        const juce::Colour grey (0xff808080);
        // Mid grey lets both black and white ink stand out, so one background serves all three
        // logos.
        auto image = canvas (400, 200, grey);
        {
            juce::Graphics g (image);
            logo->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

        const auto inked = inkBounds (image, image.getBounds(), [&] (juce::Colour px) { return near (px, c.ink, 8); });
        const auto other = inkBounds (image, image.getBounds(), [&] (juce::Colour px) {
            // Blends of grey with black or white at the edges have equal red and blue, so this
            // last condition leaves them out and catches tinted pixels.
            return ! near (px, c.ink, 8) && ! near (px, grey, 8)
                   && std::abs (px.getRed() - px.getBlue()) > 8;
        });
        // The logo keeps its proportions inside 400 by 200. The narrowest, at about 1.70 to 1, is
        // limited by the height and comes to about 341 px, so 300 holds for all three.
        EXPECT_GT (inked.getWidth(), 300);
        EXPECT_TRUE (other.isEmpty());
    }
}
