#pragma once

#include "core/store/model.h"

#include <string_view>

namespace velmo {

// Reads JSON text into the same value as Json::parse(text), key order and number kinds included, and throws what
// that throws. Stored items are read on every list and every opened note; the common text (objects, arrays,
// strings, integers) is read here without the library's character-by-character lexer, anything else by the library.
Json parseJson(std::string_view text);

} // namespace velmo
