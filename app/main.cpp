#include <QApplication>

#include "app/Application.h"
#include "app/Haupt.h"
#include "platform/FontConfiguration.h"
#include "platform/ProgramFolder.h"
#include "ui/Dialogs.h"
#include "ui/Pictures.h"

int main(int argc, char** argv) {
  app::ReadAhead fontConfiguration(platform::ReadFontConfiguration);
  QApplication application(argc, argv);
  // Before the first widget exists.
  fontConfiguration.Wait();
  // Ends before the application object does.
  app::ReadAhead fontDatabase(app::ReadFontDatabase);
  app::NameApplication();
  ui::UseOwnPictures();
  app::TFormHaupt formHaupt(
      platform::ProgramFolder(QCoreApplication::applicationDirPath().toStdString()));
  formHaupt.ShowStartPaths(app::StartPaths(argc, argv));
  ui::OfferLanguageAtStart(formHaupt);
  // The result pages and the dialogs, which belong to the main window and end with it, follow
  // its first frame.
  formHaupt.show();
  return QApplication::exec();
}
