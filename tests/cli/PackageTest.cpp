/*
 * Installs the build twice, once with cmake --install and once by packing a Debian package and
 * unpacking it, and holds both trees to the same expectations in ExpectInstalledTree. Outside
 * tools and the installed program are started through Run, which gives them a small fixed
 * environment and a temporary HOME. The cmake test then runs the installed command-line program to
 * see where it writes its files; the package test also compares the declared dependencies.
 * MORVALEN_BUILD_DIR must be defined as a string literal when compiling, since it is joined to
 * another literal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "support/TempDir.h"

namespace clitest {
namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::TempDir;

const std::vector<std::string> kEnvironment{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};

bool HasProgram(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

class PackageTest : public ::testing::Test {
 protected:
  CliResult Run(const std::vector<std::string>& command,
                const std::vector<std::string>& extraEnvironment = {}) const {
    // A copy, as the constant is shared by all runs; the extra entries go last, after HOME.
    std::vector<std::string> environment = kEnvironment;
    environment.push_back("HOME=" + home_.Path());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return RunProgram(command, environment, capture_.Path());
  }

  // Checks what an installed tree below `prefix` must hold and that its programs start there.
  void ExpectInstalledTree(const std::string& prefix) const {
    // `prefix` must end with a slash, because the relative paths are joined to it directly:
    // "/x/usr/" + "bin/morvalen".
    for (const char* file : {"bin/morvalen", "bin/morvalen-cli"})
      EXPECT_TRUE(HasProgram(prefix + file)) << file;
    const std::string desktop = prefix + "share/applications/morvalen.desktop";
    // The line breaks on both sides pin the whole line: a second type after image/jpeg would fail
    // here.
    EXPECT_NE(ReadBytes(desktop).find("\nMimeType=image/jpeg;\n"), std::string::npos);
    // The pictures "open with" hands over reach the program.
    EXPECT_NE(ReadBytes(desktop).find("\nExec=morvalen %F\n"), std::string::npos);
    const CliResult validation = Run({"/usr/bin/desktop-file-validate", desktop});
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err;
    EXPECT_NE(ReadBytes(prefix + "share/icons/hicolor/scalable/apps/morvalen.svg").find("<svg"),
              std::string::npos);
    for (const char* page : {"morvalen", "morvalen-cli"}) ExpectGzipped(prefix, page);
    EXPECT_FALSE(Exists(prefix + "share/man/man1/morvalen-cli.1"));
    EXPECT_NE(ReadBytes(prefix + "share/doc/morvalen/copyright").find("Copyright: "),
              std::string::npos);
    EXPECT_TRUE(Exists(prefix + "share/morvalen/Morvalen.hlp"));
    // Compares the whole output, so a new version number has to be entered here too.
    EXPECT_EQ(Run({prefix + "bin/morvalen-cli", "--version"}).out, "morvalen-cli 1.22\n");
  }

  // The manual page of `program`, compressed, and its title line inside.
  void ExpectGzipped(const std::string& prefix, const std::string& program) const {
    const std::string page = prefix + "share/man/man1/" + program + ".1.gz";
    // A gzip stream starts with the bytes 1F 8B. Taking substr from 0 is valid even for empty
    // contents, so a bad page fails the comparison instead of throwing.
    EXPECT_EQ(ReadBytes(page).substr(0, 2), "\x1F\x8B") << page;
    std::string title = ".TH " + program + " 1";
    // The title is expected in capitals: ".TH morvalen-cli 1" becomes ".TH MORVALEN-CLI 1"; the
    // dot, hyphen and digit stay as they are.
    std::transform(title.begin(), title.end(), title.begin(), ::toupper);
    EXPECT_NE(Run({"/bin/gzip", "-dc", page}).out.find(title), std::string::npos) << page;
  }

  TempDir home_;
  TempDir capture_;
};

TEST_F(PackageTest, InstalledProgramsKeepTheirFilesInTheDataFolder) {
  TempDir root;
  const CliResult install =
      Run({"/usr/bin/cmake", "--install", MORVALEN_BUILD_DIR, "--prefix", root / "usr"});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  const std::string prefix = root / "usr/";
  ExpectInstalledTree(prefix);

  // Also where the user could write bin/ (root, an install below the home folder).
  TempDir data, pictures;
  // Starts like a JPEG but has no end marker, so check counts it as defective. The space after
  // \xD8 also ends the hex escape.
  testsupport::WriteBytes(pictures / "b.jpg", "\xFF\xD8 no end");
  const CliResult moved =
      Run({prefix + "bin/morvalen-cli", "check", "--move-to", pictures.Path(), pictures / "b.jpg"},
          {"XDG_DATA_HOME=" + data.Path()});
  EXPECT_EQ(moved.status, 1) << moved.err;
  const std::string folder = data / "morvalen/";
  // The log holds the old and the new path, each closed by CR LF. The target is the folder the
  // picture already lies in, so the move shows as a new name.
  EXPECT_EQ(ReadBytes(folder + "MorvalenProto.txt"),
            pictures / "b.jpg" + "\r\n" + pictures / "Defekt1_b.jpg" + "\r\n");
  EXPECT_FALSE(Exists(prefix + "bin/MorvalenProto.txt"));
  // The window opens its help file in its program folder.
  EXPECT_EQ(ReadBytes(folder + "Morvalen.hlp"), ReadBytes(prefix + "share/morvalen/Morvalen.hlp"));
}

TEST_F(PackageTest, DebianPackageDependsOnWhatTheProgramsLink) {
  if (!HasProgram("/usr/bin/dpkg-shlibdeps") || !HasProgram("/usr/bin/cpack"))
    GTEST_SKIP() << "dpkg-dev or cpack missing";
  TempDir packages;
  const CliResult packed = Run({"/usr/bin/cpack", "-G", "DEB", "--config",
                                MORVALEN_BUILD_DIR "/CPackConfig.cmake", "-B", packages.Path()});
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(packages.Path()))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty());
  const CliResult depends = Run({"/usr/bin/dpkg-deb", "-f", deb, "Depends"});
  // Searched as substrings, so version bounds and longer names such as libqt6core6t64 pass as
  // well.
  for (const char* library : {"libqt6core6", "libqt6widgets6", "libc6", "libstdc++6"})
    EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;

  TempDir root;
  // Only unpacks the files: nothing is installed on the system and no package scripts run.
  ASSERT_EQ(Run({"/usr/bin/dpkg-deb", "-x", deb, root.Path()}).status, 0);
  ExpectInstalledTree(root / "usr/");

  if (HasProgram("/usr/bin/lintian")) {
    const CliResult lint = Run({"/usr/bin/lintian", "--fail-on", "error,warning", deb});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  }
}

}  // namespace
}  // namespace clitest
