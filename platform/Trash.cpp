#include "platform/Trash.h"

#include <dlfcn.h>
#include <gio/gio.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

// GIO and the libraries it pulls in cost a noticeable part of every start of the window, and most
// runs never trash a file, so it is loaded on the first call instead of being linked.
struct Gio {
  decltype(&g_file_new_for_path) newForPath = nullptr;
  decltype(&g_file_trash) trash = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  std::string failure;
};

template <class Function>
void Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

Gio Load() {
  Gio gio;
  void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    gio.failure =
        std::string("the trash is not available: ") + (reason ? reason : "libgio-2.0.so.0");
    return gio;
  }
  Resolve(library, "g_file_new_for_path", gio.newForPath);
  Resolve(library, "g_file_trash", gio.trash);
  Resolve(library, "g_object_unref", gio.unref);
  Resolve(library, "g_error_free", gio.errorFree);
  if (!gio.newForPath || !gio.trash || !gio.unref || !gio.errorFree) {
    gio.failure = "the trash is not available: libgio-2.0.so.0 lacks a function";
  }
  return gio;
}

const Gio& TheGio() {
  static const Gio gio = Load();
  return gio;
}

}  // namespace

bool MoveToTrash(const std::string& path, std::string* error) {
  const Gio& gio = TheGio();
  if (!gio.failure.empty()) {
    if (error) *error = gio.failure;
    return false;
  }
  // GIO only ever renames into the trash; where no trash of the file's own file system can take
  // it, it fails rather than copying and deleting, so a failure leaves the file where it was.
  const auto unref = [&gio](GFile* file) { gio.unref(file); };
  const std::unique_ptr<GFile, decltype(unref)> file(gio.newForPath(path.c_str()), unref);
  GError* raw = nullptr;
  const bool trashed = gio.trash(file.get(), nullptr, &raw);
  const auto errorFree = [&gio](GError* e) { gio.errorFree(e); };
  const std::unique_ptr<GError, decltype(errorFree)> failure(raw, errorFree);
  if (!trashed && error) *error = failure ? failure->message : "the trash refused " + path;
  return trashed;
}

}  // namespace platform
