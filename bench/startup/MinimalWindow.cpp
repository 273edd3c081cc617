// The least a Qt Widgets program does to show a main window: the figure the start of Morvalen's
// window is set against.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(722, 520);
  window.show();
  return QApplication::exec();
}
