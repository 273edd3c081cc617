#include "platform/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform {

// The library's own later call of FcInit finds the configuration read and returns at once.
void ReadFontConfiguration() { FcInit(); }

}  // namespace platform
