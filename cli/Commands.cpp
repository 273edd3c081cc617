#include "cli/Commands.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "app/ProgramState.h"
#include "cli/Collect.h"
#include "cli/DuplicateSets.h"
#include "cli/Pictures.h"
#include "cli/StopFlag.h"
#include "cli/Trash.h"
#include "defects/DefectSearch.h"
#include "defects/EndOfImage.h"
#include "folders/EmptyFolders.h"
#include "platform/FileSystem.h"
#include "reduce/ReductionRun.h"

namespace cli {
namespace {

std::string Count(std::int64_t value) { return std::to_string(value); }

std::string Counter(const Context& context, std::int32_t id, const std::string& english,
                    std::int64_t value) {
  std::string label = Text(id, context.options.languageOffset, english);
  while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
  return label + ": " + Count(value);
}

// The program's settings as the window reads them, for the move log's name.
app::ProgramState ProgramStateOf(const Context& context) {
  app::ProgramState state;
  state.ProgramDir = context.programFolder;
  app::ReadSettings(state);
  return state;
}

// The window offers its undo only while LetzteAktion says the move log lists the last moves.
void RecordLastAction(const Context& context, app::ProgramState& state, std::uint8_t action) {
  state.LastAction = action;
  try {
    app::SaveLastAction(state);
  } catch (const platform::FileError& error) {
    context.Error(error.what());
  }
}

// ---- check -------------------------------------------------------------------------------

struct CheckResult {
  std::int32_t tested = 0;
  std::vector<std::string> defective;
  // Of each file tested, in the order of the work list: whether it is defective. (A target
  // folder names the defective files by their absolute paths, which may differ from the list's.)
  std::vector<bool> testedDefective;
  std::vector<defects::Placement> placed;
  std::int32_t notPlaced = 0;
  std::string failure;  // the error that ended the run early
  // With --decode: the verdict on each file tested, in the order of the work list.
  std::vector<DecodedFile> verdicts;
};

// With --decode the check runs ahead on every core; without, each file waits for its own test.
class FileTest {
 public:
  FileTest(const Options& options, const std::vector<std::string>& workList) {
    if (options.decode) decoding_ = StartDecoding(workList);
  }
  bool Thorough() const { return decoding_ != nullptr; }
  bool Defective(std::size_t index, const std::string& path) {
    if (!decoding_) return defects::TestEndOfImage(path);
    return decoding_->Verdict(index).state == DecodedState::Damaged;
  }
  // Only once Defective has answered for the index.
  DecodedFile Verdict(std::size_t index) { return decoding_->Verdict(index); }

