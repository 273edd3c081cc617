/*
 * Turns the refusal stored in a RecodeResult into one line for the user. A switch picks the
 * wording of the reason, the library's own message is put behind it in brackets, and the whole is
 * set into a frame text.
 */
#include "platform/FileSystem.h"
#include "reduce/LosslessRecode.h"

namespace reduce {

std::string NotOptimisedText(const RecodeResult& result) {
  std::string reason;
  // There is no default: a refusal added to the enum without a case here would give the frame text
  // with an empty reason.
  switch (result.refusal) {
    case RecodeRefusal::None:
    case RecodeRefusal::NotSmaller:
      return {};
    case RecodeRefusal::TooLarge:
      reason = platform::ErrorText(1851, "zu gro\xC3\x9F");
      break;
    case RecodeRefusal::Unreadable:
      reason = platform::ErrorText(1852, "kein lesbares Bild");
      break;
    case RecodeRefusal::Arithmetic:
      reason = platform::ErrorText(1853, "arithmetisch kodiert");
      break;
    case RecodeRefusal::Lossless:
      reason = platform::ErrorText(1854, "verlustfreies oder hierarchisches JPEG");
      break;
    case RecodeRefusal::Precision:
      reason = platform::ErrorText(1855, "nicht 8 Bit je Abtastwert");
      break;
    case RecodeRefusal::Damaged:
      // The literal is split because a hex escape takes in every hex digit after it: the d of
      // "digte" would otherwise become part of \xA4.
      reason = platform::ErrorText(1856,
                                   "besch\xC3\xA4"
                                   "digte oder abgeschnittene Bilddaten");
      break;
    case RecodeRefusal::Mismatch:
      reason = platform::ErrorText(1857,
                                   "die Pr\xC3\xBC"
                                   "fung der neuen Daten fand einen Unterschied");
      break;
  }
  if (!result.detail.empty()) reason += " (" + result.detail + ")";
  return platform::FillIn(platform::ErrorText(1850, "nicht optimiert: %s"), {reason});
}

}  // namespace reduce
