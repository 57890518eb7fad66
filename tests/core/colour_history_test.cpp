/*
 * Checks the recent-colour list, its stored text form and three palette exports. The history tests
 * go from remember_colour on a list in memory, through colour_from_hex on one entry, to
 * history_from_text and history_text on a whole stored line. The export tests hand palette_text's
 * output to strict little readers, read_gpl, read_css and read_json_strings, and compare what
 * comes back with the colours that went in. Each reader gives nothing for text it cannot take, so
 * a malformed export is told apart from an empty one.
 */
#include "core/colour.h"
#include "core/colour_history.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::core {
namespace {

constexpr ColorRef colour_ref(unsigned red, unsigned green, unsigned blue)
{
    // Shifts bind tighter than |, so red lands in bits 0 to 7, green in 8 to 15 and blue in 16 to
    // 23. Nothing masks the channels, so a value over 255 would spill into the next one.
    return red | green << 8 | blue << 16;
}

constexpr ColorRef kGreen = colour_ref(0x1E, 0xA0, 0x3C);
constexpr ColorRef kWhite = colour_ref(255, 255, 255);
constexpr ColorRef kBlack = colour_ref(0, 0, 0);

// Sixteen colours 0x10 apart in red, newest first: #000000 … #F00000, then the one that pushes
// the oldest out.
std::vector<ColorRef> sixteen()
{
    std::vector<ColorRef> colours;
    // The last step is 0x10 × 15 = 0xF0, which still fits the red byte. A seventeenth would be
    // 0x100, which is green 1 and no red.
    for (unsigned i = 0; i < kHistoryLength; ++i) {
        colours.push_back(colour_ref(0x10 * i, 0, 0));
    }
    return colours;
}

TEST(ColourHistory, NewestComesFirstOnceAndTheOldestDropsOffPastSixteen)
{
    std::vector<ColorRef> history;
    remember_colour(history, kGreen);
    remember_colour(history, kWhite);
    EXPECT_EQ(history, (std::vector<ColorRef>{kWhite, kGreen}));
    // A repeat moves up rather than standing twice.
    remember_colour(history, kGreen);
    EXPECT_EQ(history, (std::vector<ColorRef>{kGreen, kWhite}));
    remember_colour(history, kGreen);
    EXPECT_EQ(history, (std::vector<ColorRef>{kGreen, kWhite}));

    history = sixteen();
    remember_colour(history, kGreen);
    ASSERT_EQ(history.size(), kHistoryLength);
    EXPECT_EQ(history.front(), kGreen);
    EXPECT_EQ(history.back(), colour_ref(0xE0, 0, 0));
    // A repeat from the far end leaves sixteen and loses none.
    history = sixteen();
    // The end is 0xE0 as in the case above, but for another reason: 0xF0 has moved to the front
    // instead of falling off.
    remember_colour(history, colour_ref(0xF0, 0, 0));
    ASSERT_EQ(history.size(), kHistoryLength);
    EXPECT_EQ(history.front(), colour_ref(0xF0, 0, 0));
    EXPECT_EQ(history.back(), colour_ref(0xE0, 0, 0));
}

TEST(ColourHistory, HexTextReadsOnlyAWholeColour)
{
    EXPECT_EQ(colour_from_hex("#1EA03C"), kGreen);
    EXPECT_EQ(colour_from_hex("#1ea03c"), kGreen);
    EXPECT_EQ(colour_from_hex("#000000"), kBlack);
    EXPECT_EQ(colour_from_hex("#FFFFFF"), kWhite);
    // Several of these have the right length of seven characters, so counting alone would let them
    // through: two have a sign among the digits, #GGGGGG has letters past F and $1EA03C starts
    // with the wrong mark. Blanks around the colour are refused here, while history_from_text
    // accepts them around an entry.
    for (const std::string_view bad : {"", "#", "1EA03C", "#1EA03", "#1EA03C0", "#1EA0-C", "#+1A03C",
                                       "#GGGGGG", " #1EA03C", "#1EA03C ", "#1E A03C", "$1EA03C"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(colour_from_hex(bad), std::nullopt);
    }
}

TEST(ColourHistory, StoredListSkipsBadRepeatedAndExcessEntries)
{
    struct Case {
        std::string_view stored;
        std::vector<ColorRef> read;
        std::string_view written;
    };
    const Case cases[] = {
        {"#1EA03C,#FFFFFF", {kGreen, kWhite}, "#1EA03C,#FFFFFF"},
        {"", {}, ""},
        {"#1ea03c, #ffffff ,\t#000000", {kGreen, kWhite, kBlack}, "#1EA03C,#FFFFFF,#000000"},
        {"red,#1EA03C,,#12345,#1EA03C,#FFFFFFFF,#FFFFFF,", {kGreen, kWhite}, "#1EA03C,#FFFFFF"},
        {",,,", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::vector<ColorRef> read = history_from_text(c.stored);
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(history_text(read), c.written);
    }

    // Past the sixteenth, even good entries are left out.
    std::string stored = history_text(sixteen()) + ",#1EA03C";
    EXPECT_EQ(history_from_text(stored), sixteen());
    // Bad entries and repeats take no place among the sixteen.
    stored = "#000000,junk,#000000," + history_text(sixteen());
    // The text has 19 entries but 16 different colours. A reader that counted entries instead of
    // the colours it kept would stop at 13 colours.
    EXPECT_EQ(history_from_text(stored), sixteen());
}

// ---- Export: each file read back as its reading program reads it ----

// A GIMP palette as GIMP's palette loader takes it: the first line is "GIMP Palette"; "Name:" and
// "Columns:" lines may follow; "#" starts a comment line; every other line that is not empty holds
// red, green and blue as whole numbers from 0 to 255, separated by spaces or tabs, then an
// optional name. Any other line makes the file no palette (nothing).
struct GplEntry {
    ColorRef colour;
    std::string name;
    friend bool operator==(const GplEntry&, const GplEntry&) = default;
};
// Gives nothing for a text that is no palette, but an empty list for a palette without colours.
// getline keeps a carriage return, so a file with CR LF line ends already fails at the first line.
std::optional<std::vector<GplEntry>> read_gpl(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "GIMP Palette") {
        return std::nullopt;
    }
    std::vector<GplEntry> entries;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#' || line.starts_with("Name: ") ||
            line.starts_with("Columns: ")) {
            continue;
        }
        const char* at = line.data();
        const char* const end = line.data() + line.size();
        unsigned channels[3] = {};
        for (unsigned& channel : channels) {
            while (at != end && (*at == ' ' || *at == '\t')) {
                ++at;
            }
            // from_chars skips no blanks, which is why the loop above steps over them first. It
            // stops at the first character that is not a digit, so the check below looks at that
            // character too: 12a is refused, and so is 300, which parses but is over 255.
            const auto [next, error] = std::from_chars(at, end, channel);
            if (error != std::errc() || channel > 255 || (next != end && *next != ' ' && *next != '\t')) {
                return std::nullopt;
            }
            at = next;
        }
        while (at != end && (*at == ' ' || *at == '\t')) {
            ++at;
        }
        entries.push_back({colour_ref(channels[0], channels[1], channels[2]), std::string(at, end)});
    }
    return entries;
}

