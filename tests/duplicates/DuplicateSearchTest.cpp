#include "duplicates/DuplicateSearch.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/WorkList.h"
#include "duplicates/FileCompare.h"
#include "platform/FileSystem.h"
#include "platform/ListedFile.h"
#include "support/TempDir.h"

namespace duplicates {
namespace {

using Lines = std::vector<std::string>;
using testsupport::TempDir;

// Runs searches with hooks that record what a window would show.
class DuplicateSearchTest : public ::testing::Test {
 protected:
  DuplicateSearchTest() {
    hooks_.setFileCount = [this](int count) { fileCount_ = count; };
    hooks_.setCandidateCount = [this](int count) { candidateCount_ = count; };
    hooks_.countFound = [this] { ++found_; };
    hooks_.appendResult = [this](const std::string& line) { lines_.push_back(line); };
    hooks_.clearResults = [this] { lines_.clear(); };
  }

  std::string P(const std::string& relative) const { return dir_ / relative; }
  void Write(const std::string& relative, const std::string& bytes) {
    testsupport::WriteBytes(P(relative), bytes);
  }
  void Search(const std::string& relativeFolder = "", std::int32_t languageOffset = 0) {
    SearchDuplicates(P(relativeFolder), hooks_, languageOffset);
  }

  TempDir dir_;
  DuplicateSearchHooks hooks_;
  Lines lines_;
  int fileCount_ = -1;  // -1: never set
  int candidateCount_ = -1;
  int found_ = 0;
};

TEST_F(DuplicateSearchTest, TwoIdenticalAndOneOfTheSameSize) {
  Write("a.jpg", "same!");
  Write("b.jpg", "other");
  Write("sub/c.jpg", "same!");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("sub/c.jpg"), ""}));
  EXPECT_EQ(fileCount_, 3);
  EXPECT_EQ(candidateCount_, 3);
  EXPECT_EQ(found_, 1);
}

TEST_F(DuplicateSearchTest, ThreeIdenticalFollowTheCaseInsensitiveOrder) {
  // In byte order B.jpg would be the base; the user's order ignores case.
  Write("B.jpg", "same");
  Write("a.jpg", "same");
  Write("C.jpg", "same");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("C.jpg"), P("B.jpg"), ""}));
  EXPECT_EQ(found_, 2);
}

TEST_F(DuplicateSearchTest, TwoSetsOfOneSizeGiveTwoBlocks) {
  Write("a.jpg", "set1");
  Write("b.jpg", "set1");
  Write("c.jpg", "set2");
  Write("d.jpg", "set2");
  Write("e.jpg", "lone");
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), "", P("c.jpg"), P("d.jpg"), ""}));
  EXPECT_EQ(found_, 2);
}

