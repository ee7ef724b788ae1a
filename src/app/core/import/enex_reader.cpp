/*
 * Turns an Evernote export into an ImportPlan in one pass over its XML. EnexFileReader gathers a
 * note into a NoteDraft, with Base64Stream decoding its resources while the XML reader delivers
 * them, and builds the finished note once its closing tag is reached. By then the note's resources
 * are known by their MD5, so the callback given to readEnml can turn a hash in the text into a
 * block. Notes and skips collect in plan_, which read() moves out at the end, so a reader serves
 * one call.
 */
#include "core/import/enex_reader.h"

#include "core/document/block_nodes.h"
#include "core/import/enml_reader.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QMimeDatabase>
#include <QSet>
#include <QTimeZone>
#include <QXmlStreamReader>

namespace velmo {
namespace {

// Base64 text decoded piece by piece as the reader delivers it, so that a 25 MB picture never sits in memory as
// text as well; past the size limit only the length is counted.
class Base64Stream {
public:
  // Takes the text in order, in pieces of any length. White space is dropped and ASCII characters
  // wait in pending_; a character outside ASCII cannot be Base64 and marks the whole resource as
  // damaged.
  void feed(QStringView text) {
    for (const QChar c : text) {
      if (c.isSpace()) continue;
      if (c.unicode() > 0x7F) {
        damaged_ = true;
        continue;
      }
      pending_ += static_cast<char>(c.unicode());
    }
    // Four characters hold three whole bytes, so groups of four can be decoded apart from each
    // other. With 10 characters waiting, 10 - 10 % 4 = 8 are decoded and 2 stay for the next
    // piece.
    decode(pending_.size() - pending_.size() % 4);
  }

  void finish() {
    // A rest of one character carries 6 bits, less than a byte, so data was lost. A rest of 2 or 3
    // is padded to a full group: "TWE" becomes "TWE=" and gives 2 bytes.
    if (pending_.size() % 4 == 1) damaged_ = true;
    while (pending_.size() % 4 != 0)
      pending_ += '=';
    decode(pending_.size());
  }

  bool damaged() const { return damaged_; }
  bool tooLarge() const { return size_ > kMaxImportedFileBytes; }
  const QByteArray& data() const { return data_; }
  // The MD5 of everything decoded, also past the limit, so that the text's reference to a resource left out for its
  // size is known as that one.
  QString hash() const { return QString::fromLatin1(md5_.result().toHex()); }

private:
  void decode(qsizetype length) {
    // After damage the input is still removed, so pending_ does not grow with the rest of the
    // resource, but it no longer counts towards the size or the hash.
    if (length <= 0 || damaged_) {
      pending_.remove(0, std::max<qsizetype>(length, 0));
      return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(pending_.left(length), QByteArray::AbortOnBase64DecodingErrors);
    pending_.remove(0, length);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
      damaged_ = true;
      return;
    }
    size_ += decoded.decoded.size();
    md5_.addData(decoded.decoded);
    // size_ only grows, so a stream over the limit stays over it: the bytes gathered so far are
    // freed, and later ones reach just the count and the MD5.
    if (tooLarge()) {
      data_.clear();
      data_.squeeze();
    } else {
      data_ += decoded.decoded;
    }
  }

  QByteArray pending_;
  QByteArray data_;
  qint64 size_ = 0;
  bool damaged_ = false;
  QCryptographicHash md5_{QCryptographicHash::Md5};
};

struct Resource {
  QByteArray data;
  QString mime;
  QString fileName;
  QString declaredHash; // an MD5 the export states beside the data, if it does
  QString hash;         // the MD5 of the data
  bool damaged = false;
  bool tooLarge = false;
};

struct NoteDraft {
  QString title;
  QByteArray content;
  std::optional<Timestamp> created;
  std::optional<Timestamp> updated;
  QStringList tags;
  std::vector<Resource> resources;
};

std::optional<Timestamp> enexTime(const QString& text) {
  // The quoted Z is matched as a plain letter, so parsing yields local time. setTimeZone then
  // keeps the clock reading and changes the zone: a text ending in T120000Z gives 12:00 UTC
  // whatever zone the machine is in.
  QDateTime time = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  if (!time.isValid()) return std::nullopt;
  time.setTimeZone(QTimeZone::utc());
  return Timestamp::fromDateTime(time);
}

// A name for a resource the export gave none: "image.png", "file.pdf", by its media type.
QString fallbackName(const QString& mime) {
  const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
  const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
  const QString stem = mime.startsWith(QLatin1String("image/")) ? QStringLiteral("image") : QStringLiteral("file");
  return suffix.isEmpty() ? stem : stem + u'.' + suffix;
}

class EnexFileReader {
public:
  EnexFileReader(QIODevice& device, const QString& folderName, const ResourceStash& stash,
                 const std::function<bool()>& cancelled)
      : xml_(&device), folderName_(folderName), stash_(stash), cancelled_(cancelled) {}

