/*
 * Runs the fuzz bytes through the export reader from memory and aborts if a resource it stashes or
 * a note it returns breaks a rule.
 */
#include "core/import/enex_reader.h"
#include "reliability/fuzz/fuzz_targets.h"
#include "reliability/fuzz/import_fuzz_checks.h"

#include <QBuffer>

namespace velmo::fuzz {

int enexReader(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  int stashed = 0;
  // Nothing is written: every resource "goes" to a path of its own.
  const ResourceStash stash = [&stashed](const QByteArray& resource, const QString&) -> std::optional<QString> {
    // The reader has to turn away an oversized resource before it calls the stash.
    if (resource.size() > kMaxImportedFileBytes) std::abort();
    return QStringLiteral("/resource/") + QString::number(stashed++);
  };
  ImportPlan plan = readEnex(device, QStringLiteral("fuzz"), stash);
  for (ImportedNote& note : plan.notes) {
    if (note.folderPath != QStringList{QStringLiteral("fuzz")}) std::abort();
    // The note is moved away here, so its folder must be checked first.
    checkImportedNote(std::move(note));
  }
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(enexReader)
