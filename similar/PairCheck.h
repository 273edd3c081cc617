// The check of a candidate pair on the two small copies, which the hashes alone cannot do: a copy
// cropped by a few per cent, or with a caption over a part, still lines up with its original.
#pragma once

#include <cstdint>

#include "similar/PictureHash.h"

namespace similar {

// How alike two pictures look at the alignment that suits them best: the correlation (-1 to 1)
// of one small copy with the centre of the other, tried at crops down to 80 % and shifts of a
// pixel, over the whole copy and over its upper part (a caption covers the lower one).
double Resemblance(const Thumb& a, const Thumb& b);

// Whether the two shapes (width to height) differ by at most `tolerance` (0.1: 10 %).
bool ShapesAgree(std::uint32_t widthA, std::uint32_t heightA, std::uint32_t widthB,
                 std::uint32_t heightB, double tolerance);

}  // namespace similar
