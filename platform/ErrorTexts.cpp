/*
 * Supplies error messages from a replaceable source, with the caller's German wording as the
 * fallback. The functions for particular errors fetch a text through ErrorText and put the path in
 * with FillIn. The source is shared by all threads and guarded by a mutex.
 */
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/FileSystem.h"

namespace platform {

namespace {

std::mutex g_errorTextsMutex;
std::shared_ptr<const ErrorTextSource> g_errorTexts;

}  // namespace

void SetErrorTexts(ErrorTextSource source) {
  // An empty function is stored as null, so ErrorText needs just one test before the call.
  auto shared = source ? std::make_shared<const ErrorTextSource>(std::move(source)) : nullptr;
  const std::lock_guard<std::mutex> lock(g_errorTextsMutex);
  g_errorTexts = std::move(shared);
}

std::string ErrorText(std::int32_t id, std::string_view german) {
  std::shared_ptr<const ErrorTextSource> source;
  {
    // The lock covers only the copying of the pointer. The source runs unlocked and may itself
    // call SetErrorTexts, and the copy keeps it alive if it is replaced during the call.
    const std::lock_guard<std::mutex> lock(g_errorTextsMutex);
    source = g_errorTexts;
  }
  std::string text = source ? (*source)(id) : std::string();
  return text.empty() ? std::string(german) : text;
}

std::string FillIn(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string filled;
  const std::string_view* value = values.begin();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t mark = text.find("%s", at);
    // "a %s b %s" with the single value "x" gives "a x b %s"; surplus values are ignored. The
    // search goes on behind the mark in the original text, so a "%s" within a path stays
    // untouched.
    if (mark == std::string_view::npos || value == values.end()) {
      filled += text.substr(at);
      break;
    }
    filled.append(text.substr(at, mark - at)).append(*value++);
    at = mark + 2;
  }
  return filled;
}

std::string OpenErrorText(const std::string& path) {
  // The literal is split because a hex escape takes in every hex digit after it, here the letter
  // f.
  return FillIn(ErrorText(kOpenErrorTextId,
                          "Datei %s kann nicht ge\xC3\xB6"
                          "ffnet werden"),
                {path});
}

std::string CreateErrorText(const std::string& path) {
  return FillIn(ErrorText(kCreateErrorTextId, "Datei %s kann nicht erstellt werden"), {path});
}

std::string ChangedMeanwhileErrorText(const std::string& path) {
  return FillIn(ErrorText(kChangedMeanwhileErrorTextId,
                          "Datei %s wurde inzwischen von einem anderen Programm ge\xC3\xA4"
                          "ndert und bleibt, wie sie ist"),
                {path});
}

std::string OutOfMemoryErrorText(const std::string& path) {
  return FillIn(ErrorText(kOutOfMemoryErrorTextId,
                          "Zu wenig Arbeitsspeicher f\xC3\xBC"
                          "r Datei %s"),
                {path});
}

StreamErrorText::operator const char*() const {
  // Every wording ever used is kept, so a text handed out outlives a later change of language.
  static std::mutex mutex;
  static std::set<std::string> texts;
  std::string text = ErrorText(id_, german_);
  const std::lock_guard<std::mutex> lock(mutex);
  // Elements of a std::set do not move when others are added, so earlier pointers stay valid; a
  // repeated text yields the one already stored.
  return texts.insert(std::move(text)).first->c_str();
}

}  // namespace platform