 private:
  std::unique_ptr<PictureDecoding> decoding_;
};

const char* StateName(const DecodedFile& verdict) {
  switch (verdict.state) {
    case DecodedState::Sound:
      return "ok";
    case DecodedState::Damaged:
      return "damaged";
    case DecodedState::NotJpeg:
      break;
  }
  return "not-jpeg";
}

std::string ReasonText(const Context& context, const DecodedFile& verdict) {
  return Message(verdict.reasonTextId, context.options.languageOffset);
}

void ShowCheckProgress(const Context& context, std::int32_t tested, std::size_t fileCount,
                       std::int32_t defective) {
  if (context.progress.Due())
    context.progress.Show(Counter(context, 12, "Files tested", tested) + " / " +
                          Count(static_cast<std::int64_t>(fileCount)) + "  " +
                          Counter(context, 9, "Defective files", defective));
}

// Writes a tested file's record as soon as it is known, so that a reader of a pipe gets each at
// once: with -v every file and its state under the name it was listed by, else each defective
// one under the name it was tested by. Nothing without a writer (JSON comes whole at the end).
// A damaged file's reason follows a tab, except in records ended by NUL, which hold names only.
void RecordTested(const Context& context, RecordWriter* records, const std::string& listed,
                  const std::string& tested, bool defective, const DecodedFile* verdict) {
  if (records == nullptr || (!defective && !context.options.verbose)) return;
  context.progress.Clear();
  std::string reason;
  if (verdict != nullptr && defective && context.OutputFormat() == Format::Lines)
    reason = "\t" + ReasonText(context, *verdict);
  if (context.options.verbose) {
    const std::string state =
        verdict != nullptr ? StateName(*verdict) : (defective ? "defective" : "ok");
    records->Record(state + "\t" + listed + reason);
  } else {
    records->Record(tested + reason);
  }
}

// Keeps the verdict of a file just tested and writes its record.
void Tested(const Context& context, RecordWriter* records, FileTest& test, std::size_t index,
            const std::string& listed, const std::string& tested, bool defective,
            CheckResult& result) {
  const DecodedFile* verdict = nullptr;
  if (test.Thorough()) verdict = &result.verdicts.emplace_back(test.Verdict(index));
  RecordTested(context, records, listed, tested, defective, verdict);
}

void TestOnly(const Context& context, const std::vector<std::string>& workList, FileTest& test,
              RecordWriter* records, CheckResult& result) {
  for (std::size_t i = 0; i < workList.size(); ++i) {
    if (StopSignal() != 0) break;
    const std::string& path = workList[i];
    const bool defective = test.Defective(i, path);
    if (defective) result.defective.push_back(path);
    Tested(context, records, test, i, path, path, defective, result);
    result.testedDefective.push_back(defective);
    ++result.tested;
    ShowCheckProgress(context, result.tested, workList.size(),
                      static_cast<std::int32_t>(result.defective.size()));
  }
}

// The engine's run with the move log and undo entry it shares with the window, unless a log of
// its own is named.
// A copy run leaves the log, and so the undo of the last move run, as they are.
void TestAndPlace(const Context& context, const std::vector<std::string>& workList,
                  const std::string& targetDir, defects::DefectMode mode, FileTest& test,
                  RecordWriter* records, CheckResult& result) {
  const Options& o = context.options;
  const bool sharedLog = o.log.empty();
  app::ProgramState state = ProgramStateOf(context);
  std::string logPath;
  if (mode == defects::DefectMode::Move) logPath = sharedLog ? state.MoveLogPath() : o.log;
  defects::DefectRunHooks hooks;
  hooks.processEvents = [] {};
  hooks.cancelRequested = [] { return StopSignal() != 0; };
  std::int32_t defectiveBefore = 0;
  hooks.progress = [&](std::int32_t tested, std::int32_t defective) {
    result.testedDefective.push_back(defective > defectiveBefore);
    defectiveBefore = defective;
    ShowCheckProgress(context, tested, workList.size(), defective);
  };
  hooks.fileTested = [&](std::size_t index, const std::string& path, bool defective) {
    Tested(context, records, test, index, workList[index], path, defective, result);
  };
  if (test.Thorough())
    hooks.testFile = [&test](std::size_t index, const std::string& path) {
      return test.Defective(index, path);
    };
  if (sharedLog) hooks.beforeFirstMove = [&] { RecordLastAction(context, state, 1); };
  const defects::DefectRunResult run =
      defects::RunDefectSearch(workList, targetDir, mode, logPath, hooks);
  result.tested = run.tested;
  for (const defects::Placement& placement : run.placements) {
    result.defective.push_back(placement.from);
    if (placement.placed) {
      result.placed.push_back(placement);
    } else {
      context.Error(Message(1630, context.options.languageOffset, {placement.from, placement.to}));
      ++result.notPlaced;
    }
  }
  // A move run that moved nothing has emptied the log all the same; like the window's, it offers
  // the undo of its moves, none.
  if (run.logReplaced && mode == defects::DefectMode::Move && sharedLog && state.LastAction != 1)
    RecordLastAction(context, state, 1);
  const std::int32_t offset = o.languageOffset;
  if (!run.started) {
    result.failure =
        Text(1670, offset, "The move log cannot be created; no file is tested or moved.") + " " +
        run.logError;
  } else if (!run.logError.empty()) {
    result.failure = Text(1671, offset,
                          "The move log cannot be written any further; the search was stopped. "
                          "Every file moved until then is in the log.") +
                     " " + run.logError;
  } else {
    result.failure = run.readError;
  }
}

// With -v each tested file and its state, in the order of the work list; the files after the
// ones tested were never reached and are left out.
std::vector<std::pair<std::string, const char*>> TestedStates(
    const std::vector<std::string>& workList, const CheckResult& result) {
  std::vector<std::pair<std::string, const char*>> states;
  for (std::size_t i = 0; i < result.testedDefective.size() && i < workList.size(); ++i) {
    const char* state = result.testedDefective[i] ? "defective" : "ok";
    if (i < result.verdicts.size()) state = StateName(result.verdicts[i]);
    states.emplace_back(workList[i], state);
  }
  return states;
}

// With --decode, the JSON members that tell each damaged file with its reason (the library's own
// words beside it) and the files that are no JPEG.
std::string DecodedFiles(const Context& context, const std::vector<std::string>& workList,
                         const CheckResult& result) {
  if (!context.options.decode) return {};
  std::string damaged;
  std::vector<std::string> notJpeg;
  for (std::size_t i = 0; i < result.verdicts.size() && i < workList.size(); ++i) {
    const DecodedFile& verdict = result.verdicts[i];
    if (verdict.state == DecodedState::NotJpeg) notJpeg.push_back(workList[i]);
    if (verdict.state != DecodedState::Damaged) continue;
    damaged += std::string(damaged.empty() ? "" : ",") + "{\"path\":" + JsonString(workList[i]) +
               ",\"state\":\"damaged\",\"reason\":" + JsonString(ReasonText(context, verdict)) +
               ",\"message\":" + JsonString(verdict.libraryText) + "}";
  }
  return ",\"damaged\":[" + damaged + "],\"not_jpeg\":" + JsonStringArray(notJpeg);
}

std::string SummaryText(const Context& context, const CheckResult& result) {
  if (context.options.decode) {
    const auto notJpeg =
        std::count_if(result.verdicts.begin(), result.verdicts.end(),
                      [](const DecodedFile& v) { return v.state == DecodedState::NotJpeg; });
    return Message(1769, context.options.languageOffset,
                   {Count(result.tested), Count(static_cast<std::int64_t>(result.defective.size())),
                    Count(notJpeg)});
  }
  return Message(1722, context.options.languageOffset,
                 {Count(result.tested), Count(static_cast<std::int64_t>(result.defective.size()))});
}

// The end of the output: the summary line after the records written as the run went, or the
// whole JSON object.
void WriteCheckResult(const Context& context, const std::vector<std::string>& workList,
                      RecordWriter* records, const CheckResult& result) {
  context.progress.Clear();
  if (records != nullptr) {
    if (context.options.summary) records->Record(SummaryText(context, result));
    return;
  }
  std::string placed = "[";
  for (std::size_t i = 0; i < result.placed.size(); ++i) {
    if (i > 0) placed += ",";
    placed += "{\"from\":" + JsonString(result.placed[i].from) +
              ",\"to\":" + JsonString(result.placed[i].to) + "}";
  }
  std::string files;
  if (context.options.verbose) {
    files = ",\"files\":[";
    for (const auto& [path, state] : TestedStates(workList, result))
      files += std::string(files.back() == '[' ? "" : ",") + "{\"path\":" + JsonString(path) +
               ",\"state\":\"" + state + "\"}";
    files += "]";
  }
  context.out << "{\"command\":\"check\",\"tested\":" << result.tested
              << ",\"defective\":" << JsonStringArray(result.defective) << ",\"placed\":" << placed
              << "]" << files << DecodedFiles(context, workList, result) << "}\n";
}

// The closing line of a dry run, in place of the one that tells a job is done.
std::string DryRunText(const Context& context) {
  return Text(1721, context.options.languageOffset, "Dry run: nothing was changed.");
}

// The line that tells how far a run came that a signal stopped.
std::string StoppedText(const Context& context, int signal, std::int32_t tested,
                        std::size_t fileCount, bool moved) {
  const std::int32_t language = context.options.languageOffset;
  std::string text = Message(1679, language,
                             {signal == SIGINT ? "SIGINT" : "SIGTERM", Count(tested),
                              Count(static_cast<std::int64_t>(fileCount))});
  if (moved) text += Message(1680, language);
  return text;
}

// ---- undo --------------------------------------------------------------------------------

std::int32_t SkipReasonTextId(defects::UndoSkip reason) {
  switch (reason) {
    case defects::UndoSkip::ForeignPair:
      return 1674;
    case defects::UndoSkip::AlreadyBack:
      return 1675;
    case defects::UndoSkip::NoFile:
      return 1676;
    case defects::UndoSkip::OldPathTaken:
      return 1677;
    case defects::UndoSkip::MoveFailed:
      break;
  }
  return 1678;
}

const char* SkipReasonKey(defects::UndoSkip reason) {
  switch (reason) {
    case defects::UndoSkip::ForeignPair:
      return "foreign";
    case defects::UndoSkip::AlreadyBack:
      return "already_back";
    case defects::UndoSkip::NoFile:
      return "no_file";
    case defects::UndoSkip::OldPathTaken:
      return "old_path_taken";
    case defects::UndoSkip::MoveFailed:
      return "move_failed";
  }
  return "";
}

void WriteUndoResult(const Context& context, const std::string& logPath,
                     const defects::UndoResult& undo) {
  if (context.OutputFormat() != Format::Json) return;
  std::string skipped = "[";
  for (std::size_t i = 0; i < undo.skipped.size(); ++i) {
    const defects::SkippedPair& pair = undo.skipped[i];
    if (i > 0) skipped += ",";
    skipped += "{\"old\":" + JsonString(pair.oldPath) + ",\"new\":" + JsonString(pair.newPath) +
               ",\"reason\":\"" + SkipReasonKey(pair.reason) + "\"}";
  }
  context.out << "{\"command\":\"undo\",\"log\":" << JsonString(logPath)
              << ",\"moved_back\":" << undo.movedBack << ",\"skipped\":" << skipped << "]}\n";
}

// ---- strip -------------------------------------------------------------------------------

struct StrippedFile {
  std::size_t index;  // in the work list
  std::string path;
  std::int64_t saved;
  std::string notOptimised;  // why the re-encode left it as the cuts did
};

struct StripResult {
  std::vector<StrippedFile> files;  // in the order of the work list
  std::int64_t total = 0;
  std::int32_t done = 0;  // files whose turn ended
};

reduce::ReductionOperations ChosenOperations(const Options& options) {
  reduce::ReductionOperations operations{options.applicationSegments, options.comment,
                                         options.trailingData};
  if (options.noCut) return operations;
  if (!operations.applicationSegments && !operations.comment && !operations.trailingData)
    operations = {true, true, true};
  return operations;
}

// What the report of a file adds to the result: a file changed (its copy in copy mode, the
// original in a dry run) or the reason none was. False when the file was not done, or not done
// as asked (its times not kept).
std::string StrippedLine(const StrippedFile& file) { return Count(file.saved) + "\t" + file.path; }

// Writes the lines of the files in the order of the work list, each as soon as it and every file
// before it are known: a staged file is known at its batch's commit, one left unchanged at once.
class OrderedLines {
 public:
  explicit OrderedLines(std::function<void(const std::string&)> write) : write_(std::move(write)) {}

