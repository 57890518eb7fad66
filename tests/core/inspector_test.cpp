/*
 * Checks the colour readout, contrast, sampling, measuring and ring-drawing code against values
 * worked out apart from it. Most tests are tables: a row gives an input and the exact result, and
 * the loop puts the row in a trace so that a failure points at it. Other checks take a second
 * route: Oklab is reached again through XYZ, the contrast figure is read back from its own text,
 * and the ViewMarksPicture fixture paints the rings itself and compares pixel by pixel. In the
 * ring tests draw comes before restore_into and erase, and a replaced picture calls for forget.
 */
#include "core/colour.h"
#include "core/colour_format.h"
#include "core/contrast.h"
#include "core/geometry.h"
#include "core/magnify.h"
#include "core/measurement.h"
#include "core/readout_text.h"
#include "core/sample_area.h"
#include "core/short_text.h"
#include "core/view_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::core {
namespace {

// A colour reference from its channels: red in the lowest byte.
constexpr ColorRef colour_ref(unsigned red, unsigned green, unsigned blue)
{
    // For (30, 160, 60) this gives 0x003CA01E. The first row of kFormatRows writes that number out
    // instead of calling this function, which ties the byte order to a literal. Channels are not
    // masked, so each must be at most 255.
    return red | green << 8 | blue << 16;
}

// ---- Colour formats ----

struct FormatRow {
    ColorRef colour;
    std::string_view rgb;
    std::string_view hex;
    std::string_view hsl;
    std::string_view hsv;
    std::string_view fraction;
    std::string_view oklch;
};

// Hue = 60 × (side of the hexagon) from the largest channel; HSL lightness (max+min)/510,
// saturation spread / (255 − |max+min−255|); HSV saturation spread/max, value max/255; all rounded
// to the nearest, halves up.
constexpr FormatRow kFormatRows[] = {
    // Green largest: 120 + 60×(60−30)/130 = 133.8; spread 130 over 190 = 68.4%, lightness 190/510 = 37.3%;
    // 130/160 = 81.3%, 160/255 = 62.7%; 30/255 = 0.1176, 160/255 = 0.6275, 60/255 = 0.2353.
    {0x003CA01Eu, "R:30 G:160 B:60", "#1EA03C", "hsl(134, 68%, 37%)", "hsv(134, 81%, 63%)",
     "0.118, 0.627, 0.235", "oklch(61.8% 0.176 146.3)"},
    // Greys: no hue and no saturation.
    {colour_ref(0, 0, 0), "R:0 G:0 B:0", "#000000", "hsl(0, 0%, 0%)", "hsv(0, 0%, 0%)", "0.000, 0.000, 0.000",
     "oklch(0.0% 0.000 0)"},
    {colour_ref(255, 255, 255), "R:255 G:255 B:255", "#FFFFFF", "hsl(0, 0%, 100%)", "hsv(0, 0%, 100%)",
     "1.000, 1.000, 1.000", "oklch(100.0% 0.000 0)"},
    // 256/510 = 50.2%, 128/255 = 0.50196.
    {colour_ref(128, 128, 128), "R:128 G:128 B:128", "#808080", "hsl(0, 0%, 50%)", "hsv(0, 0%, 50%)",
     "0.502, 0.502, 0.502", "oklch(60.0% 0.000 0)"},
    // 238/510 = 46.7%, 119/255 = 0.4667.
    {colour_ref(119, 119, 119), "R:119 G:119 B:119", "#777777", "hsl(0, 0%, 47%)", "hsv(0, 0%, 47%)",
     "0.467, 0.467, 0.467", "oklch(56.9% 0.000 0)"},
    // Pure hues, each from its own side of the hexagon.
    {colour_ref(255, 0, 0), "R:255 G:0 B:0", "#FF0000", "hsl(0, 100%, 50%)", "hsv(0, 100%, 100%)",
     "1.000, 0.000, 0.000", "oklch(62.8% 0.258 29.2)"},
    {colour_ref(255, 255, 0), "R:255 G:255 B:0", "#FFFF00", "hsl(60, 100%, 50%)", "hsv(60, 100%, 100%)",
     "1.000, 1.000, 0.000", "oklch(96.8% 0.211 109.8)"},
    {colour_ref(0, 255, 0), "R:0 G:255 B:0", "#00FF00", "hsl(120, 100%, 50%)", "hsv(120, 100%, 100%)",
     "0.000, 1.000, 0.000", "oklch(86.6% 0.295 142.5)"},
    {colour_ref(0, 255, 255), "R:0 G:255 B:255", "#00FFFF", "hsl(180, 100%, 50%)", "hsv(180, 100%, 100%)",
     "0.000, 1.000, 1.000", "oklch(90.5% 0.155 194.8)"},
    {colour_ref(0, 0, 255), "R:0 G:0 B:255", "#0000FF", "hsl(240, 100%, 50%)", "hsv(240, 100%, 100%)",
     "0.000, 0.000, 1.000", "oklch(45.2% 0.313 264.1)"},
    {colour_ref(255, 0, 255), "R:255 G:0 B:255", "#FF00FF", "hsl(300, 100%, 50%)", "hsv(300, 100%, 100%)",
     "1.000, 0.000, 1.000", "oklch(70.2% 0.322 328.4)"},
    // 360 − 60×1/255 = 359.76 rounds to 360, which is 0; 1/255 = 0.0039.
    {colour_ref(255, 0, 1), "R:255 G:0 B:1", "#FF0001", "hsl(0, 100%, 50%)", "hsv(0, 100%, 100%)",
     "1.000, 0.000, 0.004", "oklch(62.8% 0.258 29.2)"},
    // 60×1/120 = 0.5 exactly rounds up; 120/510 = 23.5%, 120/255 = 47.1%.
    {colour_ref(120, 1, 0), "R:120 G:1 B:0", "#780100", "hsl(1, 100%, 24%)", "hsv(1, 100%, 47%)",
     "0.471, 0.004, 0.000", "oklch(36.0% 0.147 29.4)"},
    // Blue largest: 240 + 60×(171−205)/68 = 210. Lightness 410/510 = 80.4% leaves room 510−410 = 100, so
    // saturation 68/100 = 68%; 68/239 = 28.5%, 239/255 = 93.7%. Every hex digit a letter.
    {colour_ref(171, 205, 239), "R:171 G:205 B:239", "#ABCDEF", "hsl(210, 68%, 80%)", "hsv(210, 28%, 94%)",
     "0.671, 0.804, 0.937", "oklch(83.5% 0.060 248.6)"},
    // 240 + 60×(1−128)/253 = 209.9; 253/255 = 99.2%; 253/254 = 99.6% and 254/255 = 99.6% round to 100.
    {colour_ref(1, 128, 254), "R:1 G:128 B:254", "#0180FE", "hsl(210, 99%, 50%)", "hsv(210, 100%, 100%)",
     "0.004, 0.502, 0.996", "oklch(61.5% 0.210 256.0)"},
    // Red largest: 60×16/48 = 20; 48/80 = 60%, 80/510 = 15.7%; 48/64 = 75%, 64/255 = 25.1%;
    // 32/255 = 0.1255, 16/255 = 0.0627.
    {colour_ref(64, 32, 16), "R:64 G:32 B:16", "#402010", "hsl(20, 60%, 16%)", "hsv(20, 75%, 25%)",
     "0.251, 0.125, 0.063", "oklch(28.4% 0.056 46.1)"},
};

TEST(ColourFormat, EveryFormatWritesTheColourAsDocumented)
{
    for (const FormatRow& row : kFormatRows) {
        SCOPED_TRACE(row.hex);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Rgb).view(), row.rgb);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Hex).view(), row.hex);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Hsl).view(), row.hsl);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Hsv).view(), row.hsv);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Float).view(), row.fraction);
        EXPECT_EQ(colour_text(row.colour, ColorFormat::Oklch).view(), row.oklch);
    }
}

