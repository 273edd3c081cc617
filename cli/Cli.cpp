/*
 * Turns a list of command-line arguments into one run of one command and a number for the process
 * to exit with. RunCli parses the arguments into Options, answers help and version requests
 * itself, and otherwise wraps options, streams, progress line and program folder in a Context that
 * Dispatch hands to the command's Run function. Results go to `out`, error messages and the
 * progress line to `err`, so piped output stays clean. The order matters: the language for errors
 * is set before a command runs, and the folders that could not be read are looked at after it.
 */
#include "cli/Cli.h"

#include "cli/Collect.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "platform/FileSystem.h"
#include "ui/Catalogue.h"

#ifndef MORVALEN_VERSION
#error "MORVALEN_VERSION must be defined by the build"
#endif

namespace cli {
namespace {

constexpr const char* kUsage =
    R"(Usage: morvalen-cli COMMAND [OPTION]... PATH...

Commands:
  check [-r] [-v] [-m] [--decode] [--copy-to DIR | --move-to DIR [--log FILE]] PATH...
        test the end-of-image marker (with --decode: decode the picture data); print each
        defective file; with a target folder copy or move them there as Defekt<number>_<name>
        (never over an existing file); a move is written to the move log
  undo [--log FILE]
        move the files of the move log back to where they were
  strip [--app] [--comment] [--trailing] [--optimize[=thorough] [--no-cut]]
        [--copy-to DIR | --dry-run] [-p] [-r] PATH...
        cut application segments, the comment and the bytes after the end-of-image marker
        (all three when none is named), in the files themselves or in copies; --optimize
        then re-encodes the picture data losslessly; print the bytes each file lost, then
        the total; --dry-run changes nothing
  dupes [-r] [-zHAS1mq] [--trash-copies] PATH...
        print each set of identical files, the base first, a blank line after each set;
        --trash-copies moves every file but the base into the trash after checking that it
        is still identical
  empty-dirs [--dry-run] FOLDER
        remove the empty folders below FOLDER and print them
  similar [-r] [--level nearly|similar|loose | --distance N] [--trash-others] PATH...
        print each group of similar pictures (resized, recompressed, rotated, cropped or
        captioned copies), the one to keep first, a blank line after each group

A FOLDER gives its *.jpg and then its *.jpeg files (with -r those of all subfolders too, except
folders whose names begin with '.'); a FILE is taken as named. Symbolic links are never
followed. Put -- before paths that begin with '-'.

Options:
  -r, --recursive   take the files of subfolders too
      --json        write one JSON document; names that are not UTF-8 carry their bytes as
                    \udc80 to \udcff
  -0, --null        end each name with NUL instead of a line break (for xargs -0); a set
                    of duplicates ends with an extra NUL
      --lang LANG   messages in de, en or nl (default en)
      --no-progress no progress line (shown on standard error only when it is a terminal)
  -h, --help        show this help; COMMAND --help shows the command's own
      --version     show the version

Names are written byte for byte and not quoted; a name holding a line break is only told apart
with -0 or --json.

The move log, the scratch file and the hashes of similar lie in the program folder: beside
morvalen-cli when that folder can be written, else in $XDG_DATA_HOME/morvalen/
(~/.local/share/morvalen/).

Exit status: 0 nothing found or done, 1 defective files, duplicates or similar pictures found,
2 an error, 130 or 143 check, strip, dupes or similar stopped by SIGINT or SIGTERM.
)";

// --json, -0 and --lang are explained in kUsage and not repeated here, although an example uses
// --json. The option synopsis of the command stands in both texts, so a change to an option has to
// be made twice.
constexpr const char* kCheckUsage =
    R"(Usage: morvalen-cli check [OPTION]... PATH...

Tests each file for its end-of-image marker and prints each defective file.

Options:
  -r, --recursive   take the files of subfolders too
  -v, --verbose     print every file tested, after its state ("ok" or "defective") and a tab
  -m, --summary     end with a line that counts the files tested and the defective ones
      --decode      decode each file's picture data on every core, in place of the
                    end-of-image test: a file is damaged (printed with the reason after a tab;
                    with -v its state is "damaged"), sound ("ok") or not a JPEG ("not-jpeg");
                    an appended trailer, CMYK and unusual legal markers are sound; only
                    damaged files are copied or moved
      --copy-to DIR copy each defective file into DIR as Defekt<number>_<name>
      --move-to DIR move them there instead, each written to the move log first
      --log FILE    with --move-to: the move log to write, in place of the shared one

Exit status: 0 no defective file, 1 defective (or, with --decode, damaged) files found, 2 an
error.

Examples:
  morvalen-cli check -r -m ~/Pictures
  morvalen-cli check -r --decode --json ~/Pictures
  morvalen-cli check -r --move-to ~/Defekt ~/Pictures && morvalen-cli undo
)";