  // The file at `index` is done, with its line or without one.
  void Done(std::size_t index, std::optional<std::string> line) {
    waiting_.emplace(index, std::move(line));
    for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
         first = waiting_.erase(first), ++next_) {
      if (first->second) write_(*first->second);
    }
  }
  // What still waits behind a file that got no report (the error that ended the run was its).
  void Finish() {
    for (const auto& [index, line] : waiting_)
      if (line) write_(*line);
    waiting_.clear();
  }

 private:
  std::function<void(const std::string&)> write_;
  std::map<std::size_t, std::optional<std::string>> waiting_;
  std::size_t next_ = 0;
};

bool TakeReport(const Context& context, const reduce::FileReport& report, StripResult& result) {
  switch (report.outcome) {
    case reduce::FileOutcome::Reduced:
      result.files.push_back({report.index, report.target, report.saved, report.notOptimised});
      // A file the re-encode had to leave is done all the same: told, but no error.
      if (!report.notOptimised.empty()) context.Error(report.target + ": " + report.notOptimised);
      if (report.error.empty()) return true;
      context.Error(report.error);
      return false;
    case reduce::FileOutcome::NoCopy:
      context.Error(
          Message(1631, context.options.languageOffset, {report.path, context.options.copyTo}));
      return false;
    case reduce::FileOutcome::Changed:
    case reduce::FileOutcome::Failed:
      context.Error(report.error);
      return false;
    case reduce::FileOutcome::Unwritten:
      return false;
  }
  return false;
}

// The engine's run over the work list, flushed in groups as the window's is. Reports come as the
// files' batches are committed, so they are put back in the order of the work list. False when a
// file was not done; the errors that ended the run are the result's.
bool ReduceAll(const Context& context, const std::vector<std::string>& workList,
               RecordWriter* records, StripResult& result, std::vector<std::string>& errors) {
  const Options& o = context.options;
  reduce::ReductionRunSettings settings;
  settings.operations = ChosenOperations(o);
  if (!o.copyTo.empty()) settings.copyTargetDir = platform::WithSeparator(o.copyTo);
  settings.scratchFilePath = context.programFolder + app::kScratchFileName;
  settings.rehearsal = o.dryRun;
  // A file that cannot be read or replaced spoils only its own turn, and a dry run meets it as
  // the real run would.
  settings.continueAfterFileError = true;
  settings.keepTimes = o.preserveTimes;
  if (o.optimize != Optimize::None) {
    settings.recode = LosslessRecode();
    settings.recodeSettings.level = o.optimize == Optimize::Thorough
                                        ? reduce::RecodeLevel::Thorough
                                        : reduce::RecodeLevel::Standard;
  }
  bool complete = true;
  reduce::ReductionRunHooks hooks;
  hooks.progress = [&context](std::int64_t bytesSaved, std::int32_t done) {
    if (context.progress.Due())
      context.progress.Show(Counter(context, 17, "Files tested", done) + "  " +
                            Counter(context, 14, "Savings [Byte]", bytesSaved));
  };
  OrderedLines lines([&context, records](const std::string& line) {
    context.progress.Clear();
    records->Record(line);
  });
  hooks.report = [&](const reduce::FileReport& report) {
    const std::size_t listed = result.files.size();
    complete = TakeReport(context, report, result) && complete;
    if (records == nullptr) return;
    lines.Done(report.index, result.files.size() > listed
                                 ? std::optional(StrippedLine(result.files.back()))
                                 : std::nullopt);
  };
  hooks.stopRequested = [] { return StopSignal() != 0; };
  const reduce::ReductionRunResult run = reduce::RunReduction(workList, settings, hooks);
  if (records != nullptr) lines.Finish();
  std::sort(result.files.begin(), result.files.end(),
            [](const StrippedFile& a, const StrippedFile& b) { return a.index < b.index; });
  result.total = run.BytesSaved;
  result.done = run.done;
  errors = run.errors;
  return complete;
}

// The end of the output: the total after the lines written as the run went, or the whole JSON
// object.
void WriteStripResult(const Context& context, RecordWriter* records, const StripResult& result) {
  context.progress.Clear();
  if (records != nullptr) {
    records->Record(Count(result.total) + "\ttotal");
    return;
  }
  std::string files = "[";
  for (std::size_t i = 0; i < result.files.size(); ++i) {
    if (i > 0) files += ",";
    files += "{\"path\":" + JsonString(result.files[i].path) +
             ",\"saved\":" + Count(result.files[i].saved);
    if (!result.files[i].notOptimised.empty())
      files += ",\"not_optimised\":" + JsonString(result.files[i].notOptimised);
    files += "}";
  }
  context.out << "{\"command\":\"strip\",\"dry_run\":"
              << (context.options.dryRun ? "true" : "false") << ",\"files\":" << files
              << "],\"total\":" << result.total << "}\n";
}

// ---- dupes -------------------------------------------------------------------------------

// The copies of all sets: how many and the bytes they take beside their bases.
struct DupesSummary {
  std::int64_t copies = 0;
  std::int64_t bytes = 0;
};

DupesSummary SummaryOf(const std::vector<DuplicateSet>& sets) {
  DupesSummary summary;
  for (const DuplicateSet& set : sets) {
    const auto copies = static_cast<std::int64_t>(set.size()) - 1;
    summary.copies += copies;
    summary.bytes += copies * std::max<std::int64_t>(SizeOfSet(set), 0);
  }
  return summary;
}

using Names = std::unordered_set<std::string>;

// In plain lines each file that went to the trash says so, as the JSON's "trashed" list does.
std::string ShownMember(const Context& context, const std::string& path, const Names& trashed) {
  if (!trashed.contains(path)) return path;
  return Message(1742, context.options.languageOffset, {path});
}

void WriteDupesSet(const Context& context, RecordWriter& writer, const DuplicateSet& set,
                   const Names& trashed) {
  const Options& o = context.options;
  if (o.sizes) writer.Record(Message(1740, o.languageOffset, {Count(SizeOfSet(set))}));
  if (!o.oneLine) {
    for (const std::string& path : set) writer.Record(ShownMember(context, path, trashed));
    writer.EndGroup();
    return;
  }
  std::string line;
  for (const std::string& path : set) {
    if (!line.empty()) line += ' ';
    line += ShownMember(context, path, trashed);
  }
  writer.Record(line);
}

void WriteDupesJson(const Context& context, const std::vector<DuplicateSet>& sets,
                    const TrashOutcome* trashed) {
  std::string json = "{\"command\":\"dupes\",\"sets\":[";
  std::string sizes;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i > 0) {
      json += ",";
      sizes += ",";
    }
    json += JsonStringArray(sets[i]);
    sizes += Count(SizeOfSet(sets[i]));
  }
  json += "]";
  if (context.options.sizes) json += ",\"sizes\":[" + sizes + "]";
  if (context.options.summary) {
    const DupesSummary summary = SummaryOf(sets);
    json += ",\"summary\":{\"sets\":" + Count(static_cast<std::int64_t>(sets.size())) +
            ",\"copies\":" + Count(summary.copies) + ",\"bytes\":" + Count(summary.bytes) + "}";
  }
  if (trashed != nullptr) json += ",\"trashed\":" + JsonStringArray(trashed->trashed);
  context.out << json << "}\n" << std::flush;
}

