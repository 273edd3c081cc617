#include "platform/FontConfiguration.h"

namespace platform {

// Windows keeps its fonts registered with the system; there is nothing to read ahead.
void ReadFontConfiguration() {}

}  // namespace platform
