#include "features/editor/qtext/block_look.h"

#include "features/editor/qtext/block_format.h"

#include <QTextBlockFormat>

namespace velmo {
namespace {

bool is(const QString& type, const char* name) {
  return type == QLatin1String(name);
}

int headingLevel(const QTextBlockFormat& format) {
  const DocJson data = jsonFromQString(format.stringProperty(blockprop::kData));
  if (!data.is_object()) return 1;
  const auto level = data.find("level");
  if (level == data.end() || !level->is_number()) return 1;
  return std::clamp(static_cast<int>(level->get<double>()), 1, 6);
}

// Pixel line height of text in a block: font size × line-height factor of the type.
qreal lineHeightOf(const QString& type, const QTextBlockFormat& format) {
  if (is(type, "heading")) {
    switch (headingLevel(format)) {
    case 1:
      return 28 * 1.25;
    case 2:
      return 22 * 1.3;
    case 3:
      return 18 * 1.35;
    default:
      return 16 * 1.4;
    }
  }
  if (is(type, "code")) return 13.5 * 1.5;
  return blocklook::kBaseFontSize * blocklook::kBaseLineHeight;
}

} // namespace

qreal blockSpaceAbove(const QString& type) {
  if (is(type, "heading")) return 12;
  if (is(type, "image")) return 8;
  if (is(type, "attachment")) return 6;
  if (is(type, "code")) return blocklook::kCodeSpace;
  if (is(type, "divider")) return 10;
  return 4;
}

qreal blockSpaceBelow(const QString& type) {
  if (is(type, "heading")) return 4;
  return blockSpaceAbove(type);
}

qreal markerGutter(const QString& type) {
  if (is(type, "bulleted_list")) return blocklook::kBulletGutter;
  if (is(type, "todo_list")) return blocklook::kTodoGutter;
  if (is(type, "numbered_list")) return blocklook::kNumberGutter;
  if (is(type, "quote")) return blocklook::kQuoteGutter;
  return 0;
}

void applyBlockLook(QTextBlockFormat& format) {
  QString type = format.stringProperty(blockprop::kType);
  if (type.isEmpty()) type = QStringLiteral("paragraph");
  const qreal indent = blocklook::kIndentPerDepth * format.intProperty(blockprop::kDepth);
  const bool code = is(type, "code");
  const qreal padY = code ? blocklook::kCodePaddingY : 0;
  format.setTopMargin(blockSpaceAbove(type) + padY);
  format.setBottomMargin(blockSpaceBelow(type) + padY);
  format.setLeftMargin(indent + markerGutter(type) + (code ? blocklook::kCodePaddingX : 0));
  format.setRightMargin(code ? blocklook::kCodePaddingX : 0);
  if (isAtomicType(type.toStdString()) || is(type, "table")) {
    format.clearProperty(QTextFormat::LineHeight);
    format.clearProperty(QTextFormat::LineHeightType);
  } else {
    format.setLineHeight(lineHeightOf(type, format), QTextBlockFormat::FixedHeight);
  }
}

} // namespace velmo