void WriteDupesResult(const Context& context, const std::vector<DuplicateSet>& sets,
                      const TrashOutcome* trashed) {
  if (context.OutputFormat() == Format::Json) return WriteDupesJson(context, sets, trashed);
  // A set is one answer: it goes out whole, one write for all its names. With -1 (a set on one
  // line) each record is a set.
  RecordWriter writer(
      context.out, context.OutputFormat(),
      context.options.oneLine ? RecordWriter::Flush::EachRecord : RecordWriter::Flush::EachGroup);
  if (!context.options.summary) {
    // NUL-separated names stay bare for xargs -0.
    Names marked;
    if (trashed != nullptr && context.OutputFormat() == Format::Lines)
      marked.insert(trashed->trashed.begin(), trashed->trashed.end());
    for (const DuplicateSet& set : sets) WriteDupesSet(context, writer, set, marked);
    return;
  }
  const DupesSummary summary = SummaryOf(sets);
  writer.Record(Message(1741, context.options.languageOffset,
                        {Count(summary.copies), Count(static_cast<std::int64_t>(sets.size())),
                         Count(summary.bytes)}));
}

duplicates::DuplicateSearchHooks DupesProgress(const Context& context, int& files, int& candidates,
                                               int& found) {
  duplicates::DuplicateSearchHooks hooks;
  auto show = [&context, &files, &candidates, &found] {
    if (context.progress.Due())
      context.progress.Show(Counter(context, 19, "Files to test", files) + "  " +
                            Counter(context, 20, "Possible duplicates", candidates) + "  " +
                            Counter(context, 21, "Found duplicates", found));
  };
  hooks.processEvents = show;
  hooks.setFileCount = [&files](int count) { files = count; };
  hooks.setCandidateCount = [&candidates](int count) { candidates = count; };
  hooks.countFound = [&found] { ++found; };
  hooks.foldersNotRead = [&context](const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) context.FolderNotRead(folder);
  };
  hooks.cancelRequested = [] { return StopSignal() != 0; };
  return hooks;
}

}  // namespace

