/*
 * Turns the argument list into an Options value or throws UsageError with the text of the refusal.
 * The language of refusals is found in a pass of its own; then Parser walks the arguments once,
 * looks each option up in one table and lets the table's function write into Options. Whether an
 * option fits the command is checked after the walk, because the command may stand behind its
 * options. Rules between options come last.
 */
#include "cli/Options.h"

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/Output.h"
#include "cli/Pictures.h"
#include "similar/Grouping.h"

namespace cli {
namespace {

constexpr std::int32_t kGermanOffset = 0;
// Must equal the default of Options::languageOffset, from which LanguageOfMessages starts.
constexpr std::int32_t kEnglishOffset = 10000;
constexpr std::int32_t kDutchOffset = 20000;

struct CommandName {
  std::string_view name;
  Command command;
};
// Command::None has no word here, so it keeps meaning that no command was given. The count must
// match the list: spare entries would have an empty name, which an empty argument would match.
constexpr std::array<CommandName, 6> kCommands{{{"check", Command::Check},
                                                {"undo", Command::Undo},
                                                {"strip", Command::Strip},
                                                {"dupes", Command::Dupes},
                                                {"empty-dirs", Command::EmptyDirs},
                                                {"similar", Command::Similar}}};

// An option and the commands that take it; an empty list means every command.
struct OptionKind {
  std::string_view longName;
  // '\0' for an option without a short form; FindShort passes over it.
  char shortName;
  bool takesValue;
  std::vector<Command> commands;
  // Runs during the walk, so a later use of the same option overwrites an earlier one, and a bad
  // value is refused at once.
  std::function<void(Options&, const std::string&)> apply;
  // Given as --name or --name=value; never takes the next argument.
  bool valueOptional = false;
};

// An unknown name gives nullopt instead of a refusal, so that LanguageOfMessages can pass over it
// and LanguageOffsetOf can refuse it.
std::optional<std::int32_t> KnownLanguage(const std::string& language) {
  if (language == "de") return kGermanOffset;
  if (language == "en") return kEnglishOffset;
  if (language == "nl") return kDutchOffset;
  return std::nullopt;
}

Optimize OptimizeLevelOf(const std::string& level, std::int32_t languageOffset) {
  if (level.empty() || level == "standard") return Optimize::Standard;
  if (level == "thorough") return Optimize::Thorough;
  throw UsageError(Message(1858, languageOffset, {level}));
}

// `languageOffset` is the language of the refusal.
std::int32_t LanguageOffsetOf(const std::string& language, std::int32_t languageOffset) {
  if (const auto offset = KnownLanguage(language)) return *offset;
  throw UsageError(Message(1621, languageOffset, {language}));
}

// `languageOffset` is the language of the refusal.
int SimilarDistanceOf(const std::string& value, std::int32_t languageOffset) {
  const std::string largest = std::to_string(similar::kLargestDistance);
  int distance = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), distance);
  // from_chars stops at the first character that is no digit, so 12x is caught by `end`; empty or
  // overflowing values set `error`. A minus sign is parsed, hence the test below zero, which keeps
  // -1 free for "not given".
  if (error != std::errc() || end != value.data() + value.size() || distance < 0 ||
      distance > similar::kLargestDistance)
    throw UsageError(Message(1806, languageOffset, {largest, value}));
  return distance;
}

