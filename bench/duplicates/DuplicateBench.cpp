// Times one duplicate search through the engine and writes its result lines to a file, so that
// the caller can check them against other tools.
//
// usage: duplicate_bench FOLDER RESULT_FILE [READERS]
//          prints "phase seconds" lines: collection, sizing (with sorting and candidate
//          selection), comparing, total
//        duplicate_bench --sort FOLDER
//          sizes the tree's files as a run does and prints the time of the sort alone
//        duplicate_bench --read FOLDER THREADS
//          the floor: reads every byte of the tree's JPEG files once, on THREADS threads, and
//          prints "read seconds"
//        duplicate_bench --stat-read FOLDER THREADS
//          the same with one lstat before each file's one open, and the walk of the tree timed
//          too, as a search must walk it

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/WorkList.h"
#include "duplicates/DuplicateSearch.h"
#include "platform/AlignedBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int TimeSort(const std::string& folder) {
  std::vector<std::string> workList;
  app::CollectJpegTree(folder, workList);
  duplicates::FileTable table;
  for (const std::string& path : workList) table.push_back({path, duplicates::SizeText(path)});
  const auto start = Clock::now();
  if (!table.empty()) {
    duplicates::SortBySizeText(table, 0, static_cast<std::ptrdiff_t>(table.size()) - 1);
  }
  std::printf("sorting %.4f\n", Seconds(start, Clock::now()));
  return 0;
}

// Every byte of the tree's JPEG files read once, each file opened once: the least a search that
// reads everything can do. With statFirst also what a search does besides, and no more: the
// walk, and one lstat before each opening, whose size lets a single read take a small file
// whole, as the search takes it.
int TimeRead(const std::string& folder, int threads, bool statFirst) {
  const auto walked = Clock::now();
  std::vector<std::string> workList;
  app::CollectJpegTree(folder, workList);
  const auto start = statFirst ? walked : Clock::now();
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&] {
      constexpr std::size_t kBlock = 1024 * 1024;
      platform::AlignedBuffer buffer(kBlock);
      for (std::size_t i = next++; i < workList.size(); i = next++) {
        struct stat st;
        if (statFirst && ::lstat(workList[i].c_str(), &st) != 0) continue;
        const int fd = ::open(workList[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // One byte past the listed size shows the end without a read that finds nothing.
        const std::size_t wanted =
            statFirst ? std::min(static_cast<std::size_t>(st.st_size) + 1, kBlock) : kBlock;
        while (::read(fd, buffer.Data(), wanted) == static_cast<ssize_t>(wanted)) {
        }
        ::close(fd);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  std::printf("read %.4f\n", Seconds(start, Clock::now()));
  return 0;
}

int TimeSearch(const std::string& folder, const char* resultFile, int readers) {
  // The lines go straight to the file, so that the peak memory measured is the run's own.
  std::ofstream out(resultFile, std::ios::binary | std::ios::trunc);
  Clock::time_point collected;
  Clock::time_point selected;
  int candidates = 0;

  duplicates::DuplicateSearchHooks hooks;
  hooks.setFileCount = [&](int) { collected = Clock::now(); };
  hooks.setCandidateCount = [&](int count) {
    if (candidates == 0) selected = Clock::now();
    candidates = count;
  };
  hooks.appendResult = [&](const std::string& line) { out << line << '\n'; };

  const auto start = Clock::now();
  duplicates::SearchDuplicates(folder, hooks, 0, readers);
  const auto end = Clock::now();
  if (candidates == 0) selected = end;

  out.close();
  if (!out) {
    std::cerr << "cannot write " << resultFile << '\n';
    return 1;
  }
  std::printf("collection %.4f\n", Seconds(start, collected));
  std::printf("sizing %.4f\n", Seconds(collected, selected));
  std::printf("comparing %.4f\n", Seconds(selected, end));
  std::printf("total %.4f\n", Seconds(start, end));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--sort") == 0) return TimeSort(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) {
    return TimeRead(argv[2], std::atoi(argv[3]), false);
  }
  if (argc == 4 && std::strcmp(argv[1], "--stat-read") == 0) {
    return TimeRead(argv[2], std::atoi(argv[3]), true);
  }
  if (argc == 3 || argc == 4)
    return TimeSearch(argv[1], argv[2], argc == 4 ? std::atoi(argv[3]) : 0);
  std::cerr << "usage: duplicate_bench FOLDER RESULT_FILE [READERS] | duplicate_bench --sort "
               "FOLDER | duplicate_bench --read|--stat-read FOLDER THREADS\n";
  return 2;
}
