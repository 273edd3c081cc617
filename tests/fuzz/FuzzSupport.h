// What the fuzz targets share.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Unlike assert, holds in every build type; libFuzzer keeps the input that made it fail.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

// A folder of the target's own for the files it writes, in memory where the system has such a
// folder, removed when the run ends normally. Ends with the separator.
inline const std::string& FuzzFolder() {
  // Never destroyed, so that the handler at exit still finds it.
  static const std::string* const folder = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                          std::string("/morvalen-fuzz-XXXXXX");
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzFolder(), ignored);
    });
    return new std::string(pattern + "/");
  }();
  return *folder;
}
