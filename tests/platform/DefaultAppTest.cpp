/*
 * Checks how a desktop entry's command line is split, which entry is chosen for a MIME type, and
 * what the chosen program receives when a file is opened. The choice is tested on a private set of
 * configuration and application folders, to which the XDG variables point. The opening tests build
 * on the same folders and add a shell script as the handler, which records its arguments in a
 * file. That file is the only way back from the started program, so the tests wait for it, read it
 * and delete it before the next start.
 */
#include "platform/DefaultApp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

using Arguments = std::vector<std::string>;

// The expected lists show the rules: %f, %F, %u and %U give the file, %i, %c and %k give nothing,
// and %% gives a percent sign. A code that stands alone and gives nothing leaves no argument,
// while "--name=%c" still leaves "--name=". A line without a file code gets the file added at its
// end, and a quoted empty string stays as an empty argument.
TEST(DesktopExecArgumentsTest, UndoesQuotingAndExpandsFieldCodes) {
  struct Case {
    const char* exec;
    Arguments expected;
  };
  const std::string file = "/p/a b.jpg";
  // Backslashes are undone twice, first as in a desktop file's values and then inside the quotes.
  // The four in "back\\\\slash" become two and then one. The \s turns into a space in the first
  // pass, before the line is split, so viewer\sname ends up as two arguments.
  const std::vector<Case> cases = {
      {"viewer %f", {"viewer", file}},
      {"viewer %U", {"viewer", file}},
      {"\"/opt/my viewer/bin\" --open=%u", {"/opt/my viewer/bin", "--open=" + file}},
      {"viewer %i %c %k %F", {"viewer", file}},
      {"viewer --name=%c %f", {"viewer", "--name=", file}},
      {"viewer", {"viewer", file}},
      {"viewer 100%% %f", {"viewer", "100%", file}},
      {"viewer  \t %f  ", {"viewer", file}},
      {"viewer \"\" %f", {"viewer", "", file}},
      {R"(sh -c "echo \\"quoted\\" \\$HOME \\`x\\`" %f)",
       {"sh", "-c", "echo \"quoted\" $HOME `x`", file}},
      {R"(viewer "back\\\\slash" %f)", {"viewer", "back\\slash", file}},
      {R"(viewer\sname %f)", {"viewer", "name", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    const auto arguments = platform::DesktopExecArguments(c.exec, file);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, c.expected);
  }
}

TEST(DesktopExecArgumentsTest, RefusesEmptyOrBrokenLines) {
  // The third line has a quote that is not closed. The last one expands to nothing, which leaves
  // no program to start even though a file was given.
  for (const char* exec : {"", "   ", "viewer \"open %f", "%i"}) {
    SCOPED_TRACE(exec);
    EXPECT_FALSE(platform::DesktopExecArguments(exec, "/p/a.jpg").has_value());
  }
}

std::string Entry(const std::string& exec, const std::string& mimeTypes,
                  const std::string& extra = "") {
  // The extra text lands in the same group as the other keys and must bring its own line end. With
  // an empty type list the entry claims no type, so it can be chosen only when a mimeapps.list
  // names it.
  return "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + exec +
         "\nMimeType=" + mimeTypes + "\n" + extra;
}

// One desktop for the whole test program, with the system's MIME database and nothing else: the
// MIME database keeps the folders it first saw, so the variables are set once and every test
// starts from empty configuration and application folders.
class DefaultAppTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<TempDir>();
    fs::create_directories(*root_ / "mime-data");
    // Only the mime folder is linked, not all of /usr/share, so that the applications installed on
    // the machine stay out of the choice.
    fs::create_directory_symlink("/usr/share/mime", *root_ / "mime-data/mime");
    setenv("XDG_CONFIG_HOME", (*root_ / "config-home").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (*root_ / "config-sys").c_str(), 1);
    setenv("XDG_DATA_HOME", (*root_ / "data-home").c_str(), 1);
    // The division binds tighter than the plus, so this joins two full paths with the colon that
    // separates folders in the variable. With the root /t it gives "/t/data-sys:/t/mime-data".
    // setenv copies the text, so the temporary string may go afterwards.
    setenv("XDG_DATA_DIRS", (*root_ / "data-sys:" + *root_ / "mime-data").c_str(), 1);
  }
  static void TearDownTestSuite() { root_.reset(); }

  void SetUp() override { Reset(); }

  // Static and apart from SetUp, so that a test with a table can also call it between its rows.
  // The mime-data folder is left out of the list because the link to the type database has to
  // survive.
  static void Reset() {
    for (const char* folder : {"config-home", "config-sys", "data-home", "data-sys", "pictures"}) {
      fs::remove_all(*root_ / folder);
      fs::create_directories(*root_ / folder);
    }
    unsetenv("XDG_CURRENT_DESKTOP");
  }

  static std::string Path(const std::string& relative) { return *root_ / relative; }
  static void Write(const std::string& relative, const std::string& content) {
    WriteBytes(Path(relative), content);
  }

  // A pointer, so that the folder is made when the suite is set up and not during the program's
  // static initialisation.
  static std::unique_ptr<TempDir> root_;
};

