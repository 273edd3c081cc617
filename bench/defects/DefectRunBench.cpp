// A copy-mode defect search through the real main window, side by side with the bare loop of
// end-of-image tests and copies over the same files.
//
//   defect_run_bench TREE RUNS   TREE as end_of_image_bench generates it; one warming pass of
//                                each, then RUNS of each in turn, and the medians
//
// Every window run starts over a fresh program folder, so that its target folder is empty; the
// window is shown, so that its progress panel paints as it would on a screen.
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Summary.h"
#include "app/Haupt.h"
#include "defects/DefectSearch.h"
#include "defects/EndOfImage.h"
#include "platform/FileSystem.h"
#include "ui/FolderView.h"

namespace {

using defectbench::Clock;
using defectbench::ScratchFolder;

// Closes every modal dialog with its OK button, and notes when the first one appeared: the
// moment the run's work was done. It watches for dialogs being shown instead of polling with a
// timer, so that the run's event processing has no timer of the benchmark's own to serve.
class MessageCloser : public QObject {
 public:
  MessageCloser() { qApp->installEventFilter(this); }
  ~MessageCloser() override { qApp->removeEventFilter(this); }
  int Closed() const { return closed_; }
  double SecondsUntilSeen(Clock::time_point start) const {
    if (closed_ == 0) throw std::runtime_error("no message appeared");
    return std::chrono::duration<double>(firstSeen_ - start).count();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isModal()) {
      if (closed_++ == 0) firstSeen_ = Clock::now();
      QMetaObject::invokeMethod(
          this, [dialog = QPointer<QWidget>(static_cast<QWidget*>(watched))] { Answer(dialog); },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static void Answer(QWidget* dialog) {
    if (!dialog) return;
    if (auto* ok = dialog->findChild<QPushButton*>("OK")) {
      ok->click();
    } else {
      std::fprintf(stderr, "a dialog without an OK button appeared\n");
      dialog->close();
    }
  }

  int closed_ = 0;
  Clock::time_point firstSeen_;
};

int FilesIn(const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  return static_cast<int>(entries.size());
}

template <typename T>
T* Control(const QObject& form, const char* name) {
  T* control = form.findChild<T*>(name);
  if (!control) throw std::runtime_error(std::string("no control ") + name);
  return control;
}

struct WindowFigures {
  double untilMessage = 0;  // from the click to the message that ends the run
  double whole = 0;         // from the click until the handler returns
  // Parts of the run's cost, each measured alone on the same window afterwards.
  double eventTurns = 0;  // the run's call to process events, once per file, on its clock
  double message = 0;     // the closing message, from its call until it is seen
};

double EventTurns(app::TFormHaupt& form, std::size_t turns) {
  const auto start = Clock::now();
  for (std::size_t i = 0; i < turns; ++i) form.ProcessEvents();
  return defectbench::SecondsSince(start);
}

double MessageAlone(app::TFormHaupt& form) {
  MessageCloser closer;
  const auto start = Clock::now();
  form.ShowMessage(form.LoadText(9012), ui::MessageKind::Information, {ui::DialogButton::OK});
  return closer.SecondsUntilSeen(start);
}

WindowFigures WindowRun(const std::string& tree, std::size_t fileCount, int expectedDefective) {
  const ScratchFolder program("program");
  std::string programDir = program.Path();
  programDir.pop_back();  // as the program knows its folder, from its own path
  app::TFormHaupt form(programDir);
  form.show();
  QCoreApplication::processEvents();
  if (!form.DirectoryListBox1()->SetDirectory(tree))
    throw std::runtime_error("the folder tree does not take " + tree);
  Control<QCheckBox>(form, "CheckBox_DDS01")->setChecked(true);

  WindowFigures figures;
  int messages = 0;
  {
    MessageCloser closer;
    const auto start = Clock::now();
    Control<QPushButton>(form, "BitBtn_DDS01")->click();
    figures.whole = defectbench::SecondsSince(start);
    figures.untilMessage = closer.SecondsUntilSeen(start);
    messages = closer.Closed();
  }

  const int shown = Control<QLabel>(form, "Label_DDS02")->text().toInt();
  const int copied = FilesIn(form.State().DefectTargetDir);
  if (messages != 1 || shown != expectedDefective || copied != expectedDefective)
    throw std::runtime_error("the window run went wrong: " + std::to_string(messages) +
                             " messages, " + std::to_string(shown) + " defective shown, " +
                             std::to_string(copied) + " copied");
  figures.eventTurns = EventTurns(form, fileCount);
  figures.message = MessageAlone(form);
  return figures;
}

double BareLoop(const std::vector<std::string>& files, int expectedDefective) {
  const ScratchFolder target("defekt");
  const std::uint8_t padWidth = defects::PadWidth(static_cast<std::int32_t>(files.size()));
  const auto start = Clock::now();
  std::int32_t defective = 0;
  for (const std::string& path : files) {
    if (!defects::TestEndOfImage(path)) continue;
    ++defective;
    platform::CopyFileNoOverwrite(
        path, defects::DefectTargetName(target.Path(), defective, padWidth, path));
  }
  const double seconds = defectbench::SecondsSince(start);
  if (defective != expectedDefective || FilesIn(target.Path()) != expectedDefective)
    throw std::runtime_error("the bare loop went wrong");
  return seconds;
}

double Collection(const std::string& tree) {
  const auto start = Clock::now();
  defectbench::TreeFiles(tree);
  return defectbench::SecondsSince(start);
}

int Measure(const std::string& tree, int runs) {
  const std::vector<std::string> files = defectbench::TreeFiles(tree);
  int defective = 0;
  for (const std::string& path : files)
    defective += defectbench::EndingOf(path) == defectbench::Ending::Defective ? 1 : 0;

  BareLoop(files, defective);
  WindowRun(tree, files.size(), defective);
  std::vector<double> collection, bare, untilMessage, whole, eventTurns, message;
  for (int run = 0; run < runs; ++run) {
    collection.push_back(Collection(tree));
    bare.push_back(BareLoop(files, defective));
    const WindowFigures window = WindowRun(tree, files.size(), defective);
    untilMessage.push_back(window.untilMessage);
    whole.push_back(window.whole);
    eventTurns.push_back(window.eventTurns);
    message.push_back(window.message);
  }

  using defectbench::Median;
  const double bareLoop = Median(bare);
  const double windowRun = Median(untilMessage);
  std::printf("defect search, copy mode, %zu files, %d defective, median of %d runs\n",
              files.size(), defective, runs);
  std::printf("%-44s %9s %9s\n", "", "ms", "us/file");
  const auto row = [&files](const char* what, double seconds) {
    std::printf("%-44s %9.1f %9.2f\n", what, seconds * 1e3,
                seconds * 1e6 / static_cast<double>(files.size()));
  };
  row("collection of the work list alone", Median(collection));
  row("bare loop: test + copy of the defective", bareLoop);
  row("window: click to the closing message", windowRun);
  row("window: click until the handler returns", Median(whole));
  std::printf("parts of the window's extra cost, each measured alone:\n");
  row("  event processing called before every file", Median(eventTurns));
  row("  closing message, until it is seen", Median(message));
  std::printf(
      "window / bare loop: %.2f (target at most 1.2); "
      "window / (collection + bare loop): %.2f\n",
      windowRun / bareLoop, windowRun / (Median(collection) + bareLoop));
  benchsummary::PrintResult(
      "defects window", "copy-mode run of " + std::to_string(files.size()) + " files",
      benchsummary::Milliseconds(windowRun), "bare loop " + benchsummary::Milliseconds(bareLoop),
      windowRun / bareLoop, 1.2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: defect_run_bench TREE RUNS\n");
    return 2;
  }
  try {
    return Measure(platform::WithSeparator(args[0].toStdString()), args[1].toInt());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
