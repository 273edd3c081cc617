#include "platform/Trash.h"

#include <gio/gio.h>

#include <memory>

namespace platform {
namespace {

struct ObjectUnref {
  void operator()(GFile* file) const { g_object_unref(file); }
};

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

bool MoveToTrash(const std::string& path, std::string* error) {
  // GIO only ever renames into the trash; where no trash of the file's own file system can take
  // it, it fails rather than copying and deleting, so a failure leaves the file where it was.
  const std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(path.c_str()));
  GError* raw = nullptr;
  const bool trashed = g_file_trash(file.get(), nullptr, &raw);
  const std::unique_ptr<GError, ErrorFree> failure(raw);
  if (!trashed && error) *error = failure ? failure->message : "the trash refused " + path;
  return trashed;
}

}  // namespace platform