std::unique_ptr<TempDir> DefaultAppTest::root_;

TEST_F(DefaultAppTest, ChoosesTheEntryByTheFreedesktopPrecedence) {
  // A row gives the files to write, as paths relative to the root with their contents, then the
  // value for XDG_CURRENT_DESKTOP and the type to look up.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* desktop;
    const char* mimeType;
    std::string expected;  // relative to the test root; empty for none
  };
  // The program "true" stands in for a viewer because it can be found on the search path; an entry
  // whose program is missing would be passed over. The plain entry claims no type, which lets a
  // row prove that a list file made the choice and not the entry itself.
  const std::string jpegEntry = Entry("true %f", "image/jpeg;");
  const std::string plainEntry = Entry("true %f", "");
  const std::string aaa = "data-sys/applications/aaa.desktop";
  const std::string bbb = "data-sys/applications/bbb.desktop";
  const std::string ccc = "data-sys/applications/ccc.desktop";
  // The rows rank config-home over config-sys, and both over data-sys/applications. Defaults are
  // looked up through the files before added associations count, and the entries' own MimeType
  // lists come last. In the row where a removal reaches lower files, ccc is the default in
  // data-sys but removed in config-home, so the choice falls to aaa, which claims the type itself.
  // The rows for an alias and a parent type rely on the system's MIME database, which has to
  // relate image/pjpeg to image/jpeg and text/x-csrc to text/plain.
  const std::vector<Case> cases = {
      {"no handler anywhere", {}, "", "image/jpeg", ""},
      {"an entry's own MimeType list", {{aaa, jpegEntry}}, "", "image/jpeg", aaa},
      {"an entry in a subfolder is known by a dashed id",
       {{aaa, jpegEntry},
        {"data-sys/applications/kde/viewer.desktop", plainEntry},
        {"config-home/mimeapps.list", "[Default Applications]\nimage/jpeg=kde-viewer.desktop\n"}},
       "",
       "image/jpeg",
       "data-sys/applications/kde/viewer.desktop"},
      {"an added association comes before the entries' own lists",
       {{aaa, jpegEntry},
        {bbb, plainEntry},
        {"config-sys/mimeapps.list", "[Added Associations]\nimage/jpeg=bbb.desktop;\n"}},
       "",
       "image/jpeg",
       bbb},
      {"a default in any file comes before every added association",
       {{bbb, plainEntry},
        {ccc, plainEntry},
        {"config-home/mimeapps.list", "[Added Associations]\nimage/jpeg=bbb.desktop\n"},
        {"data-sys/applications/mimeapps.list",
         "# distribution defaults\n[Default Applications]\nimage/jpeg = ccc.desktop\n"}},
       "",
       "image/jpeg",
       ccc},
      {"the user's default comes before the system's",
       {{bbb, plainEntry},
        {ccc, plainEntry},
        {"config-home/mimeapps.list", "[Default Applications]\nimage/jpeg=bbb.desktop\n"},
        {"config-sys/mimeapps.list", "[Default Applications]\nimage/jpeg=ccc.desktop\n"}},
       "",
       "image/jpeg",
       bbb},
      {"a default that is not installed is passed over",
       {{bbb, plainEntry},
        {"config-home/mimeapps.list",
         "[Default Applications]\r\nimage/jpeg=missing.desktop;bbb.desktop;\r\n"}},
       "",
       "image/jpeg",
       bbb},
      {"a default whose program is missing is passed over",
       {{aaa, Entry("/nonexistent/viewer %f", "image/jpeg")},
        {bbb, plainEntry},
        {"config-home/mimeapps.list",
         "[Default Applications]\nimage/jpeg=aaa.desktop;bbb.desktop\n"}},
       "",
       "image/jpeg",
       bbb},
      {"a removed association hides the entry's own list",
       {{aaa, jpegEntry},
        {"config-home/mimeapps.list", "[Removed Associations]\nimage/jpeg=aaa.desktop\n"}},
       "",
       "image/jpeg",
       ""},
      {"a removal does not reach a file of higher precedence",
       {{bbb, plainEntry},
        {"config-home/mimeapps.list", "[Default Applications]\nimage/jpeg=bbb.desktop\n"},
        {"config-sys/mimeapps.list", "[Removed Associations]\nimage/jpeg=bbb.desktop\n"}},
       "",
       "image/jpeg",
       bbb},
      {"a removal reaches the defaults of lower files",
       {{aaa, jpegEntry},
        {ccc, plainEntry},
        {"config-home/mimeapps.list", "[Removed Associations]\nimage/jpeg=ccc.desktop\n"},
        {"data-sys/applications/mimeapps.list",
         "[Default Applications]\nimage/jpeg=ccc.desktop\n"}},
       "",
       "image/jpeg",
       aaa},
      {"the user's hidden copy hides the system's entry",
       {{aaa, jpegEntry}, {"data-home/applications/aaa.desktop", "[Desktop Entry]\nHidden=true\n"}},
       "",
       "image/jpeg",
       ""},
      {"a missing TryExec program hides the entry",
       {{aaa, Entry("true %f", "image/jpeg", "TryExec=/nonexistent/viewer\n")}},
       "",
       "image/jpeg",
       ""},
      {"a link entry is no application",
       {{aaa, "[Desktop Entry]\nType=Link\nExec=true %f\nMimeType=image/jpeg\n"}},
       "",
       "image/jpeg",
       ""},
      {"the current desktop's own file comes first in its folder",
       {{bbb, plainEntry},
        {ccc, plainEntry},
        {"config-home/mimeapps.list", "[Default Applications]\nimage/jpeg=bbb.desktop\n"},
        {"config-home/test-mimeapps.list", "[Default Applications]\nimage/jpeg=ccc.desktop\n"}},
       "Other:TEST",
       "image/jpeg",
       ccc},
      {"a desktop's own file cannot add associations",
       {{aaa, jpegEntry},
        {bbb, plainEntry},
        {"config-home/test-mimeapps.list", "[Added Associations]\nimage/jpeg=bbb.desktop\n"}},
       "test",
       "image/jpeg",
       aaa},
      {"an alias of the type", {{aaa, Entry("true %f", "image/pjpeg")}}, "", "image/jpeg", aaa},
      {"a parent type", {{aaa, Entry("true %f", "text/plain")}}, "", "text/x-csrc", aaa},
      {"no generic handler for any data",
       {{aaa, Entry("true %f", "application/octet-stream")}},
       "",
       "image/jpeg",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows reuse the same paths, aaa.desktop above all, so a file left from one row would change
    // the choice in the next.
    Reset();
    for (const auto& [relative, content] : c.files) Write(relative, content);
    // Rows without a desktop set the variable to an empty string here, which is not the same as
    // the unset state that Reset leaves.
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    EXPECT_EQ(platform::DefaultDesktopEntryFor(c.mimeType),
              c.expected.empty() ? "" : Path(c.expected));
  }
}

