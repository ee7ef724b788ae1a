#include "core/import/markdown_note_reader.h"
#include "reliability/fuzz/fuzz_targets.h"
#include "reliability/fuzz/import_fuzz_checks.h"

namespace velmo::fuzz {

int markdownImport(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A folder with one picture, one file over the limit and one other note; every other link is broken.
  const LinkResolver resolve = [](const QString& path) -> LinkedFile {
    if (path.endsWith(QLatin1String(".png"))) return {LinkedFile::Kind::file, QStringLiteral("/p/") + path, 10};
    if (path.endsWith(QLatin1String(".bin"))) return {LinkedFile::Kind::file, path, kMaxImportedFileBytes + 1};
    if (path.endsWith(QLatin1String(".md"))) return {LinkedFile::Kind::note, path, 1};
    if (path.startsWith(QLatin1String(".."))) return {LinkedFile::Kind::outside, {}, 0};
    return {};
  };
  MarkdownNote read = readMarkdownNote(text, QStringLiteral("fuzz"), resolve);
  if (read.note.title.isEmpty()) std::abort(); // the file name is the last resort
  for (const ImportedFile& file : read.note.files) {
    if (file.size > kMaxImportedFileBytes) std::abort();
  }
  checkImportedNote(std::move(read.note));
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(markdownImport)
