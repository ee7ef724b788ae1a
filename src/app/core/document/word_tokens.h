#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace velmo {

// UTF-8 text as code points and back, for diffs that must not split a character.
inline std::u32string codePoints(const std::string& utf8) {
  const QList<uint> ucs4 = QString::fromStdString(utf8).toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

inline std::string utf8Of(const std::u32string& text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// A text cut into words (runs of letters and digits) and single other characters: a diff over these never pairs a
// letter inside one word with a letter inside another, which would splice words typed on two sides into each other.
struct WordTokens {
  std::vector<std::size_t> starts; // and the text's length at the end

  explicit WordTokens(const std::u32string& text) {
    for (std::size_t i = 0; i < text.size();) {
      starts.push_back(i);
      if (!QChar::isLetterOrNumber(text[i])) {
        ++i;
        continue;
      }
      while (i < text.size() && QChar::isLetterOrNumber(text[i]))
        ++i;
    }
    starts.push_back(text.size());
  }
  std::size_t size() const { return starts.size() - 1; }
  std::size_t length(std::size_t k) const { return starts[k + 1] - starts[k]; }
};

} // namespace velmo
