// The mount table of the running system, read by the drive box's roots and by the walks that
// keep out of the kernel's virtual file systems.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct MountEntry {
  std::string source;
  std::string mountPoint;  // as a path: the table's escapes undone
  std::string type;
};

// The mounts in the table's order; none when the table cannot be read.
std::vector<MountEntry> ReadMountTable();

// Test hook: the mount table is read from this file instead of the system's; empty switches back.
void SetMountTableForTests(const std::string& path);

}  // namespace platform
