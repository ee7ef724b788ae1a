#pragma once

#include <QString>

namespace velmo {

// The account state that decides which top-level screen is shown.
enum class NotesStatus { loading, signedOut, createVault, unlock, ready };

// "loading", "signedOut", … — for diagnostics and tests, never shown to the user.
QString statusName(NotesStatus status);

} // namespace velmo
