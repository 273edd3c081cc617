#include "platform/DefaultApp.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"

namespace platform {
namespace {

constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";
constexpr const char* kRemovedGroup = "Removed Associations";
constexpr const char* kEntryGroup = "Desktop Entry";
// Every type descends from it; a generic binary handler is no handler for a picture.
constexpr const char* kAnyData = "application/octet-stream";

using KeyGroup = std::map<std::string, std::string>;
using KeyFile = std::map<std::string, KeyGroup>;

// Qt takes file names and process arguments as text; a byte string that does not come back
// unchanged would open or pass a different name, so it is refused instead.
std::optional<QString> ToText(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  QString text = QFile::decodeName(raw);
  if (QFile::encodeName(text) != raw) return std::nullopt;
  return text;
}

std::optional<QStringList> ToTextList(const std::vector<std::string>& items) {
  QStringList texts;
  for (const std::string& item : items) {
    const auto text = ToText(item);
    if (!text) return std::nullopt;
    texts << *text;
  }
  return texts;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The groups of a desktop entry or mimeapps.list file; nothing when it cannot be read.
std::optional<KeyFile> ReadKeyFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const std::string content = file.readAll().toStdString();
  KeyFile groups;
  KeyGroup* group = nullptr;
  std::string_view rest = content;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      group = &groups[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    const auto equals = line.find('=');
    if (group == nullptr || equals == std::string_view::npos) continue;
    group->emplace(std::string(Trimmed(line.substr(0, equals))),
                   std::string(Trimmed(line.substr(equals + 1))));
  }
  return groups;
}

std::string ValueOf(const KeyFile& keyFile, const std::string& group, const std::string& key) {
  const auto found = keyFile.find(group);
  if (found == keyFile.end()) return {};
  const auto value = found->second.find(key);
  return value == found->second.end() ? std::string() : value->second;
}

// The string escapes of desktop entry values: \s \n \t \r \\.
std::string UnescapeValue(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (const char escaped = value[++i]) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        text += '\\';
        text += escaped;
    }
  }
  return text;
}

std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> items;
  while (!value.empty()) {
    const auto end = std::min(value.find(';'), value.size());
    const std::string_view item = Trimmed(value.substr(0, end));
    if (!item.empty()) items.emplace_back(item);
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  return items;
}

bool IsTrue(const std::string& value) { return value == "true" || value == "1"; }

// Words separated by blanks; inside double quotes a backslash makes the next quote, backtick,
// dollar or backslash literal, outside it any next character. Nothing when a quote is left open.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view text) {
  constexpr std::string_view kQuotedEscapes = "\"`$\\";
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const bool hasNext = i + 1 < text.size();
    if (quoted) {
      if (c == '"') {
        quoted = false;
        continue;
      }
      if (c == '\\' && hasNext && kQuotedEscapes.find(text[i + 1]) != std::string_view::npos) {
        c = text[++i];
      }
      word += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '"') {
      quoted = true;
      continue;
    }
    if (c == '\\' && hasNext) c = text[++i];
    word += c;
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

// One Exec word with its field codes expanded; nothing when it consisted only of dropped codes
// (an "%i" alone must not leave an empty argument behind).
std::optional<std::string> ExpandFieldCodes(const std::string& word, const std::string& file,
                                            bool& tookFile) {
  constexpr std::string_view kFileCodes = "fFuU";
  std::string expanded;
  bool dropped = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%' || i + 1 == word.size()) {
      expanded += word[i];
      continue;
    }
    const char code = word[++i];
    if (code == '%') {
      expanded += '%';
    } else if (kFileCodes.find(code) != std::string_view::npos) {
      expanded += file;
      tookFile = true;
    } else {
      dropped = true;
    }
  }
  if (dropped && expanded.empty()) return std::nullopt;
  return expanded;
}