// Gives no exit status; a reader finds the list of them in kUsage.
constexpr const char* kUndoUsage =
    R"(Usage: morvalen-cli undo [--log FILE]

Moves the files of the last move run back to where they were, never over a file.

Options:
      --log FILE    the move log a run with --log wrote, in place of the shared one

Examples:
  morvalen-cli undo
  morvalen-cli undo --log ~/moves.txt
)";

// The promise that the other files are still done binds RunStrip: an exception that gets as far as
// the handlers in RunCli ends the whole command, so trouble with a single file has to be dealt
// with before that.
constexpr const char* kStripUsage =
    R"(Usage: morvalen-cli strip [OPTION]... PATH...

Cuts metadata and trailing bytes from each file (all three kinds when none is named) and prints
the bytes each file lost, a tab and its name, then the total. A file that cannot be read or
replaced is named on standard error and left as it was; the others are still done.

Options:
      --app         cut the application segments graphics programs write
      --comment     cut the first comment
      --trailing    cut the bytes after the picture's end
      --optimize[=LEVEL]
                    then re-encode the picture data losslessly: the same coefficients with
                    Huffman tables made for the picture, sequential or progressive, whichever
                    is smaller, checked by reading them back before the file is replaced; every
                    segment left and the restart interval stay. LEVEL standard (the default) or
                    thorough (also searches progressive scan scripts, slower). A file it cannot
                    re-encode exactly (arithmetic coding, lossless or 12-bit, damaged data) keeps
                    what the cuts left and is named on standard error as not optimised
      --no-cut      with --optimize: cut nothing, only re-encode
  -p, --preserve    keep each changed file's access and modification times
  -r, --recursive   take the files of subfolders too
      --copy-to DIR reduce copies made in DIR; the originals are only read
      --dry-run     change nothing; print what each file would lose and each error the run
                    would meet

Exit status: 0 every file done, 2 a file not done (the others are).

Examples:
  morvalen-cli strip --dry-run -r ~/Pictures
  morvalen-cli strip -p --app --comment -r ~/Pictures
  morvalen-cli strip --optimize -r ~/Pictures
  morvalen-cli strip --optimize=thorough --no-cut photo.jpg
)";

// The single letters listed here are also packed into the synopsis in kUsage as -zHAS1mq; a new
// letter belongs in both places.
constexpr const char* kDupesUsage =
    R"(Usage: morvalen-cli dupes [OPTION]... PATH...

Compares the files of equal size byte for byte and prints each set of identical files, sorted by
name, the base (the first) first and a blank line after each set.

Options:
  -r, --recursive   take the files of subfolders too
      --trash-copies move every file but the base into the trash, each after checking that it
                    is still identical; each trashed line is marked
  -z, --zero-size   count empty files as duplicates of each other
  -H, --hard-links  count names of one file (hard links) as duplicates
  -A, --hidden      take files and, with -r, folders whose names begin with a dot too
  -S, --size        print the size of the files of each set before it
  -m, --summary     print only a summary line (also --summarize)
  -1, --one-line    print each set on one line
  -q, --quiet       no progress line

