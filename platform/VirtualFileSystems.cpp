#include "platform/VirtualFileSystems.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string& MountTableOverride() {
  static std::string path;
  return path;
}

// The mount table writes blanks, tabs, line breaks and backslashes in paths as octal escapes.
bool IsOctalEscape(const std::string& field, std::size_t at) {
  if (field[at] != '\\' || at + 3 >= field.size()) return false;
  for (std::size_t i = at + 1; i <= at + 3; ++i)
    if (field[i] < '0' || field[i] > '7') return false;
  return true;
}

std::string DecodeMountPoint(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (IsOctalEscape(field, i)) {
      path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

bool DeviceOf(const std::string& path, std::uint64_t& device) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  device = static_cast<std::uint64_t>(info.st_dev);
  return true;
}

}  // namespace

bool IsVirtualFileSystemType(std::string_view type) {
  static constexpr std::array<std::string_view, 14> kTypes = {
      "proc",    "sysfs",      "devtmpfs", "devpts", "cgroup", "cgroup2",  "debugfs",
      "tracefs", "securityfs", "pstore",   "bpf",    "mqueue", "configfs", "fusectl"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

VirtualFileSystems::VirtualFileSystems() {
  const std::string& override = MountTableOverride();
  std::ifstream table(override.empty() ? "/proc/self/mounts" : override);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string source, mountPoint, type;
    if (!(fields >> source >> mountPoint >> type) || !IsVirtualFileSystemType(type)) continue;
    std::uint64_t device = 0;
    if (DeviceOf(DecodeMountPoint(mountPoint), device) &&
        std::find(devices_.begin(), devices_.end(), device) == devices_.end())
      devices_.push_back(device);
  }
}

bool VirtualFileSystems::Holds(const std::string& folder) const {
  if (devices_.empty()) return false;
  std::uint64_t device = 0;
  return DeviceOf(folder, device) &&
         std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

void SetMountTableForTests(const std::string& path) { MountTableOverride() = path; }

}  // namespace platform
