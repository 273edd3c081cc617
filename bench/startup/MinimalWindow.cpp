// The least a Qt Widgets program does to show a main window: the figure the start of Morvalen's
// window is set against. Built a second time with one menu and one label, the least a window
// with text does: it reads the font configuration and lays out text before it is shown.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
#ifdef WITH_TEXT
  window.menuBar()->addMenu("Datei");
  window.setCentralWidget(new QLabel("Morvalen"));
#endif
  window.resize(722, 520);
  window.show();
  return QApplication::exec();
}