Format Context::OutputFormat() const {
  if (options.json) return Format::Json;
  return options.nulSeparated ? Format::NulSeparated : Format::Lines;
}

void Context::Error(const std::string& message) const {
  progress.Clear();
  err << "morvalen-cli: " << message << '\n' << std::flush;
}

void Context::FolderNotRead(const std::string& folder) const {
  Error(FolderNotReadText(folder, options.languageOffset));
  foldersNotRead = true;
}

int RunCheck(const Context& context) {
  const Options& o = context.options;
  const std::vector<std::string> workList = CollectWorkList(context);
  const bool move = !o.moveTo.empty();
  const std::string target = move ? o.moveTo : o.copyTo;
  if (!target.empty()) RequireFolder(target, o.languageOffset);
  CatchStopSignals();
  std::optional<RecordWriter> records;
  if (context.OutputFormat() != Format::Json) records.emplace(context.out, context.OutputFormat());
  RecordWriter* const streamed = records ? &*records : nullptr;
  CheckResult result;
  try {
    FileTest test(o, workList);
    if (target.empty()) {
      TestOnly(context, workList, test, streamed, result);
    } else {
      TestAndPlace(context, workList, platform::WithSeparator(target),
                   move ? defects::DefectMode::Move : defects::DefectMode::Copy, test, streamed,
                   result);
    }
  } catch (const platform::FileError& error) {
    result.failure = error.what();
  }
  WriteCheckResult(context, workList, streamed, result);
  if (!result.failure.empty()) context.Error(result.failure);
  if (const int signal = StopSignal(); signal != 0) {
    context.Error(StoppedText(context, signal, result.tested, workList.size(), move));
    return kExitSignalBase + signal;
  }
  if (!result.failure.empty() || result.notPlaced > 0) return kExitError;
  context.progress.Finish(Text(9012, o.languageOffset, "Search for damaged files ready."));
  return result.defective.empty() ? kExitNothingFound : kExitFound;
}

