// morvalen-cli similar: groups of similar pictures, written in the layout of dupes.
#include <signal.h>

#include "cli/Collect.h"
#include "cli/Commands.h"
#include "cli/StopFlag.h"
#include "cli/Trash.h"
#include "similar/HashCache.h"
#include "similar/SimilarSearch.h"

namespace cli {
namespace {

constexpr const char* kSimilarUsage =
    R"(Usage: morvalen-cli similar [OPTION]... PATH...

Finds pictures that show the same thing: resized, recompressed, rotated, cropped by a few per
cent, re-saved or captioned copies. Prints each group, the picture to keep (most pixels, then the
larger file, then the older one) first and a blank line after each group; every other picture of
a group is near the first, never only near another member. Hashes are kept in the program
folder, so that a second search of unchanged files reads no picture.

Options:
  -r, --recursive     take the files of subfolders too
      --level LEVEL   nearly (nearly identical), similar (the default) or loose (loosely
                      similar)
      --distance N    the most hash bits (0 to 24) in which a picture may differ from the
                      first of its group, with the checks of the level similar; in place of
                      --level
      --trash-others  move every picture but the first of each group into the trash, each
                      only while it and the first are as the search found them; each trashed
                      line is marked
      --json          write one JSON document: each member with its distance (hash bits from
                      the first), its size in pixels and its bytes
  -0, --null          end each name with NUL; a group ends with an extra NUL

Exit status: 0 no similar pictures, 1 groups found, 2 an error, 130 or 143 stopped by SIGINT or
SIGTERM.

Examples:
  morvalen-cli similar -r ~/Pictures
  morvalen-cli similar -r --level nearly --trash-others ~/Pictures
)";

struct LevelChoice {
  similar::Level level;
  std::string name;  // as --json tells it
};

// Starts from the level similar, so --distance without --level changes only the distance and keeps
// that level's other checks. With --distance 7 the result has distance 7, and --json names the
// level "distance".
LevelChoice ChosenLevel(const Options& o) {
  similar::LevelName name = similar::LevelName::Similar;
  if (!o.level.empty()) similar::LevelNamed(o.level, name);
  LevelChoice choice{similar::LevelOf(name), o.level.empty() ? "similar" : o.level};
  // A negative value means that no distance was given; 0 is a real choice and allows no differing
  // hash bit.
  if (o.distance >= 0) {
    choice.level.distance = o.distance;
    choice.name = "distance";
  }
  return choice;
}

// The hooks keep references to the context and to both counters, so these must outlive the search.
// The two count hooks only store numbers; processEvents shows whatever they stored last.
similar::SimilarSearchHooks SimilarProgress(const Context& context, int& files, int& done) {
  similar::SimilarSearchHooks hooks;
  hooks.setFileCount = [&files](int count) { files = count; };
  hooks.setDoneCount = [&done](int count) { done = count; };
  hooks.processEvents = [&context, &files, &done] {
    // Asked first, so that the line is put together only when it will be shown.
    if (context.progress.Due())
      context.progress.Show(Text(1808, context.options.languageOffset, "Pictures read") + ": " +
                            std::to_string(done) + " / " + std::to_string(files));
  };
  hooks.cancelRequested = [] { return StopSignal() != 0; };
  return hooks;
}

// Pairs every member after the first with the first of its group, along with the file data the
// search recorded for both, so that the trash step can tell whether either has changed since. A
// group A, B, C gives the pairs B with A and C with A; a group of one gives none.
std::vector<duplicates::CopyToTrash> OthersOf(const similar::SimilarResult& result) {
  std::vector<duplicates::CopyToTrash> copies;
  for (const similar::SimilarGroup& group : result.groups) {
    const std::size_t first = group.front().picture;
    for (std::size_t m = 1; m < group.size(); ++m) {
      const std::size_t other = group[m].picture;
      copies.push_back(
          {result.paths[other], result.paths[first], result.files[other], result.files[first]});
    }
  }
  return copies;
}

// One index, m.picture, serves paths, pictures and files alike. The path goes through JsonString
// because a file name may hold quotes or bytes that are not UTF-8.
std::string JsonMember(const similar::SimilarResult& result, const similar::SimilarMember& m) {
  const similar::PictureEntry& picture = result.pictures[m.picture];
  return "{\"path\":" + JsonString(result.paths[m.picture]) +
         ",\"distance\":" + std::to_string(m.distance) +
         ",\"width\":" + std::to_string(picture.width) +
         ",\"height\":" + std::to_string(picture.height) +
         ",\"bytes\":" + std::to_string(result.files[m.picture].size) + "}";
}

// A null `trashed` means --trash-others was not given, and the key is then left out. With the
// option the key is written even when nothing was moved, so a reader can tell the two cases apart.
void WriteJson(const Context& context, const similar::SimilarResult& result,
               const LevelChoice& level, const TrashOutcome* trashed) {
  std::string json = "{\"command\":\"similar\",\"level\":" + JsonString(level.name) +
                     ",\"distance\":" + std::to_string(level.level.distance) + ",\"groups\":[";
  for (std::size_t g = 0; g < result.groups.size(); ++g) {
    json += g > 0 ? ",[" : "[";
    for (std::size_t m = 0; m < result.groups[g].size(); ++m) {
      if (m > 0) json += ',';
      json += JsonMember(result, result.groups[g][m]);
    }
    json += "]";
  }
  json += "]";
  if (trashed != nullptr) json += ",\"trashed\":" + JsonStringArray(trashed->trashed);
  context.out << json << "}\n" << std::flush;
}

void WriteGroups(const Context& context, const similar::SimilarResult& result,
                 const TrashOutcome* trashed) {
  // Flushing by group means that a reader on a pipe gets a group whole, not its first name alone.
  RecordWriter writer(context.out, context.OutputFormat(), RecordWriter::Flush::EachGroup);
  // Only the line format carries the mark. With -0 each record has to stay a bare path, because a
  // program reading it takes the record as a file name.
  const bool mark = trashed != nullptr && context.OutputFormat() == Format::Lines;
  for (const similar::SimilarGroup& group : result.groups) {
    for (const similar::SimilarMember& member : group) {
      const std::string& path = result.paths[member.picture];
      const bool gone = mark && std::find(trashed->trashed.begin(), trashed->trashed.end(), path) !=
                                    trashed->trashed.end();
      writer.Record(gone ? Message(1742, context.options.languageOffset, {path}) : path);
    }
    writer.EndGroup();
  }
}

}  // namespace

