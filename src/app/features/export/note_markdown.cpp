#include "features/export/note_markdown.h"

#include "core/store/model.h"

namespace velmo {
namespace {

bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

QString noteMarkdown(const Note& note, bool english, const BlobNameLookup& blobName) {
  std::string body = docToMarkdown(note.doc, blobName);
  while (!body.empty() && isTrailingSpace(body.back()))
    body.pop_back();
  QString title = note.title.trimmed();
  if (title.isEmpty()) title = english ? QStringLiteral("Untitled") : QStringLiteral("Без названия");
  return QStringLiteral("# ") + title + QStringLiteral("\n\n") + QString::fromStdString(body) + u'\n';
}

AttachmentMap noteAttachments(const Note& note, const BlobNameLookup& blobName) {
  return noteAttachments(note.doc, blobName);
}

} // namespace velmo
