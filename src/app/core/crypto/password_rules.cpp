/*
 * Judges a new password by length, common words and simple patterns, and returns the first problem
 * found. The order matters: the length check runs first, so the later checks never see an empty or
 * very short password. Length and variety are counted in code points, the other checks work on
 * UTF-16 units.
 */
#include "core/crypto/password_rules.h"

#include <QList>
#include <QSet>
#include <QStringView>
#include <array>

namespace velmo {
namespace {

constexpr int kMinCodePoints = 12;
constexpr int kMinRestAfterCommonWords = 6;
constexpr int kMaxSimpleDistinct = 4;

// Order matters: at each position the first listed word that matches is the one removed.
constexpr std::array<QStringView, 11> kCommonWords = {
    u"password", u"qwerty",   u"123456", u"йцукен", u"пароль", u"velmo",
    u"notes",    u"iloveyou", u"admin",  u"111111", u"abc123",
};

bool isLineTerminator(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// One left-to-right pass removing every listed word; nothing when no word occurs at all.
std::optional<QString> withoutCommonWords(const QString& lower) {
  QString rest;
  bool found = false;
  qsizetype i = 0;
  while (i < lower.size()) {
    const QStringView tail = QStringView(lower).mid(i);
    qsizetype skip = 0;
    for (const QStringView word : kCommonWords) {
      if (tail.startsWith(word)) {
        skip = word.size();
        break;
      }
    }
    if (skip > 0) {
      found = true;
      i += skip;
    } else {
      rest.append(lower.at(i++));
    }
  }
  // "No word found" is kept apart from an empty rest: "passwordqwerty" leaves an empty string,
  // which must count as common, while a password without listed words must pass this rule.
  if (!found) {
    return std::nullopt;
  }
  return rest;
}

// One UTF-16 unit (not a line terminator) repeated to the end.
bool isOneRepeatedUnit(const QString& password) {
  if (password.size() < 2 || isLineTerminator(password.at(0))) {
    return false;
  }
  for (const QChar c : password) {
    if (c != password.at(0)) {
      return false;
    }
  }
  return true;
}

// Each unit must differ from the one before by exactly one, up or down, and the direction may
// change: "abcdefghijkl" and "121212121212" both match.
bool isStepSequence(const QString& password) {
  for (qsizetype i = 1; i < password.size(); ++i) {
    const int step = int(password.at(i).unicode()) - int(password.at(i - 1).unicode());
    if (step != 1 && step != -1) {
      return false;
    }
  }
  return true;
}

qsizetype distinctCodePoints(const QList<uint>& codePoints) {
  return QSet<uint>(codePoints.begin(), codePoints.end()).size();
}

} // namespace

std::optional<QString> passwordProblem(const QString& password) {
  const QList<uint> codePoints = password.toUcs4();
  if (codePoints.size() < kMinCodePoints) {
    return QStringLiteral("short");
  }
  // Lower-casing makes "PassWord" match too. "password12345" is long enough with 13 characters,
  // but only "12345" is left of it, five units against the required six, so it is "common".
  if (const auto rest = withoutCommonWords(password.toLower()); rest && rest->size() < kMinRestAfterCommonWords) {
    return QStringLiteral("common");
  }
  if (isOneRepeatedUnit(password) || isStepSequence(password)) {
    return QStringLiteral("simple");
  }
  // Catches short alphabets in any order: "abcdabcdabcd" is no step sequence, yet has only four
  // distinct characters.
  if (distinctCodePoints(codePoints) <= kMaxSimpleDistinct) {
    return QStringLiteral("simple");
  }
  return std::nullopt;
}

} // namespace velmo