// The custom properties of a style sheet that is one ":root" rule of "--name: value;" declarations.
std::optional<std::vector<std::pair<std::string, std::string>>> read_css(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != ":root {") {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> properties;
    // The loop ends at the closing brace or when the text runs out. In the second case line does
    // not hold a brace, and the check after the loop uses that to refuse a rule that was cut off.
    while (std::getline(in, line) && line != "}") {
        const std::size_t colon = line.find(": ");
        if (!line.starts_with("  --") || colon == std::string::npos || !line.ends_with(";")) {
            return std::nullopt;
        }
        // For "  --color-1: #1EA03C;" the colon is at 11 and the length is 21. The name starts
        // after the indent and takes 11 − 2 = 9 characters; the value starts at 13 and takes 21 −
        // 11 − 3 = 7, without the semicolon.
        properties.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2, line.size() - colon - 3));
    }
    if (line != "}" || std::getline(in, line)) {
        return std::nullopt;
    }
    return properties;
}

// A JSON text that is an array of strings without escapes, with JSON's whitespace anywhere between
// tokens.
std::optional<std::vector<std::string>> read_json_strings(std::string_view text)
{
    const auto skip_space = [&text] {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                                 text.front() == '\r')) {
            text.remove_prefix(1);
        }
    };
    // Removes c if it is the next character after whitespace; otherwise c's place in the text is
    // kept, so the caller can try another token. Both helpers shorten the same view, which they
    // hold by reference.
    const auto take = [&text, &skip_space](char c) {
        skip_space();
        if (text.empty() || text.front() != c) {
            return false;
        }
        text.remove_prefix(1);
        return true;
    };
    if (!take('[')) {
        return std::nullopt;
    }
    std::vector<std::string> strings;
    if (!take(']')) {
        do {
            if (!take('"')) {
                return std::nullopt;
            }
            // With escapes unsupported, the next quote ends the string. A backslash before it is
            // refused, since it could make that quote part of the string.
            const std::size_t close = text.find('"');
            if (close == std::string_view::npos ||
                text.substr(0, close).find('\\') != std::string_view::npos) {
                return std::nullopt;
            }
            strings.emplace_back(text.substr(0, close));
            text.remove_prefix(close + 1);
        } while (take(','));
        if (!take(']')) {
            return std::nullopt;
        }
    }
    skip_space();
    if (!text.empty()) {
        return std::nullopt;
    }
    return strings;
}