QString FindProgram(const std::string& name) {
  const auto text = ToText(name);
  if (!text || text->isEmpty()) return {};
  if (!text->contains(QLatin1Char('/'))) return QStandardPaths::findExecutable(*text);
  const QFileInfo info(*text);
  return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

struct DesktopEntry {
  std::string exec;  // as written, escapes and quoting still in place
  std::string tryExec;
  std::string workingFolder;
  bool terminal = false;
  std::vector<std::string> mimeTypes;
};

// An application entry that is not hidden; nothing for any other file.
std::optional<DesktopEntry> ReadDesktopEntry(const QString& path) {
  const auto keyFile = ReadKeyFile(path);
  if (!keyFile || !keyFile->count(kEntryGroup)) return std::nullopt;
  const auto value = [&](const char* key) { return ValueOf(*keyFile, kEntryGroup, key); };
  if (UnescapeValue(value("Type")) != "Application" || IsTrue(value("Hidden"))) {
    return std::nullopt;
  }
  return DesktopEntry{value("Exec"), UnescapeValue(value("TryExec")), UnescapeValue(value("Path")),
                      IsTrue(value("Terminal")), SplitList(UnescapeValue(value("MimeType")))};
}

struct Launch {
  QString program;
  QStringList arguments;
};

// How the entry opens `file`; nothing when its program (or its TryExec) cannot be found.
std::optional<Launch> PlanLaunch(const DesktopEntry& entry, const std::string& file) {
  if (!entry.tryExec.empty() && FindProgram(entry.tryExec).isEmpty()) return std::nullopt;
  const auto words = DesktopExecArguments(entry.exec, file);
  if (!words) return std::nullopt;
  const QString program = FindProgram(words->front());
  const auto arguments = ToTextList(std::vector<std::string>(words->begin() + 1, words->end()));
  if (program.isEmpty() || !arguments) return std::nullopt;
  Launch launch{program, *arguments};
  if (entry.terminal) {
    // Debian's terminal alternative takes the command and its arguments after -e.
    const QString terminal = FindProgram("x-terminal-emulator");
    if (terminal.isEmpty()) return std::nullopt;
    launch.arguments.prepend(launch.program);
    launch.arguments.prepend(QStringLiteral("-e"));
    launch.program = terminal;
  }
  return launch;
}

QStringList ConfigFolders() {
  return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
}

QStringList ApplicationFolders() {
  QStringList folders;
  for (const QString& data :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    folders << data + QStringLiteral("/applications");
  }
  return folders;
}

struct MimeAppsList {
  KeyFile groups;
  bool desktopSpecific;  // such a file may only name defaults
};

// All mimeapps.list files in precedence order, each folder's desktop-specific ones first.
std::vector<MimeAppsList> ReadMimeAppsLists() {
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                   .toLower()
                                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
  std::vector<MimeAppsList> lists;
  for (const QString& folder : ConfigFolders() + ApplicationFolders()) {
    for (const QString& desktop : desktops) {
      if (auto groups = ReadKeyFile(folder + '/' + desktop + QStringLiteral("-mimeapps.list"))) {
        lists.push_back({std::move(*groups), true});
      }
    }
    if (auto groups = ReadKeyFile(folder + QStringLiteral("/mimeapps.list"))) {
      lists.push_back({std::move(*groups), false});
    }
  }
  return lists;
}

std::vector<std::string> Listed(const MimeAppsList& list, const char* group,
                                const std::vector<std::string>& types) {
  std::vector<std::string> ids;
  for (const std::string& type : types) {
    for (std::string& id : SplitList(ValueOf(list.groups, group, type))) ids.push_back(id);
  }
  return ids;
}

// The installed desktop entries by desktop file id; an id in an earlier folder hides the same
// id further down, so a user's own copy (or a Hidden=true stub) overrides the system's.
class InstalledEntries {
 public:
  InstalledEntries() {
    const QStringList folders = ApplicationFolders();
    for (int rank = 0; rank < folders.size(); ++rank) {
      const QDir folder(folders[rank]);
      QDirIterator files(folder.path(), {QStringLiteral("*.desktop")}, QDir::Files,
                         QDirIterator::Subdirectories);
      while (files.hasNext()) {
        const QString path = files.next();
        const std::string id = folder.relativeFilePath(path).replace('/', '-').toStdString();
        if (paths_.emplace(id, path).second) order_.emplace_back(rank, id);
      }
    }
    std::sort(order_.begin(), order_.end());
  }

  // The entry of `id` when it is installed, visible and can be started.
  const DesktopEntry* Usable(const std::string& id) {
    auto cached = read_.find(id);
    if (cached == read_.end()) cached = read_.emplace(id, Read(id)).first;
    return cached->second ? &*cached->second : nullptr;
  }

  // Every id, folder by folder in precedence order.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const auto& [rank, id] : order_) ids.push_back(id);
    return ids;
  }

  const QString& PathOf(const std::string& id) const { return paths_.at(id); }

 private:
  std::optional<DesktopEntry> Read(const std::string& id) const {
    const auto path = paths_.find(id);
    if (path == paths_.end()) return std::nullopt;
    auto entry = ReadDesktopEntry(path->second);
    if (!entry || !PlanLaunch(*entry, {})) return std::nullopt;
    return entry;
  }

  std::map<std::string, QString> paths_;
  std::vector<std::pair<int, std::string>> order_;
  std::map<std::string, std::optional<DesktopEntry>> read_;
};

