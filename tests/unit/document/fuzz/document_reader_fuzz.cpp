// libFuzzer target for everything that reads a stored note document without Qt: the tolerant reader, the writer,
// the Markdown encoder and the attachment walk. Build with clang (see CMakeLists.txt); seeds: the corpus/ folder.
#include "core/document/markdown_encoder.h"
#include "core/document/note_document.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DocJson value = DocJson::parse(text, nullptr, false);
  if (!value.is_discarded()) {
    try {
      (void)docToMarkdown(value, [](const std::string& id) { return std::optional<std::string>(id + ".bin"); });
    } catch (const DocumentFormatError&) {
    }
    (void)noteAttachments(value);
  }
  if (const auto note = NoteDocument::parse(text)) {
    const std::string stored = note->toText();
    const auto again = NoteDocument::parse(stored);
    // The written form reads back to itself.
    if (!again || again->toText() != stored) std::abort();
  }
  return 0;
}
