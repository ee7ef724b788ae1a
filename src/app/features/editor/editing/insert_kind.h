#pragma once

#include "core/document/name_table.h"

#include <array>
#include <optional>
#include <string_view>

namespace velmo {

// What the editor asks the file pickers for: pictures only, or any files.
enum class InsertKind { image, file };

// The one table of the Insert menu's entry values, in the enum's order.
inline constexpr std::array<std::string_view, 2> kInsertKindNames = {"image", "file"};

constexpr std::string_view insertKindName(InsertKind kind) {
  return kInsertKindNames[static_cast<std::size_t>(kind)];
}
constexpr std::optional<InsertKind> insertKindNamed(std::string_view name) {
  return enumNamed<InsertKind>(kInsertKindNames, name);
}

} // namespace velmo
