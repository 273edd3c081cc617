#include "cli/Trash.h"

namespace cli {

// The platform's trash call is not part of this build yet; until it is, no copy is moved and
// each one is reported as kept.
TrashFunction SystemTrash() {
  return [](const std::string&, std::string* error) {
    *error = "moving into the trash is not available in this build";
    return false;
  };
}

}  // namespace cli
