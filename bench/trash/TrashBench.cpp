// Deleting 1,000 marked duplicates through the duplicate result page of the real main window,
// against `gio trash` putting the same number of files into the same trash; and filling the
// result list with 100,000 lines and scrolling it to its end.
//
// usage: trash_bench WORK_FOLDER [RUNS]   (HOME and XDG_DATA_HOME are set to WORK_FOLDER/home)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Summary.h"
#include "app/Haupt.h"
#include "duplicates/DuplicateResultPage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCopies = 1000;
constexpr std::size_t kFileSize = 64 * 1024;
constexpr int kLongList = 100000;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const std::size_t mid = figures.size() / 2;
  return figures.size() % 2 ? figures[mid] : (figures[mid - 1] + figures[mid]) / 2;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Content of a picture of block `block`: the same for its base and its copy, other for others.
std::string Content(int block) {
  std::string bytes(kFileSize, '\0');
  unsigned state = 2166136261u ^ static_cast<unsigned>(block);
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Answers every question with Yes as soon as it is shown.
class Answerer : public QObject {
 public:
  Answerer() { qApp->installEventFilter(this); }
  ~Answerer() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isModal()) {
      QMetaObject::invokeMethod(
          this,
          [dialog = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (auto* yes = dialog ? dialog->findChild<QPushButton*>("Yes") : nullptr) yes->click();
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

std::size_t FilesIn(const fs::path& folder) {
  std::error_code ec;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, ec), {}));
}

// The page deletes the copies of kCopies blocks of a base and one copy each.
double PageRun(const fs::path& work, const fs::path& trash) {
  const fs::path pictures = work / "page";
  fs::create_directories(pictures);
  std::vector<std::string> lines;
  for (int block = 0; block < kCopies; ++block) {
    const std::string bytes = Content(block);
    for (const char* role : {"base", "copy"}) {
      const std::string path = (pictures / (role + std::to_string(block) + ".jpg")).string();
      Write(path, bytes);
      lines.push_back(path);
    }
    lines.emplace_back();
  }
  fs::create_directories(work / "program");
  app::TFormHaupt form((work / "program").string());
  form.show();
  form.CompleteWindow();  // the result page, without waiting for the first frame
  duplicates::FillResultList(form.findChild<QListWidget*>("ListBox_Dup02"), lines);
  form.findChild<QPushButton*>("BitBtn_Dup04")->click();
  form.findChild<QPushButton*>("BitBtn_Dup01")->click();
  Answerer answerer;
  sync();  // what the set-up wrote is not flushed in the middle of the measurement
  const Clock::time_point start = Clock::now();
  form.findChild<QPushButton*>("BitBtn_Dup02")->click();
  const double seconds = SecondsSince(start);
  const int left = form.findChild<QListWidget*>("ListBox_Dup02")->count();
  if (left != 2 * kCopies || FilesIn(pictures) != kCopies || FilesIn(trash / "files") != kCopies)
    throw std::runtime_error("the page did not delete exactly the copies");
  fs::remove_all(pictures);
  fs::remove_all(work / "program");
  return seconds;
}

// `gio trash` takes kCopies files of the same size in one call.
double GioRun(const fs::path& work, const fs::path& trash) {
  const fs::path pictures = work / "gio";
  fs::create_directories(pictures);
  std::vector<std::string> arguments = {"gio", "trash"};
  for (int block = 0; block < kCopies; ++block) {
    arguments.push_back((pictures / ("copy" + std::to_string(block) + ".jpg")).string());
    Write(arguments.back(), Content(block));
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  sync();
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "gio", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start gio");
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = SecondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || FilesIn(trash / "files") != kCopies)
    throw std::runtime_error("gio trash failed");
  fs::remove_all(pictures);
  return seconds;
}

struct LongListFigures {
  double fill;
  double scroll;
};

LongListFigures LongListRun(const fs::path& work) {
  std::vector<std::string> lines;
  for (int i = 0; i < kLongList; ++i)
    lines.push_back(i % 3 == 2 ? std::string()
                               : "/home/user/Bilder/Urlaub " + std::to_string(i / 300) + "/IMG_" +
                                     std::to_string(i) + ".jpg");
  fs::create_directories(work / "program");
  app::TFormHaupt form((work / "program").string());
  form.show();
  form.CompleteWindow();  // the result page, without waiting for the first frame
  form.findChild<QPushButton*>("BitBtn_Dup04")->click();
  auto* list = form.findChild<QListWidget*>("ListBox_Dup02");
  QApplication::processEvents();
  Clock::time_point start = Clock::now();
  duplicates::FillResultList(list, lines);
  QApplication::processEvents();
  const double fill = SecondsSince(start);
  start = Clock::now();
  QScrollBar* bar = list->verticalScrollBar();
  for (int step = 0; step < 100; ++step) {
    bar->setValue(bar->maximum() * step / 99);
    list->viewport()->repaint();
  }
  const double scroll = SecondsSince(start) / 100;
  if (list->count() != kLongList) throw std::runtime_error("the long list is not complete");
  fs::remove_all(work / "program");
  return {fill, scroll};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_FOLDER [RUNS]\n", argv[0]);
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  // The trash GIO uses is chosen once, at its first use: before anything else.
  const fs::path home = work / "home";
  const fs::path trash = home / "data/Trash";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::vector<double> page, gio, fill, scroll;
  try {
    // Turn about first, so that neither side always meets what the other left to the disk.
    for (int run = 0; run < runs; ++run) {
      for (int side = 0; side < 2; ++side) {
        fs::remove_all(trash);
        if ((run + side) % 2 == 0)
          page.push_back(PageRun(work, trash));
        else
          gio.push_back(GioRun(work, trash));
      }
      const LongListFigures figures = LongListRun(work);
      fill.push_back(figures.fill);
      scroll.push_back(figures.scroll);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trash_bench: %s\n", error.what());
    return 1;
  }
  const double ratio = Median(page) / Median(gio);
  std::printf("deleting %d marked duplicates of %zu KiB (median of %d runs)\n", kCopies,
              kFileSize / 1024, runs);
  std::printf("  result page (compare, then trash)  %8.3f s\n", Median(page));
  std::printf("  gio trash, one call                %8.3f s\n", Median(gio));
  std::printf("  ratio                              %8.2f  (at most 1.50)\n", ratio);
  std::printf("result list of %d lines\n", kLongList);
  std::printf("  filled and shown                   %8.3f s\n", Median(fill));
  std::printf("  one scroll step with repaint       %8.4f s\n", Median(scroll));
  benchsummary::PrintResult("trash", std::to_string(kCopies) + " duplicates into the trash",
                            benchsummary::Milliseconds(Median(page)),
                            "gio trash " + benchsummary::Milliseconds(Median(gio)), ratio, 1.5);
  benchsummary::PrintResult("trash", std::to_string(kLongList) + "-line result list shown",
                            benchsummary::Milliseconds(Median(fill)), "-", std::nullopt,
                            std::nullopt);
  return ratio <= 1.5 ? 0 : 1;
}
