#pragma once

#include <QString>

#include <optional>

namespace velmo {

// The address a link is stored with: trimmed; http, https, mailto and tel kept as typed; a bare mail address gets
// "mailto:"; everything else (other schemes included) gets "https://" so that a link can only open as a web address,
// mail or a phone number. nullopt for blank input.
std::optional<QString> normalizeUrl(const QString& text);

}  // namespace velmo
