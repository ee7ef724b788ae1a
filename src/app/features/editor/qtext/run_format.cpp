#include "features/editor/qtext/run_format.h"

#include "features/editor/qtext/block_format.h"

#include <QFont>
#include <QStringList>

namespace velmo {
namespace {

const QStringList& monospaceFamilies() {
  static const QStringList families = {QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                                       QStringLiteral("monospace")};
  return families;
}

void setFlag(DocJson& attributes, InlineStyle style, bool shown) {
  const std::string key(inlineStyleKey(style));
  if (shown) {
    if (!attributeSet(attributes, key)) attributes[key] = true;
  } else if (attributeSet(attributes, key)) {
    attributes.erase(key);
  }
}

} // namespace

QTextCharFormat charFormatFor(const DocJson& attributes) {
  if (!attributes.is_object() || attributes.empty()) return {};
  return charFormatFor(attributes, jsonToQString(attributes));
}

QTextCharFormat charFormatFor(const DocJson& attributes, const QString& storedAttributes) {
  QTextCharFormat format;
  format.setProperty(blockprop::kRunAttributes, storedAttributes);
  if (attributeSet(attributes, InlineStyle::bold)) format.setFontWeight(QFont::Bold);
  if (attributeSet(attributes, InlineStyle::italic)) format.setFontItalic(true);
  if (attributeSet(attributes, InlineStyle::underline)) format.setFontUnderline(true);
  if (attributeSet(attributes, InlineStyle::strikethrough)) format.setFontStrikeOut(true);
  if (attributeSet(attributes, InlineStyle::code)) {
    format.setProperty(blockprop::kInlineCode, true);
    format.setFontFamilies(monospaceFamilies());
    format.setFontFixedPitch(true);
  }
  if (const auto href = attributes.find(inlineStyleKey(InlineStyle::link));
      href != attributes.end() && href->is_string()) {
    format.setAnchor(true);
    format.setAnchorHref(QString::fromStdString(href->get<std::string>()));
  }
  return format;
}

DocJson runAttributes(const QTextCharFormat& format) {
  DocJson attributes = DocJson::object();
  if (format.hasProperty(blockprop::kRunAttributes)) {
    attributes = jsonFromQString(format.stringProperty(blockprop::kRunAttributes));
    if (!attributes.is_object()) attributes = DocJson::object();
  }
  setFlag(attributes, InlineStyle::bold, format.fontWeight() >= QFont::DemiBold);
  setFlag(attributes, InlineStyle::italic, format.fontItalic());
  setFlag(attributes, InlineStyle::underline, format.fontUnderline());
  setFlag(attributes, InlineStyle::strikethrough, format.fontStrikeOut());
  setFlag(attributes, InlineStyle::code, format.boolProperty(blockprop::kInlineCode));
  const QString href = format.isAnchor() ? format.anchorHref() : QString();
  if (!href.isEmpty()) {
    const std::string target = href.toStdString();
    const std::string linkKey(inlineStyleKey(InlineStyle::link));
    const auto stored = attributes.find(linkKey);
    if (stored == attributes.end() || !stored->is_string() || stored->get<std::string>() != target) {
      attributes[linkKey] = target;
    }
  } else {
    attributes.erase(std::string(inlineStyleKey(InlineStyle::link)));
  }
  return attributes;
}

} // namespace velmo