TEST_F(DuplicateSearchTest, GroupsFollowTheTextOrderOfTheirSizes) {
  Write("a1.jpg", "ninebytes");
  Write("a2.jpg", "ninebytes");
  Write("b1.jpg", "tenbytes!!");
  Write("b2.jpg", "tenbytes!!");
  Search();
  EXPECT_EQ(lines_, (Lines{P("b1.jpg"), P("b2.jpg"), "", P("a1.jpg"), P("a2.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, JpgAndJpegAreComparedWithEachOther) {
  Write("x.jpg", "content");
  Write("deep/y.JPEG", "content");
  Write("z.png", "content");
  Search();
  EXPECT_EQ(fileCount_, 2);
  EXPECT_EQ(lines_, (Lines{P("deep/y.JPEG"), P("x.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, LinkToAFileIsNeverADuplicate) {
  Write("a.jpg", "content");
  Write("b.jpg", "content");
  ASSERT_EQ(::symlink(P("a.jpg").c_str(), P("link.jpg").c_str()), 0);
  Search();
  EXPECT_EQ(fileCount_, 2);
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), ""}));
}

TEST_F(DuplicateSearchTest, WithoutCandidatesTheResultsStayUntouched) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const std::vector<Case> cases = {
      {"no jpeg files", {{"a.png", "x"}}},
      {"a single file", {{"a.jpg", "x"}}},
      {"two sizes", {{"a.jpg", "x"}, {"b.jpg", "xy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string(c.name) + "/";
    for (const auto& [name, bytes] : c.files) Write(folder + name, bytes);
    lines_ = {"earlier"};
    candidateCount_ = -1;
    Search(folder);
    EXPECT_EQ(fileCount_,
              static_cast<int>(std::count_if(c.files.begin(), c.files.end(), [](const auto& file) {
                return file.first.ends_with(".jpg");
              })));
    EXPECT_EQ(candidateCount_, -1);
    EXPECT_EQ(lines_, Lines{"earlier"});
  }
}

TEST_F(DuplicateSearchTest, AbortWhileSizingLeavesTheResultsUnchanged) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Write(name, "same");
  int events = 0;
  hooks_.processEvents = [&] { ++events; };
  hooks_.cancelRequested = [&] { return events >= 2; };
  lines_ = {"earlier"};
  Search();
  EXPECT_EQ(events, 2);
  EXPECT_EQ(fileCount_, 4);
  EXPECT_EQ(candidateCount_, -1);
  EXPECT_EQ(found_, 0);
  EXPECT_EQ(lines_, Lines{"earlier"});
}

TEST_F(DuplicateSearchTest, AbortWhileComparingEndsTheRunBeforeTheNextGroup) {
  Write("a.jpg", "four");
  Write("b.jpg", "four");
  Write("c.jpg", "five!");
  Write("d.jpg", "five!");
  hooks_.cancelRequested = [&] { return found_ >= 1; };
  Search();
  // The group of four bytes is written whole; the group of five is never written.
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), ""}));
  EXPECT_EQ(candidateCount_, 4);
  EXPECT_EQ(found_, 1);
}

TEST_F(DuplicateSearchTest, SecondRunShowsOnlyItsOwnFolder) {
  Write("one/a.jpg", "first");
  Write("one/b.jpg", "first");
  Write("two/c.jpg", "second");
  Write("two/d.jpg", "second");
  Search("one");
  EXPECT_EQ(lines_, (Lines{P("one/a.jpg"), P("one/b.jpg"), ""}));
  Search("two/");
  EXPECT_EQ(lines_, (Lines{P("two/c.jpg"), P("two/d.jpg"), ""}));
  EXPECT_EQ(fileCount_, 2);
}

TEST_F(DuplicateSearchTest, FileVanishingBeforeTheComparisonsEndsTheRunAtItsGroup) {
  const std::vector<std::pair<std::int32_t, std::string>> languages = {{0, " existiert nicht."},
                                                                       {10000, " does not exist"}};
  for (const auto& [offset, text] : languages) {
    SCOPED_TRACE(offset);
    const std::string folder = "lang" + std::to_string(offset) + "/";
    Write(folder + "p.jpg", "ten bytes!");
    Write(folder + "q.jpg", "ten bytes!");
    Write(folder + "r.jpg", "twenty bytes, twenty");
    Write(folder + "s.jpg", "twenty bytes, twenty");
    const std::string vanishing = P(folder + "s.jpg");
    hooks_.setCandidateCount = [&](int) { ::unlink(vanishing.c_str()); };
    try {
      Search(folder, offset);
      ADD_FAILURE() << "the run went on without " << vanishing;
    } catch (const platform::FileError& error) {
      EXPECT_EQ(error.what(), vanishing + text);
    }
    EXPECT_EQ(lines_, (Lines{P(folder + "p.jpg"), P(folder + "q.jpg"), ""}));
  }
}

TEST_F(DuplicateSearchTest, AWorkListIsSearchedWithoutTheRestOfItsFolder) {
  Write("a.jpg", "same");
  Write("b.png", "same");
  Write("c.jpg", "else");
  Write("outside.jpg", "same");
  SearchDuplicatesAmong({P("c.jpg"), P("b.png"), P("a.jpg")}, hooks_, 0);
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.png"), ""}));
  EXPECT_EQ(fileCount_, 3);
  EXPECT_EQ(candidateCount_, 3);
}

TEST_F(DuplicateSearchTest, FilesThatCannotBeSizedAreNoCandidates) {
  Write("gone1.jpg", "unsized");
  Write("gone2.jpg", "unsized");
  Write("pipe.jpg", "unsized");
  Write("a.jpg", "a pair");
  Write("b.jpg", "a pair");
  hooks_.setFileCount = [this](int count) {
    fileCount_ = count;
    ::unlink(P("gone1.jpg").c_str());
    ::unlink(P("gone2.jpg").c_str());
    ::unlink(P("pipe.jpg").c_str());
    ::mkfifo(P("pipe.jpg").c_str(), 0600);
  };
  Search();
  EXPECT_EQ(lines_, (Lines{P("a.jpg"), P("b.jpg"), ""}));
  EXPECT_EQ(fileCount_, 5);
  EXPECT_EQ(candidateCount_, 2);
}

// The run opens a file only to compare it and takes its size from the listing's lstat: a file
// that grows or is cut after it was sized must still be found unequal to the files it equalled,
// whether its key is the whole file, its two ends, or its ends and a long rest.
TEST_F(DuplicateSearchTest, AFileResizedAfterItWasSizedIsNoDuplicate) {
  struct Case {
    const char* name;
    std::size_t size;
    bool grows;
  };
  const std::vector<Case> cases = {{"small grows", 100, true},    {"small cut", 100, false},
                                   {"ends grow", 9000, true},     {"ends cut", 9000, false},
                                   {"large grows", 300000, true}, {"large cut", 300000, false},
                                   {"empty grows", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string(c.name) + "/";
    const std::string content(c.size, 'x');
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Write(folder + name, content);
    const std::string resized = P(folder + "b.jpg");
    hooks_.setCandidateCount = [&](int count) {
      candidateCount_ = count;
      if (c.grows) {
        testsupport::WriteBytes(resized, content + "y");
      } else {
        ASSERT_EQ(::truncate(resized.c_str(), static_cast<off_t>(c.size - 1)), 0);
      }
    };
    found_ = 0;
    Search(folder);
    EXPECT_EQ(lines_, (Lines{P(folder + "a.jpg"), P(folder + "c.jpg"), ""}));
    EXPECT_EQ(candidateCount_, 3);
    EXPECT_EQ(found_, 1);
  }
}

// How often each file of the folder was opened while `run` ran, by name (folders not counted).
std::map<std::string, int> OpensDuring(const std::string& folder,
                                       const std::function<void()>& run) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
  run();
  std::map<std::string, int> opens;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      EXPECT_FALSE(event->mask & IN_Q_OVERFLOW);
      if (event->len > 0 && !(event->mask & IN_ISDIR)) ++opens[event->name];
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return opens;
}

// Each file is opened once for the whole run, and only when it shares its size: a pair of
// files read in many blocks, a set of three small ones, a group of hundreds whose keys are
// read by several threads, and a file alone in its size that is never opened.
TEST_F(DuplicateSearchTest, EachCandidateIsOpenedOnceAndNoOtherFileAtAll) {
  std::map<std::string, int> expected;
  const auto write = [&](const std::string& name, const std::string& content, int opens) {
    Write(name, content);
    if (opens > 0) expected[name] = opens;
  };
  write("large1.jpg", std::string(600 * 1024, 'L'), 1);
  write("large2.jpg", std::string(600 * 1024, 'L'), 1);
  for (const char* name : {"s1.jpg", "s2.jpg", "s3.jpg"}) write(name, "small", 1);
  for (int i = 0; i < 300; ++i) {
    write("many" + std::to_string(i) + ".jpg", "many files " + std::to_string(1000 + i % 7), 1);
  }
  write("alone.jpg", "no other file has this size", 0);
  const auto opens = OpensDuring(dir_.Path(), [this] { Search(); });
  EXPECT_EQ(opens, expected);
  EXPECT_EQ(found_, 2 + 1 + (300 - 7));
}

// What a search shows to a user who may not read every file: the outcome as text, made in a
// child process that takes the user's identity.
std::string SearchAs(uid_t user, gid_t group, const std::string& folder) {
  int pipe[2];
  EXPECT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) _exit(2);
    int candidates = -1;
    std::string lines;
    DuplicateSearchHooks hooks;
    hooks.setCandidateCount = [&](int count) { candidates = count; };
    hooks.appendResult = [&](const std::string& line) {
      lines += platform::FileNameOf(line) + "\n";
    };
    SearchDuplicates(folder, hooks, 0);
    const std::string outcome = "candidates " + std::to_string(candidates) + "\n" + lines;
    _exit(::write(pipe[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size())
              ? 0
              : 3);
  }
  ::close(pipe[1]);
  std::string outcome;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    outcome.append(buffer, got);
  ::close(pipe[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return outcome;
}

// An access list that takes reading from one user, whatever the permission bits say.
bool DenyReadingTo(const std::string& path, uid_t user) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  struct Acl {
    std::uint32_t version = 2;
    Entry entries[5];
  };
  constexpr std::uint32_t kNone = 0xffffffff;
  const Acl acl{
      2, {{0x01, 6, kNone}, {0x02, 0, user}, {0x04, 4, kNone}, {0x10, 4, kNone}, {0x20, 4, kNone}}};
  return ::setxattr(path.c_str(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}

// The class a user falls in decides alone, as the system decides: an owner without the owner's
// bit may not read what the others may.
TEST(ReadPermissionTest, GoesByTheClassTheUserFallsIn) {
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool allowed;
  };
  const platform::ReadPermission user(1000, {100, 1000});
  const std::vector<Case> cases = {{1000, 0, 0400, true}, {1000, 1000, 0044, false},
                                   {0, 100, 0040, true},  {0, 1000, 0404, false},
                                   {0, 0, 0004, true},    {0, 0, 0440, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << ":" << c.group << " " << std::oct << c.mode);
    const mode_t mode = S_IFREG | c.mode;
    EXPECT_EQ(user.Allows(c.owner, c.group, mode), c.allowed);
    EXPECT_TRUE(platform::ReadPermission(0, {0}).Allows(c.owner, c.group, mode));
  }
}

// A file the user may not read is no candidate, as one that cannot be opened to be sized: by its
// permission bits without opening it, by an access list when its opening is refused, and a file
// it leaves alone in its size is no candidate either.
TEST_F(DuplicateSearchTest, FilesTheUserMayNotReadAreNoCandidates) {
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
  constexpr uid_t kUser = 65534;
  constexpr gid_t kGroup = 65534;
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  for (const char* name : {"a.jpg", "b.jpg", "bits.jpg", "listed.jpg"}) Write(name, "same");
  Write("pair1.jpg", "a pair");
  Write("pair2.jpg", "a pair");
  ASSERT_EQ(::chmod(P("bits.jpg").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(P("pair2.jpg").c_str(), 0600), 0);
  if (!DenyReadingTo(P("listed.jpg"), kUser)) GTEST_SKIP() << "no access lists here";
  EXPECT_EQ(SearchAs(kUser, kGroup, dir_.Path()),
            "candidates 2\n"
            "a.jpg\nb.jpg\n\n");
}

// What a run shows: its lines, its counters and the text of the error that ended it, with the
// tree's own folder cut from every path so that runs on copies of one tree can be compared.
struct Outcome {
  Lines lines;
  int files = -1;
  int candidates = -1;
  int found = 0;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "files " << outcome.files << ", candidates " << outcome.candidates << ", found "
       << outcome.found << ", error \"" << outcome.error << "\", lines";
  for (const std::string& line : outcome.lines) *out << "\n  " << line;
}

std::string Relative(const std::string& text, const std::string& folder) {
  std::string result = text;
  for (std::size_t at; (at = result.find(folder)) != std::string::npos;) {
    result.erase(at, folder.size());
  }
  return result;
}

// Faults put into the tree during a run: files removed once the files are collected (they
// cannot be sized), and files removed or replaced by a pipe once the candidates are chosen.
struct Faults {
  std::vector<std::string> unsized;
  std::vector<std::string> vanishing;
  std::vector<std::string> piped;
};

void ApplyUnsized(const std::string& folder, const Faults& faults) {
  for (const std::string& name : faults.unsized) ::unlink((folder + name).c_str());
}

void ApplyVanishing(const std::string& folder, const Faults& faults) {
  for (const std::string& name : faults.vanishing) ::unlink((folder + name).c_str());
  for (const std::string& name : faults.piped) {
    ::unlink((folder + name).c_str());
    ::mkfifo((folder + name).c_str(), 0600);
  }
}

// The plain method: every file opened for its size; within a size group in the user's text
// order the first file compared with every other one from the last to the second by a fresh
// comparer that reads both files, the first file and its matches dropped, and the same again
// with the rest.
Outcome PlainSearch(const std::string& folder, std::int32_t languageOffset, const Faults& faults) {
  Outcome outcome;
  std::vector<std::string> workList;
  app::CollectJpegTree(folder, workList);
  outcome.files = static_cast<int>(workList.size());
  ApplyUnsized(folder, faults);
  FileTable sized;
  for (const std::string& path : workList) {
    const std::string size = SizeText(path);
    if (size != "-1") sized.push_back({path, size});
  }
  std::sort(sized.begin(), sized.end(),
            [](const SizedFile& a, const SizedFile& b) { return a.sizeText < b.sizeText; });
  std::vector<std::vector<std::string>> groups;
  for (std::size_t i = 0; i < sized.size(); ++i) {
    if (i == 0 || sized[i].sizeText != sized[i - 1].sizeText) groups.emplace_back();
    groups.back().push_back(sized[i].path);
  }
  std::erase_if(groups, [](const auto& group) { return group.size() < 2; });
  if (groups.empty()) return outcome;
  outcome.candidates = 0;
  for (const auto& group : groups) outcome.candidates += static_cast<int>(group.size());
  ApplyVanishing(folder, faults);
  TFileCompare compare(languageOffset);
  try {
    for (auto& group : groups) {
      std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
        return platform::CompareTextIgnoringCase(a, b) < 0;
      });
      while (group.size() >= 2) {
        bool matched = false;
        for (std::size_t j = group.size() - 1; j >= 1; --j) {
          compare.SetFileName1(group.front());
          compare.SetFileName2(group[j]);
          if (!compare.Compare()) continue;
          ++outcome.found;
          if (!matched) outcome.lines.push_back(Relative(group.front(), folder));
          outcome.lines.push_back(Relative(group[j], folder));
          group.erase(group.begin() + static_cast<std::ptrdiff_t>(j));
          matched = true;
        }
        group.erase(group.begin());
        if (matched) outcome.lines.push_back("");
      }
    }
  } catch (const platform::FileError& error) {
    outcome.error = Relative(error.what(), folder);
  }
  return outcome;
}

Outcome EngineSearch(const std::string& folder, std::int32_t languageOffset, const Faults& faults,
                     int readers, std::size_t heldFolders = 0) {
  Outcome outcome;
  DuplicateSearchHooks hooks;
  hooks.setFileCount = [&](int count) {
    outcome.files = count;
    ApplyUnsized(folder, faults);
  };
  hooks.setCandidateCount = [&](int count) {
    outcome.candidates = count;
    ApplyVanishing(folder, faults);
  };
  hooks.countFound = [&] { ++outcome.found; };
  hooks.appendResult = [&](const std::string& line) {
    outcome.lines.push_back(Relative(line, folder));
  };
  hooks.clearResults = [&] { outcome.lines.clear(); };
  try {
    SearchDuplicates(folder, hooks, languageOffset, readers, heldFolders);
  } catch (const platform::FileError& error) {
    outcome.error = Relative(error.what(), folder);
  }
  return outcome;
}

struct TreeFile {
  std::string name;
  std::string content;
};

// Size groups of every kind: sets of copies, near-copies that differ in one byte at the edges
// of the compared key and blocks, groups of several classes whose members interleave in name
// order, a large group read in many small blocks, and files alone in their size.
std::vector<TreeFile> RandomTree(std::mt19937& random) {
  std::vector<TreeFile> files;
  const auto randomBytes = [&random](std::size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() % 256);
    return bytes;
  };
  const std::vector<std::string> folders = {"", "Sub/", "sub/deeper/", "b/"};
  const std::vector<std::string> extensions = {".jpg", ".JPG", ".jpeg"};
  const auto name = [&] {
    std::string stem(1 + random() % 3, 'a');
    for (char& c : stem) c = static_cast<char>((random() % 2 ? 'a' : 'A') + random() % 4);
    return folders[random() % folders.size()] + stem + std::to_string(files.size()) +
           extensions[random() % extensions.size()];
  };
  const std::vector<std::size_t> sizes = {0,    1,    5,    4095, 4096,      4097,
                                          8191, 8192, 8193, 9000, 70 * 1024, 300 * 1024};
  for (const std::size_t size : sizes) {
    const std::string original = randomBytes(size);
    const std::size_t classes = 1 + random() % 4;
    std::vector<std::string> contents = {original};
    for (std::size_t c = 1; c < classes && size > 0; ++c) {
      const std::vector<std::size_t> places = {0,
                                               4095,
                                               4096,
                                               size / 2,
                                               size > 4097 ? size - 4097 : 0,
                                               size > 4096 ? size - 4096 : 0,
                                               size - 1};
      std::string variant = original;
      const std::size_t at = std::min(places[random() % places.size()], size - 1);
      variant[at] = static_cast<char>(variant[at] + 1 + static_cast<char>(c));
      contents.push_back(variant);
    }
    const std::size_t members = size == 300 * 1024 ? 40 : 1 + random() % 6;
    for (std::size_t m = 0; m < members; ++m) {
      files.push_back({name(), contents[random() % contents.size()]});
    }
  }
  return files;
}

