// The kernel's virtual file systems (proc, sysfs, devtmpfs and their kind), which a walk over
// the user's folders must never enter: they hold no pictures, some are endless, and removing an
// empty folder in some of them changes the running system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MountTable.h"

namespace platform {

// Whether a file-system type of the mount table is one of the kernel's virtual ones.
bool IsVirtualFileSystemType(std::string_view type);

// The virtual file systems mounted when the object is made, known by their devices: a folder
// lies on one when its device is theirs, whatever path leads to it. The types come from the
// mount table, since the file system's own magic number cannot tell devtmpfs from the tmpfs
// that /tmp and /dev/shm use. Without a readable mount table nothing counts as virtual.
class VirtualFileSystems {
 public:
  VirtualFileSystems();
  // True when the folder lies on one of them; a folder that cannot be examined does not.
  bool Holds(const std::string& folder) const;

 private:
  std::vector<std::uint64_t> devices_;
};

}  // namespace platform
