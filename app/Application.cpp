#include "app/Application.h"

#include <QGuiApplication>

namespace app {

void NameApplication() { QGuiApplication::setApplicationName(kProgramName); }

}  // namespace app