Exit status: 0 no duplicates, 1 duplicates found, 2 an error, 130 or 143 stopped by SIGINT or
SIGTERM.

Examples:
  morvalen-cli dupes -r ~/Pictures
  morvalen-cli dupes -r -0 ~/Pictures | xargs -0 -n1 echo
)";

constexpr const char* kEmptyDirsUsage =
    R"(Usage: morvalen-cli empty-dirs [--dry-run] FOLDER

Removes every empty folder below FOLDER (also those holding only empty folders) and prints each.

Options:
      --dry-run     remove nothing; print what would be removed

Examples:
  morvalen-cli empty-dirs --dry-run ~/Pictures
)";

// The help of the command named, else the whole program's.
const char* UsageOf(Command command) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a Command is added. None leaves the switch and gets the general help, which is what a
  // bare --help shows.
  switch (command) {
    case Command::Check:
      return kCheckUsage;
    case Command::Undo:
      return kUndoUsage;
    case Command::Strip:
      return kStripUsage;
    case Command::Dupes:
      return kDupesUsage;
    case Command::EmptyDirs:
      return kEmptyDirsUsage;
    case Command::Similar:
      // The one help text that comes from a function instead of a constant above.
      return SimilarUsage();
    case Command::None:
      break;
  }
  return kUsage;
}

// Passes the command's own status through unchanged. With Command::None nothing is run and nothing
// is printed; the caller just gets kExitError.
int Dispatch(const Context& context) {
  switch (context.options.command) {
    case Command::Check:
      return RunCheck(context);
    case Command::Undo:
      return RunUndo(context);
    case Command::Strip:
      return RunStrip(context);
    case Command::Dupes:
      return RunDupes(context);
    case Command::EmptyDirs:
      return RunEmptyDirs(context);
    case Command::Similar:
      return RunSimilar(context);
    case Command::None:
      break;
  }
  return kExitError;
}

}  // namespace

// Usage, path and file errors become a message and kExitError. An exception of another type is not
// caught here and reaches the caller.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
           const std::string& programFolder, bool progress) {
  // Declared outside the try because everything after the parsing still reads it.
  Options options;
  try {
    options = ParseOptions(arguments);
  } catch (const UsageError& error) {
    // When ParseOptions throws, the assignment never happens and `options` holds only its
    // defaults, so the language for the second line has to be worked out from the raw arguments.
    err << "morvalen-cli: " << error.what() << '\n'
        << Message(1622, LanguageOfMessages(arguments)) << '\n';
    return kExitError;
  }
  // Help is tested first, so --help together with --version prints only the help. Both answers
  // return before Dispatch, so no command touches a file.
  if (options.help) {
    out << UsageOf(options.command);
    return kExitNothingFound;
  }
  if (options.version) {
    out << "morvalen-cli " << MORVALEN_VERSION << '\n';
    return kExitNothingFound;
  }
  ui::SetErrorLanguage(options.languageOffset);
  // Shown only if the caller allows it and --no-progress was not given. The line and the context
  // stand before the try so that the handlers can still report through context.Error.
  Progress progressLine(err, progress && !options.noProgress);
  const Context context{options, out, err, progressLine, programFolder};
  try {
    const int status = Dispatch(context);
    // A folder that could not be read outranks whatever the command returned: if dupes finds
    // duplicates (1) but could not read one folder, the exit status is 2, since the result may be
    // incomplete. The status is stored first because the flag has its final value only once
    // Dispatch has returned.
    return context.foldersNotRead ? kExitError : status;
  } catch (const PathError& error) {
    // The command is over at this point. Files it changed before the throw stay changed, as
    // nothing here takes them back.
    context.Error(error.what());
  } catch (const platform::FileError& error) {
    context.Error(error.what());
  }
  // Reached only from the two handlers, since the try block returns by itself.
  return kExitError;
}

}  // namespace cli