// A fake application: it writes its working folder and its arguments, each ended by a zero
// byte, to a file that appears in one step.
class OpenWithDefaultAppTest : public DefaultAppTest {
 protected:
  void SetUp() override {
    // The base class has to go first: it empties data-sys, where the recorder's entry is written
    // below.
    DefaultAppTest::SetUp();
    const std::string record = Path("record");
    const std::string script = Path("fake app/record args");
    // The script writes to a .tmp file and then renames it to .out, so a reader that waits for
    // .out finds the whole record. Zero bytes end the words because an argument cannot contain
    // one, while it may well contain a line break.
    Write("fake app/record args",
          "#!/bin/sh\n{ printf '%s\\0' \"$(pwd -P)\"; for a in \"$@\"; do "
          "printf '%s\\0' \"$a\"; done; } > '" +
              record + ".tmp' && mv '" + record + ".tmp' '" + record + ".out'\n");
    // Without the execute permission the script could not be started as a program.
    chmod(script.c_str(), 0755);
    // The script's path has a space in it, so the Exec line has to quote it.
    Write("data-sys/applications/recorder.desktop",
          Entry("\"" + script + "\" --opened %f", "image/jpeg;"));
    // The record lies directly in the root, outside the folders that Reset empties. One left by an
    // earlier test would be taken for this test's result.
    fs::remove(record + ".out");
  }

  // The working folder and the arguments the fake application got.
  static Arguments Recorded() {
    const std::string path = Path("record.out");
    // The program runs on its own after the opening call returns, so its record may take a while.
    // The wait ends after 400 rounds of 25 ms, about 10 seconds, and then gives an empty list.
    for (int i = 0; i < 400 && !fs::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!fs::exists(path)) return {};
    const std::string content = ReadBytes(path);
    // Removed at once, so that the next call waits for a new record and does not read this one
    // again.
    fs::remove(path);
    Arguments words;
    // Each word runs up to its zero byte, so an empty argument is kept as an empty word, and bytes
    // after the last zero would be dropped.
    for (std::size_t start = 0, end; (end = content.find('\0', start)) != std::string::npos;
         start = end + 1) {
      words.push_back(content.substr(start, end - start));
    }
    return words;
  }

