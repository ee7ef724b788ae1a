#pragma once

#include "core/theme/material_icon.h"

// Glyphs of the Material Icons font that only the vault's screens use.
namespace velmo::vault_icons {
inline constexpr Icon kCreateNewFolder{0xe2cc};
inline constexpr Icon kSweep{0xf0ff}; // cleaning_services
inline constexpr Icon kSearchOff{0xea76};
inline constexpr Icon kNoteEdit{0xe745}; // edit_note
} // namespace velmo::vault_icons