// Greys have no chroma to show and so hue 0, however far the arithmetic strays from exactly 0;
// a step of one in a single channel is colour enough to show both.
TEST(ColourFormat, OklchWritesHueZeroOnlyWithoutChroma)
{
    // Chroma is printed with three decimals, and the hue goes with it: (1, 1, 1) shows 0.000 and a
    // bare 0, while (128, 128, 129) shows 0.001 and the hue 286.4 with its decimal.
    struct Case {
        ColorRef colour;
        std::string_view expected;
    };
    constexpr Case kCases[] = {
        {colour_ref(1, 1, 1), "oklch(6.7% 0.000 0)"},
        {colour_ref(254, 254, 254), "oklch(99.7% 0.000 0)"},
        {colour_ref(128, 128, 129), "oklch(60.0% 0.001 286.4)"},
        {colour_ref(254, 255, 255), "oklch(99.9% 0.001 197.1)"},
        {colour_ref(1, 0, 0), "oklch(4.2% 0.017 29.2)"},
        {colour_ref(0, 0, 1), "oklch(3.0% 0.021 264.1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(colour_text(c.colour, ColorFormat::Oklch).view(), c.expected);
    }
}

// Oklab reached another way: sRGB's linear light to CIE XYZ (D65), then Oklab's first matrix for
// XYZ, the cube root and the second matrix, as Oklab was first published. The published pairs of
// XYZ and Oklab check this route itself; the program's route (one matrix from linear sRGB) must
// then land within the published matrices' rounding of it for colours across the whole cube.
struct Lab {
    double l;
    double a;
    double b;
};

// The cube root must accept negative numbers. For x = 0, y = 0, z = 1 the first one is the root of
// −0.1288597137, about −0.505, where std::pow with an exponent of 1/3 would give NaN. With the
// other roots, 0.331 and 0.859, the first result is −0.1063 + 0.2624 − 0.0035 = 0.1526, in line
// with the 0.153 of the last published pair.
Lab oklab_from_xyz(double x, double y, double z)
{
    const double l = std::cbrt(0.8189330101 * x + 0.3618667424 * y - 0.1288597137 * z);
    const double m = std::cbrt(0.0329845436 * x + 0.9293118715 * y + 0.0361456387 * z);
    const double s = std::cbrt(0.0482003018 * x + 0.2643662691 * y + 0.6338517070 * z);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

TEST(ColourFormat, OklchAgreesWithOklabReachedThroughXyz)
{
    struct Pair {
        double x, y, z;
        Lab lab;
    };
    constexpr Pair kPublished[] = {
        {0.950, 1.000, 1.089, {1.000, 0.000, 0.000}},
        {1.000, 0.000, 0.000, {0.450, 1.236, -0.019}},
        {0.000, 1.000, 0.000, {0.922, -0.671, 0.263}},
        {0.000, 0.000, 1.000, {0.153, -1.415, -0.449}},
    };
    for (const Pair& p : kPublished) {
        const Lab lab = oklab_from_xyz(p.x, p.y, p.z);
        // The published values have three decimals, so half a unit of the last one, 0.0005, is the
        // closest agreement they can be held to.
        EXPECT_NEAR(lab.l, p.lab.l, 0.0005);
        EXPECT_NEAR(lab.a, p.lab.a, 0.0005);
        EXPECT_NEAR(lab.b, p.lab.b, 0.0005);
    }
    // The sRGB decoding curve, written out here so that the reference route borrows nothing from
    // the program. Up to 0.04045 it is a straight line, above that a power. In the loops below
    // just channel 0 falls on the line, as the next value is 15 / 255 = 0.0588.
    const auto linear = [](unsigned channel) {
        const double encoded = channel / 255.0;
        return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
    };
    constexpr double kPi = 3.14159265358979323846;
    // Steps of 15 hit both ends, as 17 × 15 = 255. That gives 18 values a channel and 18³ = 5832
    // colours, with greys and the pure hues among them.
    for (unsigned red = 0; red < 256; red += 15) {
        for (unsigned green = 0; green < 256; green += 15) {
            for (unsigned blue = 0; blue < 256; blue += 15) {
                const double r = linear(red);
                const double g = linear(green);
                const double b = linear(blue);
                const Lab lab = oklab_from_xyz(0.4123908 * r + 0.3575843 * g + 0.1804808 * b,
                                               0.2126390 * r + 0.7151687 * g + 0.0721923 * b,
                                               0.0193308 * r + 0.1191948 * g + 0.9505322 * b);
                const ColorRef colour = colour_ref(red, green, blue);
                SCOPED_TRACE(colour_text(colour, ColorFormat::Hex).view());
                const Oklch oklch = to_oklch(colour);
                ASSERT_NEAR(oklch.lightness, lab.l, 1e-5);
                // Chroma and hue are turned back into a and b before comparing. Hues compared
                // directly would mean nothing for greys and would look far apart on either side of
                // the step from 360 to 0. The hue is in degrees, hence the factor kPi / 180.
                ASSERT_NEAR(oklch.chroma * std::cos(oklch.hue * kPi / 180), lab.a, 2e-4);
                ASSERT_NEAR(oklch.chroma * std::sin(oklch.hue * kPi / 180), lab.b, 2e-4);
                // The hue must lie from 0 up to but not including 360, so an angle of −10 has to
                // arrive as 350.
                ASSERT_GE(oklch.hue, 0.0);
                ASSERT_LT(oklch.hue, 360.0);
            }
        }
    }
}

TEST(ColourFormat, HueAndPercentagesAsNumbers)
{
    struct Case {
        ColorRef colour;
        // Each triple is the hue in degrees and then two rounded percentages. The number itself
        // must already be wrapped: (255, 0, 1) has the hue 359.76, which rounds to 360 and is
        // given as 0.
        HueTriple hsl;
        HueTriple hsv;
    };
    constexpr Case kCases[] = {
        {colour_ref(30, 160, 60), {134, 68, 37}, {134, 81, 63}},
        {colour_ref(255, 0, 1), {0, 100, 50}, {0, 100, 100}},
        {colour_ref(171, 205, 239), {210, 68, 80}, {210, 28, 94}},
        {colour_ref(119, 119, 119), {0, 0, 47}, {0, 0, 47}},
    };
    for (const Case& c : kCases) {
        // The trace shows the number, not the #RRGGBB form, so its digits read blue, green, red:
        // (30, 160, 60) appears as 3ca01e.
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        EXPECT_EQ(to_hsl(c.colour), c.hsl);
        EXPECT_EQ(to_hsv(c.colour), c.hsv);
    }
}

TEST(ColourFormat, HexTextIsUpperCaseForEveryChannelValue)
{
    for (unsigned value = 0; value < 256; ++value) {
        // 255 − value and value ^ 0x5A each run through 0 to 255 once, just as value does, so
        // every channel meets every byte value within 256 turns. The first turn expects #00FF5A.
        const ColorRef colour = colour_ref(value, 255 - value, value ^ 0x5Au);
        std::array<char, 8> expected{};
        std::snprintf(expected.data(), expected.size(), "#%02X%02X%02X", value, 255 - value, value ^ 0x5Au);
        ASSERT_EQ(colour_text(colour, ColorFormat::Hex).view(), std::string_view(expected.data()));
    }
}

TEST(ColourFormat, CopyTakesHexForRgbAndThePanelTextOtherwise)
{
    struct Case {
        ColorFormat format;
        std::string_view expected;
    };
    // Rgb is the one format whose copied text differs from the panel text: the panel shows R:30
    // G:160 B:60, but the copy is #1EA03C, the same as for Hex.
    constexpr Case kCases[] = {
        {ColorFormat::Rgb, "#1EA03C"},
        {ColorFormat::Hex, "#1EA03C"},
        {ColorFormat::Hsl, "hsl(134, 68%, 37%)"},
        {ColorFormat::Hsv, "hsv(134, 81%, 63%)"},
        {ColorFormat::Float, "0.118, 0.627, 0.235"},
        {ColorFormat::Oklch, "oklch(61.8% 0.176 146.3)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(format_key(c.format));
        EXPECT_EQ(copied_colour_text(colour_ref(30, 160, 60), c.format), c.expected);
    }
}

TEST(ColourFormat, SettingsKeysRoundTrip)
{
    struct Case {
        ColorFormat format;
        std::string_view key;
    };
    constexpr Case kCases[] = {
        {ColorFormat::Rgb, "rgb"}, {ColorFormat::Hex, "hex"},     {ColorFormat::Hsl, "hsl"},
        {ColorFormat::Hsv, "hsv"}, {ColorFormat::Float, "float"}, {ColorFormat::Oklch, "oklch"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(format_key(c.format), c.key);
        EXPECT_EQ(format_from_key(c.key), c.format);
    }
}

TEST(ColourFormat, OnlyTheExactLowerCaseWordIsAKey)
{
    using namespace std::string_view_literals;
    // Near misses of real keys: wrong case, added blanks, words cut short or grown longer. The
    // entry with \0 needs the sv suffix, which makes it four characters long; built from a plain
    // literal, the view would end at the zero byte and be the valid key rgb.
    constexpr std::string_view kNotKeys[] = {
        "cmyk", "",   "Hex",    "HEX",     "RGB", "\t",    "rgb ",
        " rgb", "hs", "floats", "rgb\0"sv, "1",   "OKLCH", "oklab",
    };
    for (const std::string_view key : kNotKeys) {
        SCOPED_TRACE(::testing::Message() << "'" << key << "' (" << key.size() << " chars)");
        EXPECT_EQ(format_from_key(key), std::nullopt);
    }
}

// ---- Contrast ----

TEST(Contrast, RelativeLuminanceWeighsLinearChannels)
{
    struct Case {
        ColorRef colour;
        double expected;
    };
    // The three pure colours give the channel weights themselves, and these add up to 0.2126 +
    // 0.7152 + 0.0722 = 1, the luminance of white. Channels 10 and 11 sit on either side of
    // 0.04045, where the decoding changes from a line to a power.
    constexpr Case kCases[] = {
        {colour_ref(0, 0, 0), 0.0},
        {colour_ref(255, 255, 255), 1.0},
        {colour_ref(255, 0, 0), 0.2126},
        {colour_ref(0, 255, 0), 0.7152},
        {colour_ref(0, 0, 255), 0.0722},
        // 10/255 = 0.0392 lies on the straight part: 0.0392 / 12.92 = 0.0030353.
        {colour_ref(10, 10, 10), 0.0030353},
        // 11/255 = 0.0431 is past it: ((0.0431 + 0.055) / 1.055)^2.4 = 0.0033465.
        {colour_ref(11, 11, 11), 0.0033465},
        // ((0.4667 + 0.055) / 1.055)^2.4 = 0.4945^2.4 = 0.184475.
        {colour_ref(119, 119, 119), 0.184475},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        EXPECT_NEAR(relative_luminance(c.colour), c.expected, 1e-6);
    }
}

TEST(Contrast, LevelGoesFromTheRatio)
{
    struct Case {
        double ratio;
        ContrastLevel expected;
    };
    // The limits 3, 4.5 and 7 belong to the level that starts there, and each comes with a ratio
    // just under it that must still get the lower level. The end values are 1 for equal colours
    // and 21 for black on white.
    constexpr Case kCases[] = {
        {1.0, ContrastLevel::Fail},       {2.9999, ContrastLevel::Fail}, {3.0, ContrastLevel::AaLarge},
        {4.4999, ContrastLevel::AaLarge}, {4.5, ContrastLevel::Aa},      {6.9999, ContrastLevel::Aa},
        {7.0, ContrastLevel::Aaa},        {21.0, ContrastLevel::Aaa},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(contrast_level(c.ratio), c.expected);
    }
}

// Ratio (L1 + 0.05) / (L2 + 0.05) with the lighter colour's luminance L1; a grey's luminance is its
// linear channel. The figure is cut to hundredths, so one just short of a level never reads as it.
TEST(Contrast, TextGivesRatioAndLevelWhicheverColourIsLighter)
{
    struct Case {
        ColorRef a;
        ColorRef b;
        std::string_view expected;
    };
    constexpr ColorRef kWhite = colour_ref(255, 255, 255);
    constexpr ColorRef kBlack = colour_ref(0, 0, 0);
    constexpr Case kCases[] = {
        {kBlack, kWhite, "21.00:1 AAA"},
        // 1.05 / (0.184475 + 0.05) = 4.478.
        {colour_ref(0x77, 0x77, 0x77), kWhite, "4.47:1 AA large"},
        // 118: 0.4908^2.4 = 0.181164; 1.05 / 0.231164 = 4.542.
        {colour_ref(0x76, 0x76, 0x76), kWhite, "4.54:1 AA"},
        // 89: 0.3830^2.4 = 0.099898; 1.05 / 0.149898 = 7.0047.
        {colour_ref(0x59, 0x59, 0x59), kWhite, "7.00:1 AAA"},
        // 148: 0.6023^2.4 = 0.296130; 1.05 / 0.346130 = 3.0335.
        {colour_ref(0x94, 0x94, 0x94), kWhite, "3.03:1 AA large"},
        // Just under a level: rounded, each figure would be the threshold itself.
        // 149: 0.6060^2.4 = 0.300535; 1.05 / 0.350535 = 2.9954.
        {colour_ref(0x95, 0x95, 0x95), kWhite, "2.99:1 fail"},
        // 0.234475 / (0.002125 + 0.05) = 4.4983.
        {colour_ref(0x77, 0x77, 0x77), colour_ref(7, 7, 7), "4.49:1 AA large"},
        // 234: 0.2126 × 0.9219^2.4 = 0.174924; 0.224924 / 0.05 = 4.4985.
        {colour_ref(0xEA, 0, 0), kBlack, "4.49:1 AA large"},
        // (0.396755 + 0.05) / (0.013831 + 0.05) = 6.99906.
        {colour_ref(169, 169, 169), colour_ref(0, 34, 51), "6.99:1 AA"},
        // 0.2126 × 0.057805 + 0.7152 × 0.401978 = 0.299784; 0.349784 / 0.05 = 6.9957.
        {colour_ref(0x44, 0xAA, 0), kBlack, "6.99:1 AA"},
        // 0.099898 + 0.05 over 0.05 = 2.9980.
        {colour_ref(0x59, 0x59, 0x59), kBlack, "2.99:1 fail"},
        // Just over: 90 gives 3.0448, 117 gives 4.5578, 149 gives 7.0109.
        {colour_ref(90, 90, 90), kBlack, "3.04:1 AA large"},
        {colour_ref(117, 117, 117), kBlack, "4.55:1 AA"},
        {colour_ref(149, 149, 149), kBlack, "7.01:1 AAA"},
        {colour_ref(30, 160, 60), colour_ref(30, 160, 60), "1.00:1 fail"},
        {kWhite, kWhite, "1.00:1 fail"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " on " << c.b);
        // Swapping the arguments must not change the text, as the lighter colour's luminance goes
        // on top of the fraction, not the first argument's.
        EXPECT_EQ(contrast_text(c.a, c.b).view(), c.expected);
        EXPECT_EQ(contrast_text(c.b, c.a).view(), c.expected);
        EXPECT_EQ(contrast_ratio(c.a, c.b), contrast_ratio(c.b, c.a));
    }
}

// Read back as a number, the figure passes the very level the text names, for every pair of greys.
TEST(Contrast, FigureNeverContradictsTheLevel)
{
    const auto level_word = [](ContrastLevel level) -> std::string_view {
        switch (level) {
        case ContrastLevel::Aaa:
            return "AAA";
        case ContrastLevel::Aa:
            return "AA";
        case ContrastLevel::AaLarge:
            return "AA large";
        case ContrastLevel::Fail:
            return "fail";
        }
        return "";
    };
    for (unsigned light = 0; light < 256; ++light) {
        for (unsigned dark = 0; dark <= light; ++dark) {
            const ShortText text =
                contrast_text(colour_ref(light, light, light), colour_ref(dark, dark, dark));
            const std::string_view view = text.view();
            const std::size_t colon = view.find(":1 ");
            ASSERT_NE(colon, std::string_view::npos) << view;
            const double figure = std::stod(std::string(view.substr(0, colon)));
            // In "4.47:1 AA large" the colon is at 4, the figure is 4.47 and the level starts 3
            // characters on. contrast_level(4.47) is AaLarge, so the two agree. Had a ratio of
            // 4.4983 been rounded up to 4.50, the figure would stand for AA beside a text that
            // says AA large.
            ASSERT_EQ(view.substr(colon + 3), level_word(contrast_level(figure))) << view;
        }
    }
}

TEST(Contrast, ReadoutShowsContrastOnlyWhileHeldAndReadable)
{
    struct Case {
        ColorRef live;
        ColorFormat format;
        std::optional<ColorRef> held;
        std::string_view expected;
    };
    // A held colour replaces the colour text with the contrast between the two, whatever the
    // format; without one the format decides. kNoColor as the live colour brings the colour text
    // back, and it then shows 255 in each channel, the same as white.
    const Case kCases[] = {
        {colour_ref(0x77, 0x77, 0x77), ColorFormat::Hex, colour_ref(255, 255, 255), "4.47:1 AA large"},
        {colour_ref(255, 255, 255), ColorFormat::Rgb, colour_ref(0x77, 0x77, 0x77), "4.47:1 AA large"},
        {colour_ref(30, 160, 60), ColorFormat::Hsl, std::nullopt, "hsl(134, 68%, 37%)"},
        {colour_ref(30, 160, 60), ColorFormat::Rgb, std::nullopt, "R:30 G:160 B:60"},
        // Off the desktop there is no live colour to compare.
        {kNoColor, ColorFormat::Hex, colour_ref(0, 0, 0), "#FFFFFF"},
        {kNoColor, ColorFormat::Rgb, colour_ref(0, 0, 0), "R:255 G:255 B:255"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(readout_text(c.live, c.format, c.held).view(), c.expected);
    }
}

// ---- Sample area ----

TEST(SampleArea, SizesStepThroughTheListAndStopAtEitherEnd)
{
    struct Case {
        int size;
        int notches;
        int expected;
    };
    constexpr Case kCases[] = {
        {1, 1, 3},
        {3, 1, 5},
        {5, 1, 7},
        {7, 1, 7},
        {7, -1, 5},
        {5, -1, 3},
        {3, -1, 1},
        {1, -1, 1},
        {1, 2, 5},
        {1, 10, 7},
        {7, -10, 1},
        {5, 0, 5},
        // A size the list does not hold stays as it is.
        {4, 1, 4},
        {0, -1, 0},
        {8, 1, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.size << " by " << c.notches);
        EXPECT_EQ(next_sample_size(c.size, c.notches), c.expected);
    }
    for (const int size : {1, 3, 5, 7}) {
        EXPECT_TRUE(is_sample_size(size)) << size;
    }
    for (const int size : {-1, 0, 2, 4, 6, 8, 9}) {
        EXPECT_FALSE(is_sample_size(size)) << size;
    }
}

TEST(SampleArea, PointsRunRowByRowAroundTheCentre)
{
    // One buffer serves the three calls. Each span is compared before the next call, because a
    // span owns nothing and a later call may overwrite what it shows.
    SamplePoints storage{};
    const std::span<const Point> one = sample_points({10, 20}, 1, storage);
    EXPECT_EQ(std::vector<Point>(one.begin(), one.end()), (std::vector<Point>{{10, 20}}));

    const std::span<const Point> three = sample_points({-1, 0}, 3, storage);
    EXPECT_EQ(std::vector<Point>(three.begin(), three.end()), (std::vector<Point>{
                                                                  {-2, -1},
                                                                  {-1, -1},
                                                                  {0, -1},
                                                                  {-2, 0},
                                                                  {-1, 0},
                                                                  {0, 0},
                                                                  {-2, 1},
                                                                  {-1, 1},
                                                                  {0, 1},
                                                              }));

    const Point centre{100, 50};
    const std::span<const Point> seven = sample_points(centre, 7, storage);
    // An index is row × 7 + column: 6 ends the first row, 7 starts the second, 24 = 3 × 7 + 3 is
    // the centre and 48 is the last. The size is asserted first so that the indexing after it
    // stays within the span.
    ASSERT_EQ(seven.size(), 49u);
    EXPECT_EQ(seven[0], (Point{97, 47}));
    EXPECT_EQ(seven[6], (Point{103, 47}));
    EXPECT_EQ(seven[7], (Point{97, 48}));
    EXPECT_EQ(seven[24], centre);
    EXPECT_EQ(seven[48], (Point{103, 53}));
}

TEST(SampleArea, MeanRoundsEachChannelAndLeavesOutPixelsOffTheDesktop)
{
    struct Case {
        std::string_view name;
        // A kNoColor entry counts neither in the sum nor in the number divided by. In the corner
        // case blue is 1018 / 4; dividing by all nine would give 113 instead of 255. With no entry
        // left there is nothing to divide by, and the result is kNoColor itself.
        std::vector<ColorRef> colours;
        ColorRef expected;
    };
    const Case kCases[] = {
        {"one pixel", {colour_ref(30, 160, 60)}, colour_ref(30, 160, 60)},
        // Red 10+20+…+80+94 = 454, 454/9 = 50.4; green 0+1+…+7+13 = 41, 41/9 = 4.6;
        // blue 255+250+…+215 = 2115, 2115/9 = 235.
        {"3x3 of distinct colours",
         {colour_ref(10, 0, 255), colour_ref(20, 1, 250), colour_ref(30, 2, 245), colour_ref(40, 3, 240),
          colour_ref(50, 4, 235), colour_ref(60, 5, 230), colour_ref(70, 6, 225), colour_ref(80, 7, 220),
          colour_ref(94, 13, 215)},
         colour_ref(50, 5, 235)},
        // The pointer on the desktop's top-left pixel: only the square's lower right four are read.
        // Red 2/4 = 0.5, green 42/4 = 10.5, blue 1018/4 = 254.5, each half rounded up.
        {"top-left corner of the desktop",
         {kNoColor, kNoColor, kNoColor, kNoColor, colour_ref(0, 10, 255), colour_ref(0, 11, 254), kNoColor,
          colour_ref(1, 10, 254), colour_ref(1, 11, 255)},
         colour_ref(1, 11, 255)},
        // The left column off the desktop: six read. Red 6×100+3 = 603, 603/6 = 100.5; green 0; blue 255.
        {"left edge of the desktop",
         {kNoColor, colour_ref(100, 0, 255), colour_ref(100, 0, 255), kNoColor, colour_ref(101, 0, 255),
          colour_ref(100, 0, 255), kNoColor, colour_ref(101, 0, 255), colour_ref(101, 0, 255)},
         colour_ref(101, 0, 255)},
        // White read from the screen is a colour, not the mark for no pixel: 255/2 = 127.5.
        {"white and black", {colour_ref(255, 255, 255), colour_ref(0, 0, 0)}, colour_ref(128, 128, 128)},
        {"all off the desktop", std::vector<ColorRef>(9, kNoColor), kNoColor},
        {"nothing read", {}, kNoColor},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mean_colour(c.colours), c.expected);
    }
}

// ---- Measurement ----

// The angle turns counter-clockwise from the positive x axis with screen y pointing down, so a
// pointer above and right of the anchor (a negative y offset) is at an angle under 90°.
TEST(Measurement, CaptionGainsOffsetDistanceAndAngleFromTheAnchor)
{
    struct Case {
        Point pointer;
        Point anchor;
        std::string_view expected;
    };
    // \xCE\x94 is the Greek capital delta in UTF-8 and \xC2\xB0 the degree sign. A hex escape
    // takes in every hex digit that follows it, so the space after \x94 also keeps the first digit
    // of the offset out of the escape.
    constexpr Case kCases[] = {
        // 120−89 = 31, 45−57 = −12; √(961 + 144) = √1105 = 33.24; atan(12/31) = 21.16°.
        {{120, 45}, {89, 57}, "X:120 Y:45  \xCE\x94 31,-12  33.2  21.2\xC2\xB0"},
        {{120, 45}, {120, 45}, "X:120 Y:45  \xCE\x94 0,0  0.0  0.0\xC2\xB0"},
        // Below and right: 360 − atan(4/3) = 360 − 53.13.
        {{3, 4}, {0, 0}, "X:3 Y:4  \xCE\x94 3,4  5.0  306.9\xC2\xB0"},
        {{-1, -1}, {0, 0}, "X:-1 Y:-1  \xCE\x94 -1,-1  1.4  135.0\xC2\xB0"},
        // √288 = 16.97 carries into the whole number.
        {{12, 12}, {0, 0}, "X:12 Y:12  \xCE\x94 12,12  17.0  315.0\xC2\xB0"},
        // Straight up, left and down.
        {{7, 2}, {7, 9}, "X:7 Y:2  \xCE\x94 0,-7  7.0  90.0\xC2\xB0"},
        {{2, 9}, {7, 9}, "X:2 Y:9  \xCE\x94 -5,0  5.0  180.0\xC2\xB0"},
        {{7, 16}, {7, 9}, "X:7 Y:16  \xCE\x94 0,7  7.0  270.0\xC2\xB0"},
        // Just under the axis: 360 − 0.0573 = 359.94 stays under 360; 360 − 0.0057 rounds to 360,
        // which is 0.
        {{1000, 1}, {0, 0}, "X:1000 Y:1  \xCE\x94 1000,1  1000.0  359.9\xC2\xB0"},
        {{10000, 1}, {0, 0}, "X:10000 Y:1  \xCE\x94 10000,1  10000.0  0.0\xC2\xB0"},
        // 65535 × √2 = 92680.49.
        {{-32768, -32768},
         {32767, 32767},
         "X:-32768 Y:-32768  \xCE\x94 -65535,-65535  92680.5  135.0\xC2\xB0"},
        // √(2^62 + (2^31 − 1)^2) = 3037000499.27.
        {{INT_MIN, INT_MAX},
         {0, 0},
         "X:-2147483648 Y:2147483647  \xCE\x94 -2147483648,2147483647  3037000499.3  225.0\xC2\xB0"},
        // The offset is wider than an int holds.
        {{INT_MIN, 0}, {1, 0}, "X:-2147483648 Y:0  \xCE\x94 -2147483649,0  2147483649.0  180.0\xC2\xB0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        // The caption is built in two steps in one ShortText: position_text writes the pointer's
        // part and append_measurement adds the rest behind it. The row with INT_MIN and INT_MAX
        // makes 76 bytes, so a ShortText needs room for at least that many.
        ShortText caption = position_text(c.pointer);
        append_measurement(caption, c.pointer, c.anchor);
        EXPECT_EQ(caption.view(), c.expected);
    }
}

// ---- View marks ----

TEST(ViewMarks, RingsSurroundTheSampleSquareAndTheAnchorBlock)
{
    struct Case {
        std::string_view name;
        int zoom;
        int sample_size;
        std::optional<Point> anchor;
        // The rings have a fixed order, the sample square's before the anchor's. A 1×1 sample has
        // no ring of its own, so with an anchor the anchor's ring is the first and only one.
        MarkRings expected;
    };
    // The designed 163×129 view around pointer (500,300). Zoom 4: origin (500 − 81/4, 300 − 64/4) =
    // (480,284), the pointer's block at view (80,64). Zoom 8: (490,292). Zoom 1: (419,236).
    // A ring's corner is one device pixel up and left of its first block; its side is blocks × zoom + 2.
    const Case kCases[] = {
        {"3x3 at zoom 4", 4, 3, std::nullopt, {{Rect{{19 * 4 - 1, 15 * 4 - 1}, {14, 14}}}, 1}},
        {"1x1 without anchor", 4, 1, std::nullopt, {}},
        {"1x1 with anchor", 4, 1, Point{510, 290}, {{Rect{{30 * 4 - 1, 6 * 4 - 1}, {6, 6}}}, 1}},
        {"7x7 with an anchor left of the capture",
         4,
         7,
         Point{470, 280},
         {{Rect{{17 * 4 - 1, 13 * 4 - 1}, {30, 30}}, Rect{{-10 * 4 - 1, -4 * 4 - 1}, {6, 6}}}, 2}},
        {"5x5 at zoom 8 with the anchor under the pointer",
         8,
         5,
         Point{500, 300},
         {{Rect{{8 * 8 - 1, 6 * 8 - 1}, {42, 42}}, Rect{{10 * 8 - 1, 8 * 8 - 1}, {10, 10}}}, 2}},
        {"3x3 at zoom 1", 1, 3, std::nullopt, {{Rect{{79, 62}, {5, 5}}}, 1}},
    };
    const Point pointer{500, 300};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The origin is the desktop pixel at the view's top left, and a block lies at (pixel −
        // origin) × zoom. The anchor (470, 280) is 10 pixels left of and 4 above the origin (480,
        // 284), so its ring starts at (−41, −17). mark_rings reports it unclipped; cutting it to
        // the picture is left to the drawing.
        const Point origin = capture_origin(pointer, {163, 129}, c.zoom);
        EXPECT_EQ(mark_rings(pointer, origin, c.zoom, c.sample_size, c.anchor), c.expected);
    }
}

TEST(ViewMarks, RingIsBlackOverLightPixelsAndWhiteOverDarkOnes)
{
    // Luma (77r + 150g + 29b) >> 8, light from 128.
    struct Case {
        // Pixels are 0xAARRGGBB here, with blue in the low byte, where a ColorRef has red. The
        // expected ring colour has the same form and is opaque.
        std::uint32_t pixel;
        std::uint32_t expected;
    };
    constexpr std::uint32_t kBlack = 0xFF000000u;
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    // The weights 77 + 150 + 29 add up to 256, so a grey keeps its own value after the shift by 8.
    // That puts 0x80 and 0x7F right at either side of the limit.
    constexpr Case kCases[] = {
        {0xFFFFFFFFu, kBlack},  // 256 × 255 >> 8 = 255
        {0xFF000000u, kWhite},  // 0
        {0xFF808080u, kBlack},  // 256 × 128 >> 8 = 128
        {0xFF7F7F7Fu, kWhite},  // 127
        {0xFF00FF00u, kBlack},  // 150 × 255 >> 8 = 149
        {0xFFFF0000u, kWhite},  // 77 × 255 >> 8 = 76
        {0xFF0000FFu, kWhite},  // 29 × 255 >> 8 = 28
        {0xFFFFFF00u, kBlack},  // 227 × 255 >> 8 = 226
        {0xFF00FFFFu, kBlack},  // 179 × 255 >> 8 = 178
        {0xFFFF00FFu, kWhite},  // 106 × 255 >> 8 = 105
        {0xFFFF8000u, kBlack},  // (77 × 255 + 150 × 128) >> 8 = 151
        {0xFF0080FFu, kWhite},  // (150 × 128 + 29 × 255) >> 8 = 103
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pixel);
        EXPECT_EQ(ring_colour(c.pixel), c.expected);
    }
}

// A 12×10 picture in rows of 14, the last two of each row not part of it. Its pixels take turns
// between light and dark along every row and column, so each side of a ring crosses both.
class ViewMarksPicture : public ::testing::Test {
protected:
    static constexpr int kWidth = 12;
    static constexpr int kHeight = 10;
    // Rows lie 14 pixels apart although 12 are picture. Code that steps by the width or clips at
    // the stride shows up, since the two pixels at the end of each row hold kPadding and are
    // compared as well.
    static constexpr int kStride = 14;
    static constexpr std::uint32_t kPadding = 0x12345678u;

    struct Tone {
        std::uint32_t pixel;
        bool light;
    };
    // Light and dark by the luma worked out in RingIsBlackOverLightPixelsAndWhiteOverDarkOnes.
    static constexpr Tone kTones[] = {
        {0xFFFFFFFFu, true}, {0xFF000000u, false}, {0xFF00FF00u, true}, {0xFFFF0000u, false},
        {0xFF808080u, true}, {0xFF7F7F7Fu, false}, {0xFFFFFF00u, true}, {0xFF0000FFu, false},
    };

    // One step right adds 1 and one step down adds 3, both odd, and kTones alternates light and
    // dark over an even count, so neighbours differ in tone even where the index wraps. A shift of
    // 1 swaps light and dark at each pixel. The sum must not be negative, or the index would be
    // too.
    static const Tone& tone(int x, int y, int shift) { return kTones[(x + 3 * y + shift) % 8]; }

    static std::vector<std::uint32_t> picture(int shift = 0)
    {
        std::vector<std::uint32_t> pixels(kStride * kHeight, kPadding);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels[y * kStride + x] = tone(x, y, shift).pixel;
            }
        }
        return pixels;
    }

    static bool on_ring(const Rect& ring, int x, int y)
    {
        // right and bottom are the last pixels that belong to the ring: the 8×8 ring at (1, 1)
        // ends at 8, encloses 2 to 7 and covers 4 × 8 − 4 = 28 pixels.
        const int right = ring.origin.x + ring.size.width - 1;
        const int bottom = ring.origin.y + ring.size.height - 1;
        const bool inside = x >= ring.origin.x && x <= right && y >= ring.origin.y && y <= bottom;
        return inside && (x == ring.origin.x || x == right || y == ring.origin.y || y == bottom);
    }

    // The picture with every ring pixel black over a light pixel of it and white over a dark one.
    static std::vector<std::uint32_t> picture_with(const MarkRings& rings, int shift = 0)
    {
        std::vector<std::uint32_t> pixels = picture(shift);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                for (std::size_t i = 0; i < rings.count; ++i) {
                    if (on_ring(rings.rings[i], x, y)) {
                        // The tone comes from the picture, not from pixels, which may already hold
                        // a ring. Where two rings cross, the pixel is thus judged by what lies
                        // under both, and the second ring does not flip the first.
                        pixels[y * kStride + x] = tone(x, y, shift).light ? 0xFF000000u : 0xFFFFFFFFu;
                    }
                }
            }
        }
        return pixels;
    }

    static Pixels view_of(std::vector<std::uint32_t>& pixels)
    {
        // The view points into the vector, so it holds until the vector is reallocated or gone;
        // the tests make a new one for each call. Its width is 12, which leaves the padding
        // outside.
        return {pixels.data(), kWidth, kHeight, kStride};
    }

    // "" when the two agree, else the first pixels that differ.
    static std::string differences(const std::vector<std::uint32_t>& got,
                                   const std::vector<std::uint32_t>& want)
    {
        std::ostringstream text;
        int shown = 0;
        // Runs over the whole buffer, so a changed padding pixel is reported too, with x = 12 or
        // 13. It stops after eight differences to keep the message short.
        for (std::size_t i = 0; i < want.size() && shown < 8; ++i) {
            if (got[i] != want[i]) {
                text << "(" << i % kStride << "," << i / kStride << ") got " << std::hex << got[i] << " want "
                     << want[i] << std::dec << "; ";
                ++shown;
            }
        }
        return text.str();
    }

    struct RingsCase {
        std::string_view name;
        MarkRings rings;
    };
    // At zoom 2 a 3×3 square whose blocks cover view pixels 2..7 has the ring (1,1) 8×8; an anchor two
    // blocks to its right, at 10..11 × 6..7, has the ring (9,5) 4×4, its right side past the picture.
    static constexpr MarkRings kApartRings{{Rect{{1, 1}, {8, 8}}, Rect{{9, 5}, {4, 4}}}, 2};
    // Column 12 is the first outside the picture but still inside the stride, so a ring at (12, 0)
    // clipped by the wrong limit would paint padding. The ring at (−6, −6) ends at −1, one pixel
    // short of the picture.
    static constexpr RingsCase kRingsCases[] = {
        {"rings apart", kApartRings},
        {"anchor block beside the square, rings crossing", {{Rect{{1, 1}, {8, 8}}, Rect{{7, 5}, {4, 4}}}, 2}},
        {"anchor in the square's corner block, rings sharing a run",
         {{Rect{{1, 1}, {8, 8}}, Rect{{1, 1}, {4, 4}}}, 2}},
        {"rings half outside the left and bottom, and the right and top",
         {{Rect{{-3, 5}, {8, 8}}, Rect{{10, -2}, {4, 4}}}, 2}},
        {"ring along the picture's edges", {{Rect{{0, 0}, {12, 10}}}, 1}},
        {"rings wholly outside", {{Rect{{12, 0}, {4, 4}}, Rect{{-6, -6}, {6, 6}}}, 2}},
        {"no rings", {}},
    };
};

