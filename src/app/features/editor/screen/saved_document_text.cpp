/*
 * Holds either a document not yet written out or its text: each setter drops the other form, and
 * text() converts on demand.
 */
#include "features/editor/screen/saved_document_text.h"

#include <utility>

namespace velmo {

void SavedDocumentText::setDocument(NoteDocument document) {
  pending_ = std::move(document);
  text_.clear();
}

void SavedDocumentText::setText(std::string text) {
  pending_.reset();
  text_ = std::move(text);
}

const std::string& SavedDocumentText::text() {
  if (pending_) {
    text_ = pending_->toText();
    pending_.reset();
  }
  return text_;
}

} // namespace velmo
