#include <QApplication>

#include "app/Application.h"
#include "app/Haupt.h"
#include "platform/ProgramFolder.h"
#include "ui/Dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::NameApplication();
  app::TFormHaupt formHaupt(
      platform::ProgramFolder(QCoreApplication::applicationDirPath().toStdString()));
  formHaupt.ShowStartPaths(app::StartPaths(argc, argv));
  // The dialogs belong to the main window and end with it.
  ui::CreateDialogs(formHaupt);
  ui::OfferLanguageAtStart(formHaupt);
  formHaupt.show();
  return QApplication::exec();
}
