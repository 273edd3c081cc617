#include <QApplication>

#include "app/Haupt.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName("Morvalen");
  app::TFormHaupt formHaupt(QCoreApplication::applicationDirPath().toStdString());
  // The dialogs belong to the main window and end with it.
  ui::CreateDialogs(formHaupt);
  ui::OfferLanguageAtStart(formHaupt);
  formHaupt.show();
  return QApplication::exec();
}
