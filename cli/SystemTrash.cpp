/*
 * Wraps platform::MoveToTrash as a TrashFunction, its error text passed through.
 */
#include "cli/Trash.h"
#include "platform/Trash.h"

namespace cli {

TrashFunction SystemTrash() {
  return [](const std::string& path, std::string* error) {
    return platform::MoveToTrash(path, error);
  };
}

}  // namespace cli