Faults RandomFaults(std::mt19937& random, const std::vector<TreeFile>& files, int kind) {
  Faults faults;
  const auto pick = [&] { return files[random() % files.size()].name; };
  if (kind == 1) faults.unsized = {pick(), pick()};
  if (kind == 2) faults.vanishing = {pick()};
  if (kind == 3) faults.piped = {pick()};
  return faults;
}

// Two files of one group vanish, the first in the group's order among them: the first
// comparison meets it, so its error ends the run, not that of the other.
TEST(DuplicateSearchAgainstThePlainMethod, TheFirstMemberVanishedIsTheErrorShown) {
  TempDir dir;
  const Faults faults{{}, {"a.jpg", "c.jpg"}, {}};
  std::vector<Outcome> outcomes;
  for (const int readers : {0, 2}) {
    const std::string folder = dir / (std::to_string(readers) + "/");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      testsupport::WriteBytes(folder + name, "same");
    }
    outcomes.push_back(readers == 0 ? PlainSearch(folder, 0, faults)
                                    : EngineSearch(folder, 0, faults, readers));
  }
  EXPECT_EQ(outcomes[0].error, "a.jpg existiert nicht.");
  EXPECT_EQ(outcomes[1], outcomes[0]);
}

// A search of the engine, on a folder of its own holding a random tree.
using EngineRun = std::function<Outcome(const std::string& folder, std::int32_t languageOffset,
                                        const Faults& faults)>;

