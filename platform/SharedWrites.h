// What the writes of every system share: the test fault, the temporary names and the runs.
// Not part of the interface: only the platform layer includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace platform {

// How many of `count` bytes the test fault still lets through.
std::size_t FaultAllows(std::size_t count);
// Counts bytes written against the test fault.
void CountWritten(std::size_t count);

// A fresh temporary name of the program's own pattern (see IsTemporaryName).
std::string TemporaryName();

// The length of the runs together.
std::int64_t TotalLength(const std::vector<FileRange>& runs);

}  // namespace platform
