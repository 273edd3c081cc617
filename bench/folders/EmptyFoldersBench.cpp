// Times one empty-folder removal through the engine.
//
// usage: empty_folders_bench FOLDER
// Prints "seconds S". The tree below FOLDER is changed: run it on a copy.

#include <chrono>
#include <cstdio>
#include <iostream>

#include "folders/EmptyFolders.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: empty_folders_bench FOLDER\n";
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  folders::RemoveEmptyFolders(argv[1]);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.4f\n", elapsed.count());
  return 0;
}
