#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace velmo {

// The address a link is stored with: trimmed; http, https, mailto and tel kept as typed; a bare mail address gets
// "mailto:"; everything else (other schemes included) gets "https://" so that a link can only open as a web address,
// mail or a phone number. nullopt for blank input.
std::optional<QString> normalizeUrl(const QString& text);

// What a stored link opens. Links from other devices or old documents may hold any scheme; they go through the same
// normalisation, so a "file:" or "javascript:" target never reaches the desktop as such.
std::optional<QUrl> openableUrl(const QString& href);

// A web address typed at the end of `text`: the last word when it begins with "http://", "https://" or "www."
// (any letter case) followed by a letter or digit, without opening brackets or quotes before it and closing
// punctuation after it. `href` is its normalised form.
struct TypedAddress {
  qsizetype start = 0;
  qsizetype length = 0;
  QString href;
};
std::optional<TypedAddress> typedAddressAtEnd(const QString& text);

} // namespace velmo