const char* SimilarUsage() { return kSimilarUsage; }

int RunSimilar(const Context& context) {
  const Options& o = context.options;
  const LevelChoice level = ChosenLevel(o);
  std::vector<std::string> workList = CollectWorkList(context);
  int files = 0, done = 0;
  const similar::SimilarSearchHooks hooks = SimilarProgress(context, files, done);
  // Set up once the work list is collected. From here the first Ctrl-C is only noted, and the
  // search learns of it through cancelRequested.
  CatchStopSignals();
  similar::HashCache cache(context.programFolder + similar::kHashCacheFileName);
  // The work list is moved into the search, so from here on the paths are read from result.paths,
  // which the picture indexes refer to.
  const similar::SimilarResult result =
      similar::SearchSimilar(std::move(workList), level.level, cache, hooks);
  // The progress line shares standard error with the messages below and has to go before they are
  // written.
  context.progress.Clear();
  // Both conditions are needed: a signal that arrives too late to cancel the search leaves a
  // complete result, which is still written. After a real stop nothing is trashed or listed, and
  // SIGINT, number 2, gives the exit status 130.
  if (const int signal = StopSignal(); result.cancelled && signal != 0) {
    context.Error(Message(1681, o.languageOffset, {signal == SIGINT ? "SIGINT" : "SIGTERM"}));
    return kExitSignalBase + signal;
  }
  for (const std::string& path : result.notHashed)
    context.Error(Message(1807, o.languageOffset, {path}));
  TrashOutcome outcome;
  // Trashing comes before the output because both formats tell which files went. Without the
  // option the outcome stays empty, and so does its `kept`, which the exit status depends on.
  if (o.trashOthers) {
    outcome = TrashListedCopies(OthersOf(result), SystemTrash(), o.languageOffset);
    for (const std::string& kept : outcome.kept) context.Error(kept);
  }
  const TrashOutcome* trashed = o.trashOthers ? &outcome : nullptr;
  if (context.OutputFormat() == Format::Json) {
    WriteJson(context, result, level, trashed);
  } else {
    WriteGroups(context, result, trashed);
  }
  // A copy that had to stay outranks the groups found, so a script sees that the trashing was
  // incomplete.
  if (!outcome.kept.empty()) return kExitError;
  return result.groups.empty() ? kExitNothingFound : kExitFound;
}

}  // namespace cli
