#pragma once

#include "core/document/note_document.h"

#include <optional>
#include <string>

namespace velmo {

// The stored text of the document last loaded or saved, the one a flush compares with. A loaded document is kept
// as it is and written out only when its text is first asked for: a long note is shown before that work is done.
class SavedDocumentText {
public:
  void setDocument(NoteDocument document);
  void setText(std::string text);
  const std::string& text();
  bool pending() const { return pending_.has_value(); }

private:
  std::optional<NoteDocument> pending_;
  std::string text_;
};

} // namespace velmo
