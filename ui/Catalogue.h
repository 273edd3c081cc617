// The text catalogue compiled into the program: German texts under their id, English under
// id + 10000, Dutch under id + 20000.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The text stored under `id` exactly (UTF-8), or the empty string when there is none.
std::string CatalogueText(std::int32_t id);

// The text of id + languageOffset, at most 254 characters, the empty string when there is none.
// The offset is added whatever its value.
std::string LoadText(std::int32_t id, std::int32_t languageOffset);

// Words every text raised as an error from now on (file errors, the settings refusal) in the
// language of the offset; an offset that names none of the three languages gives German, as the
// message dialogs then speak German too.
void SetErrorLanguage(std::int32_t languageOffset);

// "<path> does not exist" in the language of the offset, with a separator after the path where
// the language's text brings none.
std::string MissingPathText(const std::string& path, std::int32_t languageOffset);

}  // namespace ui
