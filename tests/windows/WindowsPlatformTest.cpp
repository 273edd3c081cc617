// The platform layer on Windows, run under Wine: long paths, reparse points, sharing, the
// crash-safe replacement, the recycle bin and the settings file's CR LF lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/IniFile.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/Trash.h"
#include "platform/win32/Win32Files.h"
#include "support/TempDir.h"

namespace {

using platform::EntryKind;
using testsupport::TempDir;

// Checks the platform layer's file functions against a real file system, with Win32 calls setting
// up what those functions do not offer: attributes, links and handles held by another writer.
// Write, Read, Listed and Find are the helpers most tests go through; Write and Listed record a
// test failure themselves, while Read lets a FileError through. FolderLink makes a folder link by
// whichever means works and takes it away again before the temporary folder goes. Tests that need
// a link or a recycle bin of their own skip themselves where there is none.
void Write(const std::string& path, const std::string& bytes) {
  platform::Handle file(::CreateFileW(platform::LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.Valid()) << path;
  ASSERT_TRUE(platform::WriteAllAt(file.Get(), bytes.data(), bytes.size(), 0)) << path;
}

// Goes through platform::ReadFile, so it follows that class's sharing rules and throws while
// another handle is open for writing.
std::string Read(const std::string& path) {
  const platform::ReadFile file(path);
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  file.ReadExactlyAt(0, bytes.data(), bytes.size());
  return bytes;
}

std::vector<platform::FolderEntry> Listed(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  // EXPECT, since a function with a return value cannot use ASSERT. After a failure the caller
  // gets whatever entries were filled in.
  EXPECT_EQ(platform::ListFolderEntries(folder, entries), platform::Listing::Listed) << folder;
  return entries;
}

// The result points into `entries` and holds as long as that vector lives unchanged; null when no
// entry has the name. Names are compared byte by byte, case included.
const platform::FolderEntry* Find(const std::vector<platform::FolderEntry>& entries,
                                  const std::string& name) {
  for (const auto& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

TEST(WindowsPaths, AFolderPathEndsWithABackslashAndADriveRootIsAbsolute) {
  EXPECT_EQ(platform::WithSeparator("C:\\Bilder"), "C:\\Bilder\\");
  EXPECT_EQ(platform::FileNameOf("C:\\Bilder\\a.jpg"), "a.jpg");
  // The folder keeps its backslash, so folder and file name joined give the path again.
  EXPECT_EQ(platform::FolderOf("C:\\Bilder\\a.jpg"), "C:\\Bilder\\");
  EXPECT_TRUE(platform::IsAbsolutePath("C:\\Bilder\\a.jpg"));
  EXPECT_TRUE(platform::IsAbsolutePath("\\\\server\\share\\a.jpg"));
  EXPECT_FALSE(platform::IsAbsolutePath("Bilder\\a.jpg"));
  // Without a backslash after the colon the path is relative to the current folder of drive C.
  EXPECT_FALSE(platform::IsAbsolutePath("C:a.jpg"));
}

TEST(WindowsPaths, NamesBeyondTheAnsiCodePageComeBackAsTheyWereGiven) {
  const TempDir dir;
  // Two, three and three bytes of UTF-8. A Western code page has no character for the last one, so
  // a detour through it would lose the name.
  const std::string name = "\xC3\xBC\xE2\x82\xAC\xE6\x97\xA5.jpg";  // ü € 日
  Write(dir / name, "bytes");
  const auto entries = Listed(dir.Path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, name);
  EXPECT_EQ(Read(dir / name), "bytes");
}

TEST(WindowsPaths, APathLongerThan260CharactersIsCreatedListedReadAndRemoved) {
  const TempDir dir;
  // Each round adds 61 characters, a name of 60 and a backslash, until the path has at least 400.
  // From 60 characters that takes six rounds and ends at 426. The single names stay well below the
  // 255 characters a file system allows.
  std::string folder = dir.Path();
  while (folder.size() < 400) folder += std::string(60, 'f') + "\\";
  ASSERT_TRUE(platform::CreateFolders(folder));
  // Makes sure the path really passes the limit of 260, without which the test would prove
  // nothing.
  ASSERT_GT(folder.size(), 260u);
  const std::string file = folder + "deep.jpg";
  Write(file, "deep content");
  EXPECT_TRUE(platform::FitsPathLimit(file));
  EXPECT_TRUE(platform::IsFile(file));
  EXPECT_EQ(Read(file), "deep content");
  ASSERT_NE(Find(Listed(folder), "deep.jpg"), nullptr);
  // The file goes first, as a folder must be empty to be removed. A direct Win32 call needs the
  // LongPath form to reach it.
  ASSERT_TRUE(::DeleteFileW(platform::LongPath(file).c_str()));
  EXPECT_TRUE(platform::RemoveFolder(folder));
  EXPECT_FALSE(platform::IsFolder(folder));
}

TEST(WindowsListing, HiddenAndSystemAttributesAreTold) {
  const TempDir dir;
  Write(dir / "plain.jpg", "p");
  Write(dir / "hidden.jpg", "h");
  Write(dir / "system.jpg", "s");
  ASSERT_TRUE(platform::CreateFolders(dir / "folder\\"));
  ::SetFileAttributesW(platform::LongPath(dir / "hidden.jpg").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW(platform::LongPath(dir / "system.jpg").c_str(), FILE_ATTRIBUTE_SYSTEM);
  const auto entries = Listed(dir.Path());
  ASSERT_EQ(entries.size(), 4u);
  // What the listing should say. A hidden file is still a file, with the flag set; a system file
  // is neither file nor folder, and its attribute does not count as hidden.
  struct Case {
    const char* name;
    EntryKind kind;
    bool hidden;
  };
  // Entries are looked up by name, so the order in which the folder is listed does not matter.
  for (const Case& c :
       {Case{"plain.jpg", EntryKind::File, false}, Case{"hidden.jpg", EntryKind::File, true},
        Case{"system.jpg", EntryKind::Other, false}, Case{"folder", EntryKind::Folder, false}}) {
    const platform::FolderEntry* entry = Find(entries, c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
    EXPECT_EQ(entry->hidden, c.hidden) << c.name;
  }
}

TEST(WindowsListing, AFolderWithTheSystemAttributeIsPassedOverInAListingButTakenWhenNamed) {
  const TempDir dir;
  ASSERT_TRUE(platform::CreateFolders(dir / "customised\\"));
  Write(dir / "customised\\a.jpg", "a");
  ::SetFileAttributesW(platform::LongPath(dir / "customised").c_str(), FILE_ATTRIBUTE_SYSTEM);
  const platform::FolderEntry* entry = Find(Listed(dir.Path()), "customised");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, EntryKind::Other);
  // Asked for by its path, the same folder counts as a folder and can be listed. The attribute
  // matters just where a listing of the parent meets it.
  EXPECT_TRUE(platform::IsFolder(dir / "customised\\"));
  EXPECT_NE(Find(Listed(dir / "customised\\"), "a.jpg"), nullptr);
}

TEST(WindowsListing, AMissingFolderIsMissingAndAFileIsNoFolder) {
  const TempDir dir;
  Write(dir / "file.jpg", "x");
  std::vector<platform::FolderEntry> entries;
  EXPECT_EQ(platform::ListFolderEntries(dir / "gone\\", entries), platform::Listing::Missing);
  // A file named as a folder gets the same answer as a folder that is not there.
  EXPECT_EQ(platform::ListFolderEntries(dir / "file.jpg\\", entries), platform::Listing::Missing);
}

// The Unix path Wine gives a Windows path; empty outside Wine.
std::string UnixPathOf(const std::string& path) {
  using Converter = char*(CDECL*)(LPCWSTR);
  // Looked up at run time because Wine's kernel32 alone exports it; linking against it would keep
  // the program from starting on Windows.
  const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  // The returned text lies on the process heap and belongs to the caller, so it is copied into a
  // string and then freed with HeapFree.
  char* unix = convert(platform::Wide(path).c_str());
  // A path that cannot be converted gives null and so an empty result, the same as outside Wine.
  const std::string converted = unix ? unix : "";
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return converted;
}

// Starts a Unix program, which Wine runs as it is, and waits until `done` holds: Wine does not
// tell when such a program ends.
bool RunUnixProgram(const std::string& commandLine, const std::function<bool()>& done) {
  // A buffer of its own, because CreateProcessW may write into the command line.
  std::wstring command = platform::Wide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
    return false;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // At most 1000 sleeps of 10 ms, about ten seconds. The condition is tested before each sleep, so
  // a program that is already done costs no wait.
  for (int i = 0; i < 1000 && !done(); ++i) ::Sleep(10);
  // Asked once more, as the condition may have come true during the last sleep.
  return done();
}

// True for anything that has attributes, whether file, folder or link, where IsFile and IsFolder
// would both deny a link.
bool Exists(const std::string& path) {
  return platform::AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// A symbolic link to a folder holding a picture, removed again at the end. Wine 8 only pretends
// to make links and reparse points, but shows a Unix link to a folder as one, and neither Wine
// nor the test folder's removal can take such a link away again: there ln and rm do it.
class FolderLink {
 public:
  explicit FolderLink(const TempDir& dir) : target_(dir / "target"), link_(dir / "link") {
    // The target holds a file, so a removal that went through the link would leave a trace.
    EXPECT_TRUE(platform::CreateFolders(target_ + "\\"));
    Write(target_ + "\\inside.jpg", "inside");
    // Success alone is not trusted: where making the link is merely pretended, the call succeeds
    // and nothing is there. The link must also be found.
    if (::CreateSymbolicLinkW(platform::LongPath(link_).c_str(),
                              platform::LongPath(target_).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        Exists(link_))
      return;
    const std::string unixTarget = UnixPathOf(target_);
    const std::string unixLink = UnixPathOf(link_);
    // Outside Wine the converted path is empty and ln is not tried. The flag becomes true only
    // once the link can be seen, so the destructor uses rm just for links that ln made.
    unix_ = !unixLink.empty() &&
            RunUnixProgram("Z:\\bin\\ln -s \"" + unixTarget + "\" \"" + unixLink + "\"",
                           [this] { return Exists(link_); });
  }
  // Removes the link by the means that made it, and not its target: RemoveDirectoryW on a folder
  // link takes away the link itself. In the rm case it waits until the link is gone, so the
  // temporary folder, destroyed later, does not meet it.
  ~FolderLink() {
    if (unix_) {
      RunUnixProgram("Z:\\bin\\rm \"" + UnixPathOf(link_) + "\"",
                     [this] { return !Exists(link_); });
    } else {
      ::RemoveDirectoryW(platform::LongPath(link_).c_str());
    }
  }
  // A copy would remove the same link a second time.
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  // Empty when no link could be made here.
  std::string Path() const { return Exists(link_) ? link_ : std::string(); }

 private:
  std::string target_;
  std::string link_;
  bool unix_ = false;
};

TEST(WindowsReparsePoints, ALinkToAFolderIsListedAsNeitherFileNorFolderAndNeverEntered) {
  const TempDir dir;
  // Declared after the temporary folder and so destroyed before it, while the link's path is still
  // there.
  const FolderLink folderLink(dir);
  const std::string link = folderLink.Path();
  if (link.empty()) GTEST_SKIP() << "no symbolic link can be made here";
  const auto entries = Listed(dir.Path());
  const platform::FolderEntry* entry = Find(entries, "link");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->kind, EntryKind::Other);
  // With and without the closing backslash, as the platform layer's folder paths carry one and
  // must not get a different answer.
  for (const std::string& path : {link, link + "\\"}) {
    EXPECT_FALSE(platform::IsFolder(path)) << path;
    EXPECT_FALSE(platform::IsFile(path)) << path;
    // Removing the link as a folder would empty the target: the link is no folder to remove.
    EXPECT_FALSE(platform::RemoveFolder(path)) << path;
  }
  // The status describes the link itself, not the folder behind it.
  const auto status = platform::StatusOf(link);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->link);
  // The picture behind the link outlived the attempts to remove the link as a folder.
  EXPECT_TRUE(platform::IsFile(dir / "target\\inside.jpg"));
}

TEST(WindowsReparsePoints, ALinkToAFileIsNotOpenedAsAFile) {
  const TempDir dir;
  Write(dir / "real.jpg", "real");
  // Wine follows a Unix link to a file and only pretends to make a Windows one.
  if (!::CreateSymbolicLinkW(platform::LongPath(dir / "link.jpg").c_str(),
                             platform::LongPath(dir / "real.jpg").c_str(), 0) ||
      platform::AttributesOf(dir / "link.jpg") == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "no symbolic link to a file can be made here";
  // A link is refused in both ways: it does not count as a file, and opening it throws instead of
  // reading the target.
  EXPECT_FALSE(platform::IsFile(dir / "link.jpg"));
  EXPECT_THROW(platform::ReadFile(dir / "link.jpg"), platform::FileError);
}

TEST(WindowsSharing, AFileAnotherProgramWritesIsNotOpenedAndALockIsExclusive) {
  const TempDir dir;
  Write(dir / "a.jpg", "content");
  {
    // This handle shares reading and writing, so it does not stand in a reader's way. The refusal
    // comes from ReadFile, which does not accept a writer beside it. The block closes the handle
    // before the lock is tried.
    platform::Handle writer(::CreateFileW(platform::LongPath(dir / "a.jpg").c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.Valid());
    EXPECT_THROW(platform::ReadFile(dir / "a.jpg"), platform::FileError);
  }
  platform::ReadFile first(dir / "a.jpg");
  first.LockExclusive();
  // Opening a second time works, as both handles just read; the second lock is what fails.
  platform::ReadFile second(dir / "a.jpg");
  EXPECT_THROW(second.LockExclusive(), platform::FileError);
  // The lock keeps other runs out, not the program's own reads.
  const auto again = first.OpenAgain();
  ASSERT_TRUE(again);
  std::string bytes(7, '\0');
  again->ReadExactlyAt(0, bytes.data(), bytes.size());
  EXPECT_EQ(bytes, "content");
}

TEST(WindowsReplacement, TheNewContentTakesTheOldFilesPlaceWhileItIsOpen) {
  const TempDir dir;
  Write(dir / "a.jpg", "old content");
  {
    platform::ReadFile original(dir / "a.jpg");
    original.LockExclusive();
    // The original is open and locked at this moment, and the replacement must work all the same.
    platform::ReplaceFileContent(original, "new", 3);
    EXPECT_EQ(Read(dir / "a.jpg"), "new");
    std::string old(11, '\0');
    // The path already leads to the new content while the old handle still reads the 11 old bytes:
    // the file was exchanged, not written over.
    original.ReadExactlyAt(0, old.data(), old.size());
    EXPECT_EQ(old, "old content");
  }
  // The old content is gone once its last handle is.
  EXPECT_EQ(testsupport::NamesIn(dir.Path()), std::vector<std::string>{"a.jpg"});
}

TEST(WindowsReplacement, AFileSavedOverMeanwhileIsLeftAsItIs) {
  const TempDir dir;
  Write(dir / "a.jpg", "old content");
  platform::ReplacementBatch batch;
  {
    const platform::ReadFile original(dir / "a.jpg");
    // Staging leaves a.jpg in place until Commit. The handle it was staged from is closed at the
    // end of this block.
    batch.Stage(original, "staged", 6);
  }
  // Another program saves by moving the old file away and its own into its place, which the
  // file's sharing lets it do while the batch holds the old file.
  Write(dir / "other.jpg", "saved by another program");
  // Flags of 0 mean that neither move may replace a file, so a.jpg has to be moved away before the
  // other can take its name.
  ASSERT_TRUE(::MoveFileExW(platform::LongPath(dir / "a.jpg").c_str(),
                            platform::LongPath(dir / "backup.jpg").c_str(), 0));
  ASSERT_TRUE(::MoveFileExW(platform::LongPath(dir / "other.jpg").c_str(),
                            platform::LongPath(dir / "a.jpg").c_str(), 0));
  batch.Commit();
  const auto outcomes = batch.TakeOutcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  // The file now under the name is not the one the content was staged for, so the batch gives up
  // its own content rather than the other program's.
  EXPECT_EQ(outcomes[0].outcome, platform::CommitOutcome::LeftAlone);
  EXPECT_EQ(Read(dir / "a.jpg"), "saved by another program");
  EXPECT_EQ(Read(dir / "backup.jpg"), "old content");
  // The staged content must leave no temporary file behind either.
  EXPECT_EQ(testsupport::NamesIn(dir.Path()), (std::vector<std::string>{"a.jpg", "backup.jpg"}));
}

TEST(WindowsReplacement, AFailingWriteLeavesTheOldFileAndNoTemporary) {
  const TempDir dir;
  Write(dir / "a.jpg", "old content");
  // Set after the first file is written, so that the fault meets the replacement and not the
  // setup.
  platform::SetWriteFaultAfterForTests(2);
  // EXPECT and not ASSERT: the test must go on to the next call even without an exception, or the
  // fault would stay switched on for the tests after this one.
  EXPECT_THROW(platform::ReplaceFileContent(dir / "a.jpg", "longer new content", 18),
               platform::FileError);
  // -1 switches the fault off again.
  platform::SetWriteFaultAfterForTests(-1);
  EXPECT_EQ(Read(dir / "a.jpg"), "old content");
  EXPECT_EQ(testsupport::NamesIn(dir.Path()), std::vector<std::string>{"a.jpg"});
}

TEST(WindowsCopies, ACopyNeverReplacesAFileAndAMoveNeverReplacesATarget) {
  const TempDir dir;
  Write(dir / "a.jpg", "a");
  Write(dir / "b.jpg", "b");
  // A name already taken is reported as false, not as an exception, and both files stay.
  EXPECT_FALSE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "b.jpg"));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir / "a.jpg", dir / "b.jpg"));
  EXPECT_EQ(Read(dir / "b.jpg"), "b");
  EXPECT_TRUE(platform::CopyFileNoOverwrite(dir / "a.jpg", dir / "c.jpg"));
  EXPECT_EQ(Read(dir / "c.jpg"), "a");
  EXPECT_TRUE(platform::MoveFileNoReplace(dir / "c.jpg", dir / "d.jpg"));
  // a.jpg is still there after the refused move, and c.jpg is gone after the one that succeeded.
  EXPECT_EQ(testsupport::NamesIn(dir.Path()),
            (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg"}));
}

// Wine keeps the recycle bin in the freedesktop.org trash of the Unix home: the test leg points
// XDG_DATA_HOME at a folder of its own, reached from here through Wine's drive Z:.
std::string TrashFilesFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A variable that is set but empty counts as not set; the caller then skips its test.
  if (data == nullptr || *data == '\0') return {};
  std::string folder = std::string("Z:") + data + "/Trash/files/";
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  return folder;
}

TEST(WindowsRecycleBin, AFileGoesIntoTheBinAndIsFoundThere) {
  const std::string bin = TrashFilesFolder();
  // Skipping comes before any file is made, so the test puts nothing into a bin that is not its
  // own.
  if (bin.empty()) GTEST_SKIP() << "XDG_DATA_HOME names no trash of the test's own";
  const TempDir dir;
  // The process number keeps the name apart from what an earlier run left in the bin. The file is
  // looked for under exactly this name below.
  const std::string name = "bin-" + std::to_string(::GetCurrentProcessId()) + ".jpg";
  Write(dir / name, "into the bin");
  std::string error;
  // The error text is printed if the move fails.
  ASSERT_TRUE(platform::MoveToTrash(dir / name, &error)) << error;
  EXPECT_FALSE(platform::IsFile(dir / name));
  EXPECT_EQ(testsupport::NamesIn(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Read(bin + name), "into the bin");
}

TEST(WindowsRecycleBin, WhatIsNoFileIsRefusedAndStays) {
  const TempDir dir;
  ASSERT_TRUE(platform::CreateFolders(dir / "folder\\"));
  std::string error;
  // A folder is refused with a reason and left where it is; a name that does not exist is refused
  // as well.
  EXPECT_FALSE(platform::MoveToTrash(dir / "folder", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(platform::IsFolder(dir / "folder"));
  EXPECT_FALSE(platform::MoveToTrash(dir / "missing.jpg", &error));
}

TEST(WindowsSettings, CrLfLinesAreReadAndEveryOtherLineIsWrittenBackAsItWas) {
  const TempDir dir;
  // "Á" is C3 81 in UTF-8, and 81 has no character in the ANSI code page.
  ASSERT_TRUE(platform::CreateFolders(dir / "Programm \xC3\x81\\"));
  const std::string path = dir / "Programm \xC3\x81\\Morvalen.ini";
  // Holds what a rewrite could lose: a comment, a key the test never asks for, an empty line and a
  // second section.
  Write(path,
        "; von Hand\r\n[Optionen]\r\nStartverzeichnis=C:\\Bilder\\\r\nUnbekannt=1\r\n"
        "Sprache=2\r\n\r\n[Andere]\r\nX=y\r\n");
  app::IniFile ini(path);
  // The value ends at its backslash, without the carriage return of the line.
  EXPECT_EQ(ini.ReadString("Optionen", "Startverzeichnis", ""), "C:\\Bilder\\");
  EXPECT_EQ(ini.ReadInteger("Optionen", "Sprache", 0), 2);
  ini.WriteInteger("Optionen", "Sprache", 3);
  // Just the 2 has become a 3. The file is read while `ini` still exists, so the change must be on
  // the disk as soon as it is written.
  EXPECT_EQ(Read(path),
            "; von Hand\r\n[Optionen]\r\nStartverzeichnis=C:\\Bilder\\\r\nUnbekannt=1\r\n"
            "Sprache=3\r\n\r\n[Andere]\r\nX=y\r\n");
}

TEST(WindowsProgramFolder, TheExecutablesFolderIsTheOneItRunsFrom) {
  wchar_t own[MAX_PATH];
  // GetModuleFileNameW returns 0 when it fails.
  ASSERT_GT(::GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '\\');
  // The folder ends with a backslash, so the program's own file name can follow directly, and the
  // result must be a file that exists.
  EXPECT_TRUE(platform::IsFile(folder + platform::FileNameOf(platform::Utf8(own))));
}

}  // namespace