void Insert(std::set<std::string>& set, const std::vector<std::string>& items) {
  set.insert(items.begin(), items.end());
}

// The id of the first usable entry for one type (given with its aliases), in the order of
// defaults, added associations and the entries' own lists. A removal in one file applies to
// the files after it.
std::optional<std::string> ChooseEntry(const std::vector<std::string>& types,
                                       const std::vector<MimeAppsList>& lists,
                                       InstalledEntries& installed) {
  std::set<std::string> removed;
  for (const MimeAppsList& list : lists) {
    for (const std::string& id : Listed(list, kDefaultGroup, types)) {
      if (!removed.count(id) && installed.Usable(id)) return id;
    }
    if (!list.desktopSpecific) Insert(removed, Listed(list, kRemovedGroup, types));
  }
  removed.clear();
  for (const MimeAppsList& list : lists) {
    if (list.desktopSpecific) continue;
    for (const std::string& id : Listed(list, kAddedGroup, types)) {
      if (!removed.count(id) && installed.Usable(id)) return id;
    }
    Insert(removed, Listed(list, kRemovedGroup, types));
  }
  for (const std::string& id : installed.Ids()) {
    if (removed.count(id)) continue;
    const DesktopEntry* entry = installed.Usable(id);
    if (entry && std::find_first_of(entry->mimeTypes.begin(), entry->mimeTypes.end(), types.begin(),
                                    types.end()) != entry->mimeTypes.end()) {
      return id;
    }
  }
  return std::nullopt;
}

std::vector<std::string> NamesOf(const QMimeType& type) {
  std::vector<std::string> names{type.name().toStdString()};
  for (const QString& alias : type.aliases()) names.push_back(alias.toStdString());
  return names;
}

// The type with its aliases, then each parent type with its aliases.
std::vector<std::vector<std::string>> TypeFamily(const std::string& mimeType) {
  const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForName(QString::fromStdString(mimeType));
  if (!type.isValid()) return {{mimeType}};
  std::vector<std::vector<std::string>> family{NamesOf(type)};
  if (family.front().front() != mimeType) family.front().push_back(mimeType);
  for (const QString& ancestor : type.allAncestors()) {
    if (ancestor != QLatin1String(kAnyData)) {
      family.push_back(NamesOf(database.mimeTypeForName(ancestor)));
    }
  }
  return family;
}

struct Choice {
  QString path;
  DesktopEntry entry;
};

std::optional<Choice> ChooseDefault(const std::string& mimeType) {
  const std::vector<MimeAppsList> lists = ReadMimeAppsLists();
  InstalledEntries installed;
  for (const std::vector<std::string>& types : TypeFamily(mimeType)) {
    if (const auto id = ChooseEntry(types, lists, installed)) {
      return Choice{installed.PathOf(*id), *installed.Usable(*id)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> DesktopExecArguments(const std::string& exec,
                                                             const std::string& file) {
  const auto words = SplitCommandLine(UnescapeValue(exec));
  if (!words) return std::nullopt;
  std::vector<std::string> arguments;
  bool tookFile = false;
  for (const std::string& word : *words) {
    if (auto argument = ExpandFieldCodes(word, file, tookFile)) {
      arguments.push_back(std::move(*argument));
    }
  }
  if (arguments.empty()) return std::nullopt;
  // An application that names no field code still has to get the file it is to open.
  if (!tookFile) arguments.push_back(file);
  return arguments;
}

std::string DefaultDesktopEntryFor(const std::string& mimeType) {
  const auto choice = ChooseDefault(mimeType);
  return choice ? QFile::encodeName(choice->path).toStdString() : std::string();
}

bool OpenWithDefaultApp(const std::string& file, const std::string& parameters,
                        const std::string& folder) {
  if (file.empty()) return false;
  const std::string path =
      file.front() == kSeparator || folder.empty() ? file : WithSeparator(folder) + file;
  const auto pathText = ToText(path);
  if (!pathText || !QFileInfo::exists(*pathText)) return false;
  const auto extraWords = SplitCommandLine(parameters);
  const auto extra = extraWords ? ToTextList(*extraWords) : std::nullopt;
  if (!extra) return false;

  const QString mimeType = QMimeDatabase().mimeTypeForFile(*pathText).name();
  const auto choice = ChooseDefault(mimeType.toStdString());
  if (!choice) return false;
  auto launch = PlanLaunch(choice->entry, path);
  const auto workingFolder = ToText(folder.empty() ? choice->entry.workingFolder : folder);
  if (!launch || !workingFolder) return false;
  launch->arguments << *extra;
  return QProcess::startDetached(launch->program, launch->arguments, *workingFolder);
}

}  // namespace platform
