#pragma once

#include "core/colour.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::core {

// The colours last copied or held, newest first, each once.
inline constexpr std::size_t kHistoryLength = 16;

// Puts `colour` first, taking it out of where it stood before; the oldest beyond kHistoryLength
// drop off.
void remember_colour(std::vector<ColorRef>& history, ColorRef colour);

// "#RRGGBB" in either case, nothing around it; anything else is no colour.
[[nodiscard]] std::optional<ColorRef> colour_from_hex(std::string_view text);

// The settings file's list, "#1EA03C,#FFFFFF", and back. Reading skips entries that are not
// colours, repeats and those past kHistoryLength, so that writing the result back gives a clean list.
[[nodiscard]] std::string history_text(std::span<const ColorRef> history);
[[nodiscard]] std::vector<ColorRef> history_from_text(std::string_view text);

// The files Export Colors writes: a GIMP palette (.gpl, which GIMP, Inkscape and Krita read), CSS
// custom properties (.css) and a JSON array of "#RRGGBB" strings (.json).
enum class PaletteFormat { Gpl, Css, Json };
inline constexpr PaletteFormat kPaletteFormats[] = {PaletteFormat::Gpl, PaletteFormat::Css,
                                                    PaletteFormat::Json};

// The file name suffix of a format, without the dot ("gpl"), and the format a file name's suffix
// names, in any case; nothing for another suffix or none.
[[nodiscard]] std::string_view palette_suffix(PaletteFormat format);
[[nodiscard]] std::optional<PaletteFormat> palette_format_of(std::string_view file_name);

// The whole file for `colours`, in their order, with "\n" line breaks.
[[nodiscard]] std::string palette_text(std::span<const ColorRef> colours, PaletteFormat format);

}  // namespace vistrel::core