const std::vector<OptionKind>& KnownOptions() {
  using C = Command;
  // Built at the first call and kept until the program ends; given_ holds pointers to its
  // elements.
  static const std::vector<OptionKind> known{
      {"help", 'h', false, {}, [](Options& o, const std::string&) { o.help = true; }},
      {"version", '\0', false, {}, [](Options& o, const std::string&) { o.version = true; }},
      {"json", '\0', false, {}, [](Options& o, const std::string&) { o.json = true; }},
      {"null", '0', false, {}, [](Options& o, const std::string&) { o.nulSeparated = true; }},
      {"no-progress", '\0', false, {}, [](Options& o, const std::string&) { o.noProgress = true; }},
      {"lang",
       '\0',
       true,
       {},
       [](Options& o, const std::string& v) {
         // languageOffset already holds the last known language of the line, so with --lang=xx
         // --lang=nl the refusal of xx is in Dutch.
         o.languageOffset = LanguageOffsetOf(v, o.languageOffset);
       }},
      {"recursive",
       'r',
       false,
       {C::Check, C::Strip, C::Dupes, C::Similar},
       [](Options& o, const std::string&) { o.recursive = true; }},
      {"copy-to",
       '\0',
       true,
       {C::Check, C::Strip},
       [](Options& o, const std::string& v) { o.copyTo = v; }},
      {"move-to", '\0', true, {C::Check}, [](Options& o, const std::string& v) { o.moveTo = v; }},
      {"log", '\0', true, {C::Check, C::Undo}, [](Options& o, const std::string& v) { o.log = v; }},
      {"app",
       '\0',
       false,
       {C::Strip},
       [](Options& o, const std::string&) { o.applicationSegments = true; }},
      {"comment",
       '\0',
       false,
       {C::Strip},
       [](Options& o, const std::string&) { o.comment = true; }},
      {"trailing",
       '\0',
       false,
       {C::Strip},
       [](Options& o, const std::string&) { o.trailingData = true; }},
      {"dry-run",
       '\0',
       false,
       {C::Strip, C::EmptyDirs},
       [](Options& o, const std::string&) { o.dryRun = true; }},
      {"trash-copies",
       '\0',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.trashCopies = true; }},
      {"preserve",
       'p',
       false,
       {C::Strip},
       [](Options& o, const std::string&) { o.preserveTimes = true; }},
      {"verbose", 'v', false, {C::Check}, [](Options& o, const std::string&) { o.verbose = true; }},
      // One letter, one meaning: a closing summary of what the command found.
      {"summary",
       'm',
       false,
       {C::Check, C::Dupes},
       [](Options& o, const std::string&) { o.summary = true; }},
      {"zero-size",
       'z',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.zeroSize = true; }},
      {"hard-links",
       'H',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.hardLinks = true; }},
      {"hidden", 'A', false, {C::Dupes}, [](Options& o, const std::string&) { o.hidden = true; }},
      {"size", 'S', false, {C::Dupes}, [](Options& o, const std::string&) { o.sizes = true; }},
      {"summarize",
       '\0',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.summary = true; }},
      {"one-line",
       '1',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.oneLine = true; }},
      {"decode", '\0', false, {C::Check}, [](Options& o, const std::string&) { o.decode = true; }},
      {"quiet",
       'q',
       false,
       {C::Dupes},
       [](Options& o, const std::string&) { o.noProgress = true; }},
      // similar
      {"level", '\0', true, {C::Similar}, [](Options& o, const std::string& v) { o.level = v; }},
      {"distance",
       '\0',
       true,
       {C::Similar},
       [](Options& o, const std::string& v) {
         o.distance = SimilarDistanceOf(v, o.languageOffset);
       }},
      {"trash-others",
       '\0',
       false,
       {C::Similar},
       [](Options& o, const std::string&) { o.trashOthers = true; }},
      {"optimize",
       '\0',
       false,
       {C::Strip},
       [](Options& o, const std::string& v) { o.optimize = OptimizeLevelOf(v, o.languageOffset); },
       true},
      {"no-cut", '\0', false, {C::Strip}, [](Options& o, const std::string&) { o.noCut = true; }},
  };
  return known;
}

struct GivenOption {
  const OptionKind* option;
  std::string shownName;  // as the user wrote it, for messages
};

