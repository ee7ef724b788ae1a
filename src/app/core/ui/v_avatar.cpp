/*
 * Paints a round badge whose initials and gradient are both derived from the name at paint time,
 * so a new name only has to be stored and repainted. The same name gets the same gradient on every
 * run, because the hash has no random seed.
 */
#include "core/ui/v_avatar.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cstdint>
#include <cstdlib>

namespace velmo {

using colors::argb;

namespace {

// The first `count` grapheme clusters of `word`, so that an emoji or a letter with combining marks stays whole.
QString leadingCharacters(const QString& word, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  qsizetype end = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype next = finder.toNextBoundary();
    // The finder returns -1 past the end, so a word shorter than `count` is returned whole.
    if (next < 0) {
      break;
    }
    end = next;
  }
  return word.left(end);
}

constexpr QRgb kGradients[4][2] = {
    {0xFFC21E4A, 0xFF6B0A22},
    {0xFFE0587E, 0xFF7A1430},
    {0xFF7A0E2E, 0xFF2A0010},
    {0xFFD42A5C, 0xFF7A0E2E},
};

} // namespace

VAvatar::VAvatar(const QString& name, int size, QWidget* parent) : QWidget(parent), name_(name), size_(size) {
  setFixedSize(size_, size_);
}

void VAvatar::setName(const QString& name) {
  name_ = name;
  update();
}

QString VAvatar::initials(const QString& name) {
  static const QRegularExpression kWhiteSpace(QStringLiteral("\\s+"));
  const QStringList words = name.trimmed().split(kWhiteSpace, Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    return QStringLiteral("?");
  }
  // A single "anna" gives "AN", while "anna maria lee" gives "AM": words after the second are
  // ignored.
  if (words.size() == 1) {
    return leadingCharacters(words[0], 2).toUpper();
  }
  return (leadingCharacters(words[0], 1) + leadingCharacters(words[1], 1)).toUpper();
}

int VAvatar::gradientIndex(const QString& name) {
  // 32-bit FNV-1a over the UTF-16 code units of the lower-cased name, read as a signed number.
  uint32_t hash = 2166136261u;
  for (const QChar c : name.toLower()) {
    hash ^= c.unicode();
    // Unsigned arithmetic wraps modulo 2^32, which the hash relies on.
    hash *= 16777619u;
  }
  const auto value = static_cast<int32_t>(hash);
  // Widened to 64 bits first, since the lowest 32-bit value has no positive counterpart. The sign
  // matters to the result: 0xFFFFFFFD reads as -3 and gives index 3, whereas unsigned it would
  // give 1.
  return static_cast<int>(std::abs(static_cast<int64_t>(value)) % 4);
}

void VAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the one-pixel outline inside the widget.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const auto& pair = kGradients[gradientIndex(name_)];
  QLinearGradient fill(circle.topLeft(), circle.bottomRight());
  fill.setColorAt(0, argb(pair[0]));
  fill.setColorAt(1, argb(pair[1]));
  p.setPen(QPen(argb(0x38FFFFFF), 1));
  p.setBrush(fill);
  p.drawEllipse(circle);
  p.setPen(Qt::white);
  p.setFont(VelmoFonts::inter(0.36 * size_, QFont::DemiBold));
  p.drawText(QRectF(rect()), Qt::AlignCenter, initials(name_));
}

} // namespace velmo