TEST_F(ViewMarksPicture, DrawPaintsExactlyTheRingsAgainstThePictureUnderThem)
{
    for (const RingsCase& c : kRingsCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels = picture();
        ViewMarks marks;
        marks.draw(view_of(pixels), c.rings);
        EXPECT_EQ(differences(pixels, picture_with(c.rings)), "");
        EXPECT_EQ(marks.drawn(), c.rings);
    }
}

TEST_F(ViewMarksPicture, RestoreAndEraseGiveBackThePictureExactly)
{
    for (const RingsCase& c : kRingsCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels = picture();
        ViewMarks marks;
        marks.draw(view_of(pixels), c.rings);

        // A copy of the picture with the rings, as Copy to clipboard takes it.
        std::vector<std::uint32_t> copy = pixels;
        // restore_into works on the copy and uses nothing up in marks: drawn() still reports the
        // rings, and the erase further down can still put the saved pixels back.
        marks.restore_into(view_of(copy));
        EXPECT_EQ(differences(copy, picture()), "");
        EXPECT_EQ(marks.drawn(), c.rings);

        marks.erase(view_of(pixels));
        EXPECT_EQ(differences(pixels, picture()), "");
        EXPECT_EQ(marks.drawn(), MarkRings{});
    }
}

TEST_F(ViewMarksPicture, RedrawingAfterEraseKeepsOnlyTheNewRings)
{
    const MarkRings rings = kApartRings;
    std::vector<std::uint32_t> pixels = picture();
    ViewMarks marks;
    // 28 + 8 pixels a round: far more than a mark object keeps, unless each erase lets go of them.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // The second ring reaches one column past the picture, so 12 − 4 = 8 of its pixels are
        // drawn. Twelve rounds come to 12 × 36 = 432 saved pixels.
        marks.draw(view_of(pixels), rings);
        ASSERT_EQ(differences(pixels, picture_with(rings)), "");
        marks.erase(view_of(pixels));
        ASSERT_EQ(differences(pixels, picture()), "");
    }
}

