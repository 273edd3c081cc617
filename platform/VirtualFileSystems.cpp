/*
 * Reads the mount table once at construction, keeps the device number of each mount whose type is
 * on a fixed list, and answers Holds by comparing a folder's device with those numbers. Mounts
 * made later go unnoticed.
 */
#include "platform/VirtualFileSystems.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

bool DeviceOf(const std::string& path, std::uint64_t& device) {
  struct stat info {};
  // stat follows links, so a link to a folder yields the device of its target.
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
  for (const MountEntry& mount : ReadMountTable()) {
    if (!IsVirtualFileSystemType(mount.type)) continue;
    std::uint64_t device = 0;
    // A mount point that cannot be examined is skipped, and mounts sharing a device are kept once.
    if (DeviceOf(mount.mountPoint, device) &&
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

}  // namespace platform