  ImportPlan read() {
    // A parse error also makes atEnd() true, so a fault ends the loop. readNote() consumes a whole
    // note, which is why cancelling takes effect between notes; it adds no skip by itself.
    while (!xml_.atEnd() && !stopped()) {
      if (xml_.readNext() == QXmlStreamReader::StartElement && xml_.name() == QLatin1String("note")) readNote();
    }
    if (xml_.hasError()) plan_.skips.push_back({folderName_, {}, SkipReason::unreadable});
    return std::move(plan_);
  }

private:
  bool stopped() const { return cancelled_ && cancelled_(); }

  void readNote() {
    NoteDraft draft;
    // Each branch must consume its element up to the end tag, or the next call would step into a
    // child or stop at the wrong end tag. The loop ends at the note's own end tag or at a fault.
    while (xml_.readNextStartElement()) {
      const auto name = xml_.name();
      if (name == QLatin1String("title")) {
        draft.title = xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      } else if (name == QLatin1String("content")) {
        draft.content = xml_.readElementText(QXmlStreamReader::IncludeChildElements).toUtf8();
      } else if (name == QLatin1String("created")) {
        draft.created = enexTime(xml_.readElementText(QXmlStreamReader::IncludeChildElements));
      } else if (name == QLatin1String("updated")) {
        draft.updated = enexTime(xml_.readElementText(QXmlStreamReader::IncludeChildElements));
      } else if (name == QLatin1String("tag")) {
        // Cut to 64 UTF-16 units before the comparison, so long tags that differ only after that
        // count as one. The first spelling stays: "Work" followed by "work" keeps "Work".
        const QString tag = xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().left(64);
        if (!tag.isEmpty() && !draft.tags.contains(tag, Qt::CaseInsensitive)) draft.tags << tag;
      } else if (name == QLatin1String("resource")) {
        draft.resources.push_back(readResource());
      } else {
        xml_.skipCurrentElement();
      }
    }
    // A fault inside the note drops the whole draft; read() then adds the skip for it.
    if (xml_.hasError()) return;
    finishNote(std::move(draft));
  }

