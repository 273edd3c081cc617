// The pictures the command-line tests give the program: one sound, one without its end marker,
// and one with something for every reduction.
#pragma once

#include <string>

#include "reduce/SegmentBytes.h"

namespace clitest {

inline const std::string kIntact = reducetest::ImageOfSize(reducetest::kStartOfImage, 64);
inline const std::string kDefective = reducetest::kStartOfImage + reducetest::Filler(62);
// An application segment, a comment and bytes after the end.
inline const std::string kReducible = reducetest::kStartOfImage + reducetest::Segment(0xE1, 40) +
                                      reducetest::Segment(0xFE, 20) + reducetest::Filler(1200) +
                                      reducetest::kEndOfImage + "appended";

}  // namespace clitest
