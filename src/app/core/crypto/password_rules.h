#pragma once

#include <QString>
#include <optional>

namespace velmo {

// The quality rules for a new notes password: nothing when acceptable, else "short", "common" or "simple".
std::optional<QString> passwordProblem(const QString& password);

} // namespace velmo