// Made for one command line and one call of Parse. It keeps a reference to the arguments, which
// must outlive it.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {
    options_.languageOffset = LanguageOfMessages(arguments);
  }

  Options Parse() {
    // index_ is a member because NextValue moves it: for --log f check, ParseArgument at 0 takes f
    // at 1 and the loop goes on at 2.
    for (index_ = 0; index_ < arguments_.size(); ++index_) ParseArgument(arguments_[index_]);
    // Needs the final command: in -r check the option is read while the command is still None.
    for (const GivenOption& given : given_) CheckTaken(given);
    CheckCombination();
    return options_;
  }

 private:
  void ParseArgument(const std::string& argument) {
    if (pathsOnly_) {
      AddOperand(argument);
    } else if (argument == "--") {
      pathsOnly_ = true;
    } else if (argument.starts_with("--")) {
      ParseLong(argument);
    } else if (argument.size() > 1 && argument.front() == '-') {
      ParseShortGroup(argument);
    } else {
      AddOperand(argument);
    }
  }

  // The first operand must be the command, even behind --; later ones are paths, so check check
  // works on a path named check.
  void AddOperand(const std::string& argument) {
    if (options_.command != Command::None) {
      options_.paths.push_back(argument);
      return;
    }
    for (const CommandName& command : kCommands) {
      if (argument == command.name) {
        options_.command = command.command;
        return;
      }
    }
    throw Refusal(1610, {argument});
  }

  void ParseLong(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    // For --copy-to=a=b the first = is at 9, so the name is the 7 characters from 2 and the value
    // is a=b. Without = the count is npos and takes the rest.
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionKind* option = FindLong(name);
    if (option == nullptr) throw Refusal(1611, {"--" + name});
    const bool valueGiven = equals != std::string::npos;
    if (!option->takesValue && !option->valueOptional && valueGiven)
      throw Refusal(1612, {"--" + name});
    // An optional value is taken only behind =, so strip --optimize a.jpg keeps a.jpg as a path. A
    // required one may be the next argument, whatever it looks like: --log --json names a log
    // called --json.
    const std::string value = option->valueOptional
                                  ? (valueGiven ? argument.substr(equals + 1) : "")
                              : !option->takesValue ? std::string()
                              : valueGiven          ? argument.substr(equals + 1)
                                                    : NextValue("--" + name);
    Apply(*option, "--" + name, value);
  }

  // Each letter is an option of its own: -rm is -r and -m. A group has no place for a value, so an
  // option that needs one is refused here.
  void ParseShortGroup(const std::string& argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionKind* option = FindShort(argument[i]);
      if (option == nullptr || option->takesValue)
        throw Refusal(1611, {std::string("-") + argument[i]});
      Apply(*option, std::string("-") + argument[i], {});
    }
  }

  std::string NextValue(const std::string& shownName) {
    if (index_ + 1 >= arguments_.size()) throw Refusal(1613, {shownName});
    return arguments_[++index_];
  }

  void Apply(const OptionKind& option, const std::string& shownName, const std::string& value) {
    // Empty strings in Options mean not given, so --copy-to= would otherwise pass silently as no
    // --copy-to at all.
    if (option.takesValue && value.empty()) throw Refusal(1613, {shownName});
    option.apply(options_, value);
    given_.push_back({&option, shownName});
  }

  static const OptionKind* FindLong(const std::string& name) {
    for (const OptionKind& option : KnownOptions())
      if (option.longName == name) return &option;
    return nullptr;
  }

  static const OptionKind* FindShort(char name) {
    // Without the '\0' test a NUL character in a group would match the first option that has no
    // short name.
    for (const OptionKind& option : KnownOptions())
      if (option.shortName != '\0' && option.shortName == name) return &option;
    return nullptr;
  }

  void CheckTaken(const GivenOption& given) const {
    // A missing command is left to CheckCombination, which lets it pass for --help and --version.
    if (options_.command == Command::None || given.option->commands.empty()) return;
    for (const Command command : given.option->commands)
      if (command == options_.command) return;
    throw Refusal(1614, {given.shownName});
  }

  void CheckCombination() const {
    const Options& o = options_;
    // Comes first so that help needs neither a command nor paths, and similar --help gets past
    // CheckPictureOptions in a build without picture engines.
    if (o.help || o.version) return;
    if (o.command == Command::None) throw Refusal(1615);
    if (o.json && o.nulSeparated) throw Refusal(1616, {"--json", "-0"});
    if (o.oneLine && (o.json || o.nulSeparated)) throw Refusal(1616, {"-1", "--json / -0"});
    if (!o.copyTo.empty() && !o.moveTo.empty()) throw Refusal(1616, {"--copy-to", "--move-to"});
    if (o.command == Command::Check && !o.log.empty() && o.moveTo.empty())
      throw Refusal(1617, {"--log", "--move-to"});
    if (o.command == Command::Strip && o.dryRun && !o.copyTo.empty())
      throw Refusal(1616, {"--dry-run", "--copy-to"});
    if (o.noCut && (o.applicationSegments || o.comment || o.trailingData))
      throw Refusal(1616, {"--no-cut", "--app / --comment / --trailing"});
    if (o.noCut && o.optimize == Optimize::None) throw Refusal(1617, {"--no-cut", "--optimize"});
    if (o.command == Command::Undo && !o.paths.empty()) throw Refusal(1618);
    if (o.command == Command::EmptyDirs && o.paths.size() != 1) throw Refusal(1619);
    // A distance of 0 counts as given, unlike the default -1.
    if (!o.level.empty() && o.distance >= 0) throw Refusal(1616, {"--level", "--distance"});
    // Stands before the path count, so that a build without picture engines names that reason even
    // when the paths are missing too.
    CheckPictureOptions(o);
    if (o.command != Command::Undo && o.paths.empty()) throw Refusal(1620);
  }

  // Returns the error so that the caller throws it. The views in `values` may point into
  // temporaries of the throw expression, because Message has built its text before they end.
  UsageError Refusal(std::int32_t id, std::initializer_list<std::string_view> values = {}) const {
    return UsageError(Message(id, options_.languageOffset, values));
  }

  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  // Set by -- and never reset: whatever follows is an operand, even if it begins with a dash.
  bool pathsOnly_ = false;
  Options options_;
  std::vector<GivenOption> given_;
};

}  // namespace

// The last known language wins; unknown ones are skipped here because ParseOptions refuses them
// later. The scan ends at --, behind which --lang would be an operand.
std::int32_t LanguageOfMessages(const std::vector<std::string>& arguments) {
  std::int32_t languageOffset = Options().languageOffset;
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    std::optional<std::int32_t> chosen;
    if (arguments[i].starts_with("--lang=")) {
      chosen = KnownLanguage(arguments[i].substr(7));
    } else if (arguments[i] == "--lang" && i + 1 < arguments.size()) {
      chosen = KnownLanguage(arguments[i + 1]);
    }
    if (chosen) languageOffset = *chosen;
  }
  return languageOffset;
}

Options ParseOptions(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

}  // namespace cli