int RunUndo(const Context& context) {
  app::ProgramState state = ProgramStateOf(context);
  const std::string logPath =
      context.options.log.empty() ? state.MoveLogPath() : context.options.log;
  const defects::UndoResult undo = defects::UndoMoves(logPath);
  bool complete = true;
  for (const defects::SkippedPair& pair : undo.skipped) {
    context.Error(
        Message(1673, context.options.languageOffset,
                {pair.newPath, pair.oldPath,
                 ui::LoadText(SkipReasonTextId(pair.reason), context.options.languageOffset)}));
    if (pair.reason != defects::UndoSkip::AlreadyBack) complete = false;
  }
  if (context.options.log.empty()) RecordLastAction(context, state, 0);
  WriteUndoResult(context, logPath, undo);
  return complete ? kExitNothingFound : kExitError;
}

int RunStrip(const Context& context) {
  const Options& o = context.options;
  const std::vector<std::string> workList = CollectWorkList(context);
  if (!o.copyTo.empty()) RequireFolder(o.copyTo, o.languageOffset);
  CatchStopSignals();
  std::optional<RecordWriter> records;
  if (context.OutputFormat() != Format::Json) records.emplace(context.out, context.OutputFormat());
  RecordWriter* const streamed = records ? &*records : nullptr;
  StripResult result;
  std::vector<std::string> errors;
  const bool complete = ReduceAll(context, workList, streamed, result, errors);
  WriteStripResult(context, streamed, result);
  for (const std::string& error : errors) context.Error(error);
  if (const int signal = StopSignal(); signal != 0) {
    context.Error(StoppedText(context, signal, result.done, workList.size(), false));
    return kExitSignalBase + signal;
  }
  if (!errors.empty() || !complete) return kExitError;
  context.progress.Finish(
      o.dryRun ? DryRunText(context)
               : Text(9011, o.languageOffset, "The reduction of the jpeg-files is ready."));
  return kExitNothingFound;
}