TEST_F(ViewMarksPicture, ForgottenRingsLeaveANewPictureAlone)
{
    const MarkRings rings = kApartRings;
    std::vector<std::uint32_t> pixels = picture();
    ViewMarks marks;
    marks.draw(view_of(pixels), rings);

    // A new frame replaced the picture, rings and all.
    pixels = picture(1);
    // forget lets go of the saved pixels without writing them. picture(1) is dark where picture()
    // was light, so even one old pixel put back would show in the comparisons.
    marks.forget();
    EXPECT_EQ(marks.drawn(), MarkRings{});
    marks.restore_into(view_of(pixels));
    EXPECT_EQ(differences(pixels, picture(1)), "");

    marks.draw(view_of(pixels), rings);
    EXPECT_EQ(differences(pixels, picture_with(rings, 1)), "");
    marks.erase(view_of(pixels));
    EXPECT_EQ(differences(pixels, picture(1)), "");
}

TEST(ViewMarks, LargestSampleAtLargestZoomIsDrawnAndRestoredWhole)
{
    // Zoom 8 in the designed view: origin (490,292). The 7×7 ring is 7×8+2 = 58 on a side, 4×58−4 = 228
    // pixels; the anchor's 10 on a side, 36 pixels.
    const Size view{163, 129};
    const Point pointer{500, 300};
    const MarkRings rings = mark_rings(pointer, capture_origin(pointer, view, 8), 8, 7, Point{505, 296});
    // The pointer's block is at ((500 − 490) × 8, (300 − 292) × 8) = (80, 64); three blocks back
    // and one pixel out gives (55, 39). The anchor's block at (120, 32) gives (119, 31). The rings
    // do not touch and both lie inside the view, so their pixel counts simply add up.
    ASSERT_EQ(rings, (MarkRings{{Rect{{55, 39}, {58, 58}}, Rect{{119, 31}, {10, 10}}}, 2}));

    // C0 is 192 in each channel, over the light limit of 128, so each ring pixel turns black and
    // counting black pixels counts the ring pixels.
    constexpr std::uint32_t kLight = 0xFFC0C0C0u;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(view.width * view.height), kLight);
    const Pixels target{pixels.data(), view.width, view.height, view.width};
    ViewMarks marks;
    marks.draw(target, rings);
    int black = 0;
    for (const std::uint32_t pixel : pixels) {
        black += pixel == 0xFF000000u ? 1 : 0;
    }
    EXPECT_EQ(black, 228 + 36);
    // Three corners are checked by place: (55, 39) is the sample ring's top left, (55 + 57, 39 +
    // 57) = (112, 96) its bottom right and (128, 40) the anchor ring's bottom right. Rows have no
    // padding here, so the index is y × width + x.
    EXPECT_EQ(pixels[39 * view.width + 55], 0xFF000000u);
    EXPECT_EQ(pixels[96 * view.width + 112], 0xFF000000u);
    EXPECT_EQ(pixels[40 * view.width + 128], 0xFF000000u);

    marks.erase(target);
    // Each of the 163 × 129 = 21027 pixels must be light again. std::ssize is signed like the
    // result of std::count, which avoids a mixed comparison.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kLight), std::ssize(pixels));
}

}  // namespace
}  // namespace vistrel::core
