/*
 * Translates between a run's stored JSON attributes and a QTextCharFormat. charFormatFor() sets
 * the Qt styles and keeps the whole JSON text as a property; runAttributes() starts from that text
 * and corrects the keys whose style no longer agrees. That is how keys without a Qt style survive
 * a round trip.
 */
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

// Writes only where the stored value and the shown style disagree. Bold switched off turns
// {"bold":true} into {}, not into a false value.
void setFlag(DocJson& attributes, const char* key, bool shown) {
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
  // This has to be the text of the same attributes, because runAttributes() reads it back and
  // never sees the object.
  format.setProperty(blockprop::kRunAttributes, storedAttributes);
  if (attributeSet(attributes, "bold")) format.setFontWeight(QFont::Bold);
  if (attributeSet(attributes, "italic")) format.setFontItalic(true);
  if (attributeSet(attributes, "underline")) format.setFontUnderline(true);
  if (attributeSet(attributes, "strikethrough")) format.setFontStrikeOut(true);
  if (attributeSet(attributes, "code")) {
    // runAttributes() recognises code by this property; the font settings alone would not bring
    // the attribute back.
    format.setProperty(blockprop::kInlineCode, true);
    format.setFontFamilies(monospaceFamilies());
    format.setFontFixedPitch(true);
  }
  if (const auto href = attributes.find("href"); href != attributes.end() && href->is_string()) {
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
  // Weights from 600 up count as bold, so semi-bold text does too, while 500 does not.
  setFlag(attributes, "bold", format.fontWeight() >= QFont::DemiBold);
  setFlag(attributes, "italic", format.fontItalic());
  setFlag(attributes, "underline", format.fontUnderline());
  setFlag(attributes, "strikethrough", format.fontStrikeOut());
  setFlag(attributes, "code", format.boolProperty(blockprop::kInlineCode));
  // An anchor without an address counts as no link.
  const QString href = format.isAnchor() ? format.anchorHref() : QString();
  if (!href.isEmpty()) {
    const std::string target = href.toStdString();
    const auto stored = attributes.find("href");
    if (stored == attributes.end() || !stored->is_string() || stored->get<std::string>() != target) {
      attributes["href"] = target;
    }
  } else {
    // The stored text may still name a link that the format no longer shows.
    attributes.erase("href");
  }
  return attributes;
}

} // namespace velmo
