// The reduction run, the one the window and morvalen-cli make, killed at random moments. In place,
// after every kill each picture must hold its whole old or its whole new content, and the folder
// nothing else; in copy mode the originals stay as they are and the target folder holds only
// whole reduced copies, never an unreduced or partial one, and the next run makes the rest.
//
//   reduce_crash_check reduce FOLDER SCRATCH       reduces every *.jpg of FOLDER in place
//   reduce_crash_check copy FOLDER TARGET SCRATCH  reduces copies of them into TARGET
//   reduce_crash_check check WORK KILLS [FILES]    makes FILES pictures (200) in WORK, runs the
//                                                  reduction in place on them and kills it with
//                                                  SIGKILL, KILLS times, checking the folder
//                                                  after each kill
//   reduce_crash_check check-copies WORK KILLS [FILES]   the same in copy mode
//
// A kill can land in the one step where a new content has a name of its own but has not yet
// taken its file's place, or the old content has not yet lost its one; what that leaves must be
// one of the program's temporaries, and the next run in the folder must remove it. The check
// counts such kills, and fails when no kill landed in the middle of the pictures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"

namespace {

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

std::string Segment(int code, std::size_t dataSize, char fill) {
  const std::size_t length = dataSize + 2;
  return Byte(0xFF) + Byte(code) + Byte(static_cast<int>(length >> 8)) +
         Byte(static_cast<int>(length & 0xFF)) + std::string(dataSize, fill);
}

struct Picture {
  std::string name;
  std::string before;
  std::string after;
};

// Pictures of many sizes, each with an APP1 segment, a comment and trailing data to cut.
std::vector<Picture> MakePictures(std::size_t count) {
  std::mt19937 random(20021);
  std::uniform_int_distribution<int> imageByte(0, 0xFE);
  std::vector<Picture> pictures;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string front = "\xFF\xD8" + Segment(0xE0, 14, 'j');
    const std::string cut = Segment(0xE1, 100 + i * 37 % 4000, 'e') + Segment(0xFE, 20, 'c');
    std::string image(20000 + i * 911 % 80000, '\0');
    for (char& b : image) b = static_cast<char>(imageByte(random));
    image = Segment(0xDB, 64, '\x02') + Segment(0xDA, 10, '\x01') + image;
    image += "\xFF\xD9";
    const std::string trailing(100 + i % 7 * 150, 'T');
    char name[32];
    std::snprintf(name, sizeof name, "picture%03zu.jpg", i);
    pictures.push_back({name, front + cut + image + trailing, front + image});
  }
  return pictures;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<std::string> PicturesIn(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  std::vector<std::string> files;
  for (const auto& entry : entries) {
    if (entry.kind == platform::EntryKind::File && platform::MatchesMask(entry.name, "*.jpg"))
      files.push_back(folder + entry.name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The engine's run over the pictures of the folder, into copies when a target is given.
int Reduce(const std::string& folder, const std::string& target, const std::string& scratch) {
  reduce::ReductionRunSettings settings;
  settings.operations = {true, true, true};
  settings.copyTargetDir = target;
  settings.scratchFilePath = scratch;
  const reduce::ReductionRunResult result = reduce::RunReduction(PicturesIn(folder), settings, {});
  for (const auto& error : result.errors) std::fprintf(stderr, "%s\n", error.c_str());
  return result.errors.empty() ? 0 : 1;
}

// Where a run works and what it is to leave.
struct Job {
  std::string folder;  // the originals
  std::string target;  // the copies; empty in place
  std::string scratch;
  bool InPlace() const { return target.empty(); }
  // The folder the run changes.
  const std::string& Changed() const { return InPlace() ? folder : target; }
};

pid_t StartReduction(const std::string& self, const Job& job) {
  const pid_t child = fork();
  if (child == 0) {
    if (job.InPlace()) {
      execl(self.c_str(), self.c_str(), "reduce", job.folder.c_str(), job.scratch.c_str(),
            static_cast<char*>(nullptr));
    } else {
      execl(self.c_str(), self.c_str(), "copy", job.folder.c_str(), job.target.c_str(),
            job.scratch.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  return child;
}

bool RunToTheEnd(const std::string& self, const Job& job) {
  int status = 0;
  const pid_t child = StartReduction(self, job);
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct FolderState {
  std::size_t done = 0;         // pictures with their new content
  std::size_t temporaries = 0;  // the program's own temporaries
  std::vector<std::string> faults;
};

// In place every picture must be there, old or new; a copy may be missing, but never old.
FolderState Inspect(const std::string& folder, const std::vector<Picture>& pictures, bool inPlace) {
  std::map<std::string, const Picture*> byName;
  for (const auto& picture : pictures) byName[picture.name] = &picture;
  FolderState state;
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  std::size_t found = 0;
  for (const auto& entry : entries) {
    const auto known = byName.find(entry.name);
    if (known == byName.end()) {
      if (entry.kind == platform::EntryKind::File && platform::IsTemporaryName(entry.name)) {
        ++state.temporaries;
      } else {
        state.faults.push_back("a stranger in the folder: " + entry.name);
      }
      continue;
    }
    ++found;
    const std::string content = ReadWhole(folder + entry.name);
    if (content == known->second->after) {
      ++state.done;
    } else if (!inPlace || content != known->second->before) {
      state.faults.push_back(
          entry.name + " holds " +
          (content == known->second->before ? "an unreduced copy" : "neither old nor new content") +
          " (" + std::to_string(content.size()) + " bytes)");
    }
  }
  if (inPlace && found != pictures.size())
    state.faults.push_back(std::to_string(pictures.size() - found) + " pictures are missing");
  return state;
}

bool Report(const FolderState& state, int kill) {
  for (const auto& fault : state.faults) std::fprintf(stderr, "kill %d: %s\n", kill, fault.c_str());
  return state.faults.empty();
}

// The originals of a copy-mode run stay as they were.
bool OriginalsUnchanged(const Job& job, const std::vector<Picture>& pictures, int kill) {
  for (const auto& picture : pictures) {
    if (ReadWhole(job.folder + picture.name) != picture.before) {
      std::fprintf(stderr, "kill %d: the original %s changed\n", kill, picture.name.c_str());
      return false;
    }
  }
  return true;
}

// The folder after a run to the end: every picture reduced, nothing else there.
bool Complete(const Job& job, const std::vector<Picture>& pictures, int kill) {
  const FolderState state = Inspect(job.Changed(), pictures, job.InPlace());
  const bool complete = state.done == pictures.size() && state.temporaries == 0;
  if (!complete)
    std::fprintf(stderr,
                 "kill %d: a run to the end left %zu of %zu pictures reduced, %zu temporaries\n",
                 kill, state.done, pictures.size(), state.temporaries);
  return Report(state, kill) && complete &&
         (job.InPlace() || OriginalsUnchanged(job, pictures, kill));
}

// Whether the run has put some picture's new content in place, looked at cheaply: a reduced
// picture is smaller, a copy has a name only once it is whole.
bool SomeDone(const Job& job, const std::vector<Picture>& pictures) {
  if (job.InPlace()) {
    return std::any_of(pictures.begin(), pictures.end(), [&](const Picture& picture) {
      std::error_code error;
      const auto size = std::filesystem::file_size(job.folder + picture.name, error);
      return !error && size != picture.before.size();
    });
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(job.target, error)) {
    if (!platform::IsTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

void WaitUntilSomeDone(const Job& job, const std::vector<Picture>& pictures,
                       std::chrono::steady_clock::duration longest) {
  const auto until = std::chrono::steady_clock::now() + longest;
  while (!SomeDone(job, pictures) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

int Check(const std::string& self, const std::string& work, bool copies, int kills,
          std::size_t count) {
  const Job job{work + "pictures/", copies ? work + "copies/" : "", work + "ZSpeicher.mrv"};
  const std::vector<Picture> pictures = MakePictures(count);
  const auto fill = [&] {
    for (const auto& folder : {job.folder, job.target}) {
      if (folder.empty()) continue;
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
    for (const auto& picture : pictures) WriteWhole(job.folder + picture.name, picture.before);
  };

  // An undisturbed run tells how long a run takes, so the kills can land anywhere in one.
  fill();
  const auto start = std::chrono::steady_clock::now();
  if (!RunToTheEnd(self, job)) return 1;
  const auto duration = std::chrono::steady_clock::now() - start;
  if (!Complete(job, pictures, 0)) {
    std::fprintf(stderr, "an undisturbed run did not reduce every picture\n");
    return 1;
  }

  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
  int midRun = 0, withTemporary = 0;
  bool sound = true;
  for (int kill = 1; kill <= kills; ++kill) {
    fill();
    const pid_t child = StartReduction(self, job);
    if (child <= 0) return 1;
    // On a busy machine a random moment can fall before the first commit every time: the later
    // kills then wait for the first pictures to be done, so that some land in the middle.
    if (midRun == 0 && kill > kills / 2) {
      WaitUntilSomeDone(job, pictures, 20 * duration);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const FolderState state = Inspect(job.Changed(), pictures, job.InPlace());
    sound =
        Report(state, kill) && (job.InPlace() || OriginalsUnchanged(job, pictures, kill)) && sound;
    if (state.done > 0 && state.done < pictures.size()) ++midRun;
    if (state.temporaries > 0) ++withTemporary;
    // The next run removes what the kill left and, making copies, makes the missing ones.
    if (state.temporaries > 0 || !job.InPlace()) {
      if (!RunToTheEnd(self, job)) return 1;
      sound = Complete(job, pictures, kill) && sound;
    }
  }
  std::printf("%d kills, %d in the middle of the pictures, %d left a temporary for the next run\n",
              kills, midRun, withTemporary);
  if (midRun == 0) {
    std::fprintf(stderr, "no kill landed in the middle of the run\n");
    return 1;
  }
  return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "reduce") {
    return Reduce(platform::WithSeparator(args[1]), "", args[2]);
  }
  if (args.size() == 4 && args[0] == "copy") {
    return Reduce(platform::WithSeparator(args[1]), platform::WithSeparator(args[2]), args[3]);
  }
  if ((args.size() == 3 || args.size() == 4) && (args[0] == "check" || args[0] == "check-copies")) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    return Check(self, platform::WithSeparator(args[1]), args[0] == "check-copies",
                 std::stoi(args[2]), args.size() == 4 ? std::stoul(args[3]) : 200);
  }
  std::fprintf(stderr,
               "usage: reduce_crash_check reduce FOLDER SCRATCH | copy FOLDER TARGET SCRATCH | "
               "check WORK KILLS [FILES] | check-copies WORK KILLS [FILES]\n");
  return 2;
}