const std::vector<ColorRef> kExported = {kGreen, kWhite, kBlack, colour_ref(0xAB, 0xCD, 0xEF),
                                         colour_ref(7, 200, 99)};

TEST(PaletteExport, GimpPaletteReadsBackAsTheColoursInOrder)
{
    const auto entries = read_gpl(palette_text(kExported, PaletteFormat::Gpl));
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, (std::vector<GplEntry>{{kGreen, "#1EA03C"},
                                               {kWhite, "#FFFFFF"},
                                               {kBlack, "#000000"},
                                               {colour_ref(0xAB, 0xCD, 0xEF), "#ABCDEF"},
                                               {colour_ref(7, 200, 99), "#07C863"}}));
    // The header and its line feed make 13 characters. read_gpl would also accept a header without
    // the line feed, so the raw text is checked here.
    EXPECT_EQ(palette_text({}, PaletteFormat::Gpl).substr(0, 13), "GIMP Palette\n");
    EXPECT_EQ(read_gpl(palette_text({}, PaletteFormat::Gpl)), std::vector<GplEntry>{});
}

TEST(PaletteExport, CssDeclaresOneNumberedPropertyPerColour)
{
    const auto properties = read_css(palette_text(kExported, PaletteFormat::Css));
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(*properties, (std::vector<std::pair<std::string, std::string>>{{"--color-1", "#1EA03C"},
                                                                             {"--color-2", "#FFFFFF"},
                                                                             {"--color-3", "#000000"},
                                                                             {"--color-4", "#ABCDEF"},
                                                                             {"--color-5", "#07C863"}}));
    EXPECT_EQ(read_css(palette_text({}, PaletteFormat::Css)),
              (std::vector<std::pair<std::string, std::string>>{}));
}

TEST(PaletteExport, JsonIsAnArrayOfHexStrings)
{
    const auto strings = read_json_strings(palette_text(kExported, PaletteFormat::Json));
    ASSERT_TRUE(strings.has_value());
    EXPECT_EQ(*strings, (std::vector<std::string>{"#1EA03C", "#FFFFFF", "#000000", "#ABCDEF", "#07C863"}));
    EXPECT_EQ(read_json_strings(palette_text({}, PaletteFormat::Json)), std::vector<std::string>{});
    // The reader itself turns away what JSON does not allow.
    for (const std::string_view bad :
         {"[\"#1EA03C\",]", "[\"#1EA03C\" \"#FFFFFF\"]", "\"#1EA03C\"", "[#1EA03C]"}) {
        EXPECT_EQ(read_json_strings(bad), std::nullopt) << bad;
    }
}

TEST(PaletteExport, FileNameSuffixNamesTheFormatInAnyCase)
{
    struct Case {
        std::string_view name;
        std::optional<PaletteFormat> format;
    };
    // The part after the last dot of the file's own name decides. So colours.gpl.txt has no
    // format, a dot in a directory name does not count, and .json is taken although nothing stands
    // before the dot.
    const Case cases[] = {
        {"colours.gpl", PaletteFormat::Gpl},  {"/tmp/a.b/Colours.CSS", PaletteFormat::Css},
        {"x.Json", PaletteFormat::Json},      {"colours", std::nullopt},
        {"colours.gpl.txt", std::nullopt},    {"colours.", std::nullopt},
        {"/tmp/a.gpl/colours", std::nullopt}, {".json", PaletteFormat::Json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(palette_format_of(c.name), c.format);
    }
}

}  // namespace
}  // namespace vistrel::core