// Every run of `engines` shows exactly what the plain method shows on the same random trees and
// faults, in German and, where `languages` is 2, in English too.
void ExpectWhatThePlainMethodShows(unsigned seeds, int languages,
                                   const std::vector<EngineRun>& engines) {
  TempDir dir;
  for (unsigned seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::vector<TreeFile> files = RandomTree(random);
    const Faults faults = RandomFaults(random, files, static_cast<int>(seed % 4));
    const std::int32_t languageOffset = seed % static_cast<unsigned>(languages) ? 10000 : 0;
    const auto copy = [&](const std::string& name) {
      const std::string folder = dir / (std::to_string(seed) + "-" + name + "/");
      for (const TreeFile& file : files) testsupport::WriteBytes(folder + file.name, file.content);
      return folder;
    };
    const Outcome plain = PlainSearch(copy("plain"), languageOffset, faults);
    ASSERT_GT(plain.found, 0);
    for (std::size_t e = 0; e < engines.size(); ++e) {
      EXPECT_EQ(engines[e](copy(std::to_string(e)), languageOffset, faults), plain);
    }
  }
}

// The search must show exactly what the plain method shows, whatever the number of readers,
// also where files cannot be sized or vanish before their comparison.
TEST(DuplicateSearchAgainstThePlainMethod, SameLinesCountersAndErrors) {
  std::vector<EngineRun> engines;
  for (const int readers : {1, 4}) {
    engines.push_back(
        [readers](const std::string& folder, std::int32_t languageOffset, const Faults& faults) {
          return EngineSearch(folder, languageOffset, faults, readers);
        });
  }
  ExpectWhatThePlainMethodShows(16, 2, engines);
}