int RunDupes(const Context& context) {
  const Options& o = context.options;
  int files = 0, candidates = 0, found = 0;
  const duplicates::DuplicateSearchHooks hooks = DupesProgress(context, files, candidates, found);
  std::vector<DuplicateSet> sets;
  std::string failure;
  // One tree is searched by the engine itself, exactly as the window searches it.
  // Hidden folders are no part of the window's walk: with -A the command line collects them.
  const bool oneTree =
      o.recursive && !o.hidden && o.paths.size() == 1 && platform::IsFolder(o.paths.front());
  const std::vector<std::string> workList =
      oneTree ? std::vector<std::string>{} : CollectWorkList(context);
  CatchStopSignals();
  try {
    if (oneTree) {
      FindDuplicateSetsInTree(o.paths.front(), hooks, o.languageOffset, sets);
    } else {
      FindDuplicateSets(workList, hooks, o.languageOffset, sets);
    }
  } catch (const platform::FileError& error) {
    failure = error.what();
  }
  context.progress.Clear();
  ApplySetRules(sets, {.zeroSize = o.zeroSize, .hardLinks = o.hardLinks, .hidden = o.hidden});
  const int signal = StopSignal();
  TrashOutcome outcome;
  // A search that was stopped has not compared every file: nothing of it goes into the trash.
  if (o.trashCopies && failure.empty() && signal == 0) {
    outcome = TrashCopies(sets, SystemTrash(), o.languageOffset);
    for (const std::string& kept : outcome.kept) context.Error(kept);
  }
  WriteDupesResult(context, sets, o.trashCopies ? &outcome : nullptr);
  if (!failure.empty()) context.Error(failure);
  if (signal != 0) {
    context.Error(Message(1681, o.languageOffset, {signal == SIGINT ? "SIGINT" : "SIGTERM"}));
    return kExitSignalBase + signal;
  }
  if (!failure.empty()) return kExitError;
  if (!outcome.kept.empty()) return kExitError;
  return sets.empty() ? kExitNothingFound : kExitFound;
}

int RunEmptyDirs(const Context& context) {
  const Options& o = context.options;
  RequireFolder(o.paths.front(), o.languageOffset);
  std::vector<std::string> removed;
  folders::EmptyFolderRemoval how;
  how.dryRun = o.dryRun;
  how.removed = [&removed](const std::string& folder) { removed.push_back(folder); };
  how.notRead = [&context](const std::string& folder) { context.FolderNotRead(folder); };
  folders::RemoveEmptyFolders(o.paths.front(), how);
  if (context.OutputFormat() == Format::Json) {
    context.out << "{\"command\":\"empty-dirs\",\"dry_run\":" << (o.dryRun ? "true" : "false")
                << ",\"removed\":" << JsonStringArray(removed) << "}\n";
  } else {
    RecordWriter writer(context.out, context.OutputFormat());
    for (const std::string& folder : removed) writer.Record(folder);
  }
  context.progress.Finish(o.dryRun
                              ? DryRunText(context)
                              : Text(9022, o.languageOffset, "Erasing of empty folders ready."));
  return kExitNothingFound;
}

}  // namespace cli
