#include <algorithm>
#include <utility>

#include "platform/ListedFile.h"

namespace platform {
namespace {

// The read bits of the owner, the group and the others, as every POSIX system numbers them.
constexpr std::uint32_t kOwnerReads = 0400;
constexpr std::uint32_t kGroupReads = 0040;
constexpr std::uint32_t kOthersRead = 0004;

}  // namespace

ReadPermission::ReadPermission(std::uint32_t user, std::vector<std::uint32_t> groups)
    : user_(user), groups_(std::move(groups)) {}

bool ReadPermission::Allows(std::uint32_t owner, std::uint32_t group, std::uint32_t mode) const {
  if (user_ == 0) return true;
  if (owner == user_) return (mode & kOwnerReads) != 0;
  if (std::find(groups_.begin(), groups_.end(), group) != groups_.end()) {
    return (mode & kGroupReads) != 0;
  }
  return (mode & kOthersRead) != 0;
}

}  // namespace platform
