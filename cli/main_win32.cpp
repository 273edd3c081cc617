#include <windows.h>
// After windows.h, which the shell's header needs.
#include <io.h>
#include <shellapi.h>

#include <fcntl.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "platform/ProgramFolder.h"

namespace {

// The arguments as the user typed them: the C runtime's argv holds them in the ANSI code page,
// which cannot carry every name.
std::vector<std::string> Utf8Arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string argument(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
    arguments.push_back(std::move(argument));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  // Output is UTF-8 throughout: a console shows it as such, and a pipe or file gets the same
  // bytes as on Linux, line ends included, with no translation by the C runtime.
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  const int status = cli::RunCli(Utf8Arguments(), std::cout, std::cerr,
                                 platform::ProgramFolder(platform::ExecutableFolder()),
                                 ::_isatty(::_fileno(stderr)) != 0);
  std::cout.flush();
  return std::cout.good() ? status : 2;
}
