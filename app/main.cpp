#include <QApplication>

#include "app/Haupt.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Morvalen");
  app::TFormHaupt formHaupt(QCoreApplication::applicationDirPath().toStdString());
  formHaupt.show();
  return QApplication::exec();
}
