#include "cli/Options.h"

#include <array>
#include <functional>
#include <string_view>

namespace cli {
namespace {

constexpr std::int32_t kGermanOffset = 0;
constexpr std::int32_t kEnglishOffset = 10000;
constexpr std::int32_t kDutchOffset = 20000;

struct CommandName {
  std::string_view name;
  Command command;
};
constexpr std::array<CommandName, 5> kCommands{{{"check", Command::Check},
                                                {"undo", Command::Undo},
                                                {"strip", Command::Strip},
                                                {"dupes", Command::Dupes},
                                                {"empty-dirs", Command::EmptyDirs}}};

// An option and the commands that take it; an empty list means every command.
struct OptionKind {
  std::string_view longName;
  char shortName;
  bool takesValue;
  std::vector<Command> commands;
  std::function<void(Options&, const std::string&)> apply;
};

std::int32_t LanguageOffsetOf(const std::string& language) {
  if (language == "de") return kGermanOffset;
  if (language == "en") return kEnglishOffset;
  if (language == "nl") return kDutchOffset;
  throw UsageError("--lang takes de, en or nl, not '" + language + "'");
}

const std::vector<OptionKind>& KnownOptions() {
  using C = Command;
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
       [](Options& o, const std::string& v) { o.languageOffset = LanguageOffsetOf(v); }},
      {"recursive",
       'r',
       false,
       {C::Check, C::Strip, C::Dupes},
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
  };
  return known;
}

struct GivenOption {
  const OptionKind* option;
  std::string shownName;  // as the user wrote it, for messages
};

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  Options Parse() {
    for (index_ = 0; index_ < arguments_.size(); ++index_) ParseArgument(arguments_[index_]);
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
    throw UsageError("unknown command '" + argument + "'");
  }

  void ParseLong(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    const OptionKind* option = FindLong(name);
    if (option == nullptr) throw UsageError("unknown option '--" + name + "'");
    if (!option->takesValue && equals != std::string::npos)
      throw UsageError("option '--" + name + "' takes no value");
    const std::string value = !option->takesValue           ? std::string()
                              : equals != std::string::npos ? argument.substr(equals + 1)
                                                            : NextValue("--" + name);
    Apply(*option, "--" + name, value);
  }

  void ParseShortGroup(const std::string& argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const OptionKind* option = FindShort(argument[i]);
      if (option == nullptr || option->takesValue)
        throw UsageError(std::string("unknown option '-") + argument[i] + "'");
      Apply(*option, std::string("-") + argument[i], {});
    }
  }

  std::string NextValue(const std::string& shownName) {
    if (index_ + 1 >= arguments_.size()) throw UsageError(shownName + " needs a value");
    return arguments_[++index_];
  }

  void Apply(const OptionKind& option, const std::string& shownName, const std::string& value) {
    if (option.takesValue && value.empty()) throw UsageError(shownName + " needs a value");
    option.apply(options_, value);
    given_.push_back({&option, shownName});
  }

  static const OptionKind* FindLong(const std::string& name) {
    for (const OptionKind& option : KnownOptions())
      if (option.longName == name) return &option;
    return nullptr;
  }

  static const OptionKind* FindShort(char name) {
    for (const OptionKind& option : KnownOptions())
      if (option.shortName != '\0' && option.shortName == name) return &option;
    return nullptr;
  }

  void CheckTaken(const GivenOption& given) const {
    if (options_.command == Command::None || given.option->commands.empty()) return;
    for (const Command command : given.option->commands)
      if (command == options_.command) return;
    throw UsageError("option '" + given.shownName + "' does not go with this command");
  }

  void CheckCombination() const {
    const Options& o = options_;
    if (o.help || o.version) return;
    if (o.command == Command::None) throw UsageError("no command given");
    if (o.json && o.nulSeparated) throw UsageError("choose one of --json and -0");
    if (!o.copyTo.empty() && !o.moveTo.empty())
      throw UsageError("choose one of --copy-to and --move-to");
    if (o.command == Command::Check && !o.log.empty() && o.moveTo.empty())
      throw UsageError("--log goes with --move-to");
    if (o.command == Command::Strip && o.dryRun && !o.copyTo.empty())
      throw UsageError("choose one of --dry-run and --copy-to");
    if (o.command == Command::Undo && !o.paths.empty())
      throw UsageError("undo takes no path, only --log FILE");
    if (o.command == Command::EmptyDirs && o.paths.size() != 1)
      throw UsageError("empty-dirs takes exactly one folder");
    if (o.command != Command::Undo && o.paths.empty()) throw UsageError("no path given");
  }

  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;
  bool pathsOnly_ = false;
  Options options_;
  std::vector<GivenOption> given_;
};

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

}  // namespace cli