  static std::string Pictures() { return Path("pictures/"); }
};

TEST_F(OpenWithDefaultAppTest, PassesOddNamesAsOneArgumentUnchanged) {
  const std::string folder = Pictures();
  // The script's pwd prints the folder without a slash at the end, so the expected text must lose
  // it too.
  const std::string workingFolder = folder.substr(0, folder.size() - 1);
  // The names hold what a shell, a splitter or the field codes would change if the file name went
  // through them once more. In "%f %u.jpg" the codes belong to the name and must arrive as they
  // are.
  for (const std::string name :
       {"two  spaces.jpg", "quote\"s and 'single'.jpg", "$x and `y` $(id).jpg", "-leading dash.jpg",
        "new\nline.jpg", "back\\slash;semi&amp|pipe*?.jpg", "%f %u.jpg"}) {
    SCOPED_TRACE(name);
    WriteBytes(folder + name, "\xFF\xD8\xFF\xD9");
    ASSERT_TRUE(platform::OpenWithDefaultApp(name, "", folder));
    EXPECT_EQ(Recorded(), (Arguments{workingFolder, "--opened", folder + name}));
  }
}

// Parameters are split into words at spaces outside quotes, but no shell expands them, so $HOME
// arrives as text. The six words are the working folder, --opened, the file, --zoom, "fit width"
// and $HOME.
TEST_F(OpenWithDefaultAppTest, PassesParametersAfterTheFile) {
  WriteBytes(Pictures() + "a.jpg", "\xFF\xD8\xFF\xD9");
  ASSERT_TRUE(platform::OpenWithDefaultApp("a.jpg", "--zoom \"fit width\" $HOME", Pictures()));
  const Arguments arguments = Recorded();
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(Arguments(arguments.begin() + 1, arguments.end()),
            (Arguments{"--opened", Pictures() + "a.jpg", "--zoom", "fit width", "$HOME"}));
}

// With no folder given, only the word count and the file are checked; the working folder is left
// open.
TEST_F(OpenWithDefaultAppTest, TakesAFullPathWithoutFolder) {
  WriteBytes(Pictures() + "a b.jpg", "\xFF\xD8\xFF\xD9");
  ASSERT_TRUE(platform::OpenWithDefaultApp(Pictures() + "a b.jpg", "", ""));
  const Arguments arguments = Recorded();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[2], Pictures() + "a b.jpg");
}

TEST_F(OpenWithDefaultAppTest, FailsWhenTheFileCannotBeOpened) {
  WriteBytes(Pictures() + "a.jpg", "\xFF\xD8\xFF\xD9");
  // The length is given because the content holds a zero byte, at which a plain literal would end.
  WriteBytes(Pictures() + "data.unknownext", std::string("\x01\x02\x03\x00\x7F", 5));
  struct Case {
    const char* name;
    std::string file;
    std::string parameters;
    std::string folder;
  };
  // The row with the missing folder names a.jpg, which does exist in the pictures folder, so the
  // refusal has to come from the folder. In the last row only the parameters are broken.
  const std::vector<Case> cases = {
      {"missing file", "missing.jpg", "", Pictures()},
      {"missing folder", "a.jpg", "", Path("nowhere/")},
      {"empty name", "", "", Pictures()},
      {"type without handler", "data.unknownext", "", Pictures()},
      {"broken quoting in the parameters", "a.jpg", "\"open", Pictures()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::OpenWithDefaultApp(c.file, c.parameters, c.folder));
  }
}

TEST_F(OpenWithDefaultAppTest, FailsWithoutAHandlerOrItsProgram) {
  WriteBytes(Pictures() + "a.jpg", "\xFF\xD8\xFF\xD9");
  fs::remove(Path("data-sys/applications/recorder.desktop"));
  EXPECT_FALSE(platform::OpenWithDefaultApp("a.jpg", "", Pictures()));

  // The entry is back and claims the type again, but its program does not exist. The first half
  // fails for want of an entry, this one for want of a program.
  Write("data-sys/applications/recorder.desktop", Entry("/nonexistent/viewer %f", "image/jpeg"));
  EXPECT_FALSE(platform::OpenWithDefaultApp("a.jpg", "", Pictures()));
}

}  // namespace
