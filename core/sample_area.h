#pragma once

#include "core/colour.h"
#include "core/geometry.h"

#include <array>
#include <span>

namespace vistrel::core {

// The readout shows the mean of a square of screen pixels centred on the pointer's pixel; these are
// the sides it may have, from the smallest.
inline constexpr std::array<int, 4> kSampleSizes{1, 3, 5, 7};
inline constexpr int kLargestSampleSize = kSampleSizes.back();
inline constexpr int kDefaultSampleSize = 1;
using SamplePoints = std::array<Point, kLargestSampleSize * kLargestSampleSize>;

[[nodiscard]] bool is_sample_size(int size);

// The size `notches` steps from `size` through kSampleSizes, stopping at either end.
[[nodiscard]] int next_sample_size(int size, int notches);

// The screen pixels of the size × size square centred on `centre`, row by row, kept in `storage`.
[[nodiscard]] std::span<const Point> sample_points(Point centre, int size, SamplePoints& storage);

// Each channel's mean over the colours read, rounded to the nearest; colours that are
// kNoColor (pixels off the desktop) are left out, and when all are, the mean is kNoColor too.
[[nodiscard]] ColorRef mean_colour(std::span<const ColorRef> colours);

}  // namespace vistrel::core