TEST(SortBySizeTextTest, SortsByTextMovingWholeRows) {
  FileTable table = {{"a", "9"}, {"b", "10"}, {"c", "-1"}, {"d", "100"}, {"e", "2"}};
  SortBySizeText(table, 0, static_cast<std::ptrdiff_t>(table.size()) - 1);
  const FileTable expected = {{"c", "-1"}, {"b", "10"}, {"d", "100"}, {"e", "2"}, {"a", "9"}};
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].path, expected[i].path);
    EXPECT_EQ(table[i].sizeText, expected[i].sizeText);
  }
}

TEST(SortBySizeTextTest, SortsOnlyTheGivenRangeAndKeepsEveryRow) {
  std::mt19937 random(7);
  FileTable table;
  for (int i = 0; i < 500; ++i) {
    table.push_back({std::to_string(i), std::to_string(random() % 40)});
  }
  const FileTable original = table;
  SortBySizeText(table, 50, 449);
  const auto byText = [](const SizedFile& a, const SizedFile& b) {
    return a.sizeText < b.sizeText;
  };
  EXPECT_TRUE(std::is_sorted(table.begin() + 50, table.begin() + 450, byText));
  for (std::size_t i : {std::size_t{0}, std::size_t{49}, std::size_t{450}, std::size_t{499}}) {
    EXPECT_EQ(table[i].path, original[i].path);
  }
  const auto rowText = [](const FileTable& rows) {
    std::vector<std::string> texts;
    for (const SizedFile& row : rows) texts.push_back(row.path + ":" + row.sizeText);
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  EXPECT_EQ(rowText(table), rowText(original));
}

// The folders past the budget of those held open go by their paths: a tree of more folders
// than the budget gives what the plain method gives, faults in held and other folders included.
TEST(DuplicateSearchAgainstThePlainMethod, FoldersPastTheBudgetGoByTheirPaths) {
  std::vector<EngineRun> engines;
  for (const std::size_t heldFolders : {1, 3}) {
    engines.push_back([heldFolders](const std::string& folder, std::int32_t languageOffset,
                                    const Faults& faults) {
      return EngineSearch(folder, languageOffset, faults, 2, heldFolders);
    });
  }
  ExpectWhatThePlainMethodShows(8, 1, engines);
}

// The folders of this process's open descriptors.
std::size_t OpenFolders() {
  std::size_t folders = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::is_directory(fd.path(), error)) ++folders;
  }
  return folders;
}