  Resource readResource() {
    Resource resource;
    while (xml_.readNextStartElement()) {
      const auto name = xml_.name();
      if (name == QLatin1String("data")) {
        // Lower case, because the hex digits of hash() are lower case and the two are compared as
        // strings.
        resource.declaredHash = xml_.attributes().value(QLatin1String("hash")).toString().trimmed().toLower();
        Base64Stream stream;
        readText([&](QStringView text) { stream.feed(text); });
        stream.finish();
        resource.damaged = stream.damaged();
        resource.tooLarge = stream.tooLarge();
        resource.data = stream.data();
        resource.hash = stream.hash();
      } else if (name == QLatin1String("mime")) {
        resource.mime = xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toLower();
      } else if (name == QLatin1String("resource-attributes")) {
        while (xml_.readNextStartElement()) {
          if (xml_.name() == QLatin1String("file-name")) {
            resource.fileName = xml_.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else {
        xml_.skipCurrentElement();
      }
    }
    return resource;
  }

  // Hands the text of the current element to `take` piece by piece, up to its end.
  template <typename Take> void readText(Take take) {
    // The start tag is already read, so one end tag is due. Elements inside only move the depth;
    // their text is handed over too.
    int depth = 1;
    while (depth > 0 && !xml_.atEnd()) {
      switch (xml_.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::Characters:
        take(xml_.text());
        break;
      default:
        break;
      }
    }
  }

  // What blockFor needs to build a block for a kept resource; `file` is its index in the note's
  // files.
  struct StoredResource {
    std::size_t file = 0;
    bool picture = false;
    QString name;
    qint64 size = 0;
    bool used = false;
  };

  void finishNote(NoteDraft draft) {
    ImportedNote note;
    note.folderPath = {folderName_};
    note.title = draft.title;
    note.tags = draft.tags;
    note.createdAt = draft.created;
    note.updatedAt = draft.updated ? draft.updated : draft.created;
    note.source = folderName_ + QStringLiteral(": ") + (draft.title.isEmpty() ? QStringLiteral("…") : draft.title);

    QHash<QString, StoredResource> byHash;
    QSet<QString> leftOut;      // hashes of resources already listed as skipped
    std::vector<QString> order; // the resources in the order the export lists them, for those no text names
    std::vector<Resource> damaged;
    for (Resource& resource : draft.resources) {
      const QString name = resource.fileName.isEmpty() ? fallbackName(resource.mime) : resource.fileName;
      const QString& hash = resource.hash;
      if (resource.tooLarge) {
        plan_.skips.push_back({note.source, name, SkipReason::tooLarge});
        leftOut << hash;
        continue;
      }
      if (resource.damaged || (!resource.declaredHash.isEmpty() && resource.declaredHash != hash)) {
        plan_.skips.push_back({note.source, name, SkipReason::damaged});
        // The text may name the resource by either hash, so both are noted.
        leftOut << hash << resource.declaredHash;
        continue;
      }
      // The same data listed twice is stored once, under the name of the first copy.
      if (byHash.contains(hash)) continue;
      const std::optional<QString> path = stash_ ? stash_(resource.data, name) : std::nullopt;
      if (!path) {
        plan_.skips.push_back({note.source, name, SkipReason::unreadable});
        continue;
      }
      const bool picture = resource.mime.startsWith(QLatin1String("image/")) || isPictureName(name);
      // The index is taken before push_back, so it is the place the file gets on the next line;
      // with the two lines swapped it would point one too far.
      byHash.insert(hash, {note.files.size(), picture, name, resource.data.size(), false});
      note.files.push_back({*path, name, static_cast<qint64>(resource.data.size())});
      order.push_back(hash);
    }

    // Works on the entry inside byHash, not on a copy, so that `used` is still set when the
    // leftovers are sought below.
    const auto blockFor = [&](StoredResource& stored) {
      stored.used = true;
      const std::string placeholder = filePlaceholder(stored.file).toStdString();
      return stored.picture ? blobImageNode(placeholder, stored.name.toStdString())
                            : attachmentNode(placeholder, std::string(), stored.name.toStdString(), stored.size);
    };
    EnmlBlocks text = readEnml(draft.content, [&](const QString& hash) -> std::optional<Block> {
      const auto found = byHash.find(hash);
      if (found == byHash.end()) return std::nullopt;
      return blockFor(*found);
    });
    // Text that cannot be parsed costs the whole note; the skips already listed for its resources
    // stay in the plan.
    if (!text.readable) {
      plan_.skips.push_back({note.source, {}, SkipReason::unreadable});
      return;
    }
    if (text.encrypted) plan_.skips.push_back({note.source, {}, SkipReason::encrypted});
    // Pictures already listed as too large or damaged are taken out, so they are not reported
    // again as missing and do not cast doubt on the leftover files.
    text.missingMedia.removeIf([&](const QString& hash) { return leftOut.contains(hash); });
    note.doc.root.children = std::move(text.blocks);
    // A hash the text names that no resource has: when resources are left over, their data no longer matches the
    // hash it was saved under, so they are not trusted; otherwise the picture was never exported. With every named
    // resource found, the ones left over are files attached to the note without a place in its text.
    std::vector<QString> unused;
    // Walks `order` because a QHash has no fixed order of its own.
    for (const QString& hash : order) {
      if (!byHash.value(hash).used) unused.push_back(hash);
    }
    if (text.missingMedia.isEmpty()) {
      for (const QString& hash : unused)
        note.doc.root.children.push_back(blockFor(byHash[hash]));
    } else if (unused.empty()) {
      for (const QString& hash : text.missingMedia)
        plan_.skips.push_back({note.source, hash, SkipReason::missing});
    } else {
      for (const QString& hash : unused)
        plan_.skips.push_back({note.source, byHash.value(hash).name, SkipReason::damaged});
    }
    // A note with neither text nor files still gets one block to hold a cursor's worth of empty
    // text.
    if (note.doc.root.children.empty()) note.doc.root.children.push_back(paragraphNode());
    plan_.notes.push_back(std::move(note));
  }

  QXmlStreamReader xml_;
  QString folderName_;
  // Both callbacks are held by reference, so they must outlive the reader; readEnex keeps it for a
  // single statement.
  const ResourceStash& stash_;
  const std::function<bool()>& cancelled_;
  ImportPlan plan_;
};

} // namespace

ImportPlan readEnex(QIODevice& device, const QString& folderName, const ResourceStash& stash,
                    const std::function<bool()>& cancelled) {
  return EnexFileReader(device, folderName, stash, cancelled).read();
}

} // namespace velmo
