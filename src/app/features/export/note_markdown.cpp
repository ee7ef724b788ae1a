#include "features/export/note_markdown.h"

#include "core/store/model.h"

namespace velmo {
namespace {

bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The title as the text of one heading: every kind of line break becomes a space (a break would end the heading
// and turn the rest into body text), and the characters Markdown reads as markup are escaped, so the title shows
// as typed and cannot become a link, a picture or HTML.
QString headingText(const QString& title) {
  static const QString kMarkup = QStringLiteral("\\`*_[]<>#~|&");
  QString text;
  text.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    const QChar ch = title[i];
    if (ch == u'\r' && i + 1 < title.size() && title[i + 1] == u'\n') continue;
    if (ch == u'\n' || ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator ||
        ch == QChar(0x85)) {
      text += u' ';
      continue;
    }
    if (kMarkup.contains(ch)) text += u'\\';
    text += ch;
  }
  return text;
}

void appendJsonString(const QString& text, QString& out) {
  out += u'"';
  for (const QChar ch : text) {
    switch (ch.unicode()) {
    case u'"':
      out += QStringLiteral("\\\"");
      break;
    case u'\\':
      out += QStringLiteral("\\\\");
      break;
    case u'\n':
      out += QStringLiteral("\\n");
      break;
    case u'\r':
      out += QStringLiteral("\\r");
      break;
    case u'\t':
      out += QStringLiteral("\\t");
      break;
    default:
      if (ch.unicode() < 0x20) {
        out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
      } else {
        out += ch;
      }
    }
  }
  out += u'"';
}

} // namespace

QString tagsFrontMatter(const QStringList& tags) {
  if (tags.isEmpty()) return {};
  QString block = QStringLiteral("---\ntags: [");
  for (qsizetype i = 0; i < tags.size(); ++i) {
    if (i > 0) block += QStringLiteral(", ");
    appendJsonString(tags[i], block);
  }
  block += QStringLiteral("]\n---\n");
  return block;
}

QString noteMarkdown(const Note& note, bool english, const BlobNameLookup& blobName, const BlobNameLookup& copiedAs) {
  std::string body = docToMarkdown(note.doc, blobName, copiedAs);
  while (!body.empty() && isTrailingSpace(body.back()))
    body.pop_back();
  QString title = note.title.trimmed();
  if (title.isEmpty()) title = english ? QStringLiteral("Untitled") : QStringLiteral("Без названия");
  return tagsFrontMatter(note.tags) + QStringLiteral("# ") + headingText(title) + QStringLiteral("\n\n") +
         QString::fromStdString(body) + u'\n';
}

AttachmentMap noteAttachments(const Note& note, const BlobNameLookup& blobName) {
  return noteAttachments(note.doc, blobName);
}

BlobNameLookup copiedAsLookup(AttachmentCopies copies) {
  return [copies = std::move(copies)](const std::string& blobId) -> std::optional<std::string> {
    const QString id = QString::fromStdString(blobId);
    for (const auto& [copied, fileName] : copies)
      if (copied == id) return fileName.toStdString();
    return std::nullopt;
  };
}

} // namespace velmo