// A run holds open as many of its folders as its budget allows, by default all of a small
// tree, and none once it has ended.
TEST_F(DuplicateSearchTest, HoldsNoMoreFoldersThanItsBudgetAndNoneAfterTheRun) {
  for (int i = 0; i < 6; ++i) {
    Write("f" + std::to_string(i) + "/a.jpg", "pair " + std::to_string(i));
    Write("f" + std::to_string(i) + "/b.jpg", "pair " + std::to_string(i));
  }
  const std::size_t before = OpenFolders();
  for (const auto& [budget, held] : {std::pair<std::size_t, std::size_t>{2, 2}, {0, 7}}) {
    SCOPED_TRACE(budget);
    std::size_t heldDuringTheRun = 0;
    hooks_.setCandidateCount = [&](int) { heldDuringTheRun = OpenFolders() - before; };
    SearchDuplicates(P(""), hooks_, 0, 0, budget);
    EXPECT_EQ(lines_.size(), 6u * 3u);
    EXPECT_EQ(heldDuringTheRun, held);
    EXPECT_EQ(OpenFolders(), before);
  }
}

// A folder moved away after the walk, or put aside for another of the same names, is taken as its
// path finds it when the sizing or the comparing begins, as where each file goes by its path:
// the files of the folder moved away are not sized, or vanish from their group; those of the
// folder put in its place are the ones compared.
TEST_F(DuplicateSearchTest, AFolderMovedAfterTheWalkIsTakenAsItsPathFindsIt) {
  struct Case {
    const char* name;
    bool beforeSizing;
    bool replaced;
    int candidates;
    const char* error;  // the file named, or nullptr
  };
  const Case cases[] = {{"moved before sizing", true, false, -1, nullptr},
                        {"replaced before sizing", true, true, 3, nullptr},
                        {"moved before comparing", false, false, 3, "x/b.jpg"},
                        {"replaced before comparing", false, true, 3, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = std::string(c.name) + "/";
    Write(folder + "c.jpg", "same");
    Write(folder + "x/a.jpg", "same");
    Write(folder + "x/b.jpg", "same");
    const auto move = [&] {
      ASSERT_EQ(::rename(P(folder + "x").c_str(), P(folder + "y").c_str()), 0);
      if (!c.replaced) return;
      Write(folder + "x/a.jpg", "aaaa");
      Write(folder + "x/b.jpg", "bbbb");
    };
    candidateCount_ = -1;
    hooks_.setFileCount = [&](int) {
      if (c.beforeSizing) move();
    };
    hooks_.setCandidateCount = [&](int count) {
      candidateCount_ = count;
      if (!c.beforeSizing) move();
    };
    std::string error;
    try {
      Search(folder);
    } catch (const platform::FileError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error ? P(folder + c.error) + " existiert nicht." : "");
    EXPECT_EQ(lines_, Lines{});
    EXPECT_EQ(candidateCount_, c.candidates);
  }
}

}  // namespace
}  // namespace duplicates
