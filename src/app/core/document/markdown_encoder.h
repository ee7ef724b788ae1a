#pragma once

#include "core/document/note_document.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmo {

// The stored name of an attachment blob (the local store's record), when there is one.
using BlobNameLookup = std::function<std::optional<std::string>(const std::string& blobId)>;

// Blob id → attachment name, in the order the blocks are met; a repeated id keeps its first place.
using AttachmentMap = std::vector<std::pair<std::string, std::string>>;

// Markdown of a document's blocks. `copiedAs` gives the file name an attachment's copy got in "attachments" beside
// the exported note, when the export chose one; links point at it (else at the attachment's name). Throws
// DocumentFormatError when the document cannot be read.
std::string docToMarkdown(const DocJson& document, const BlobNameLookup& blobName = {},
                          const BlobNameLookup& copiedAs = {});
std::string docToMarkdown(const NoteDocument& document, const BlobNameLookup& blobName = {},
                          const BlobNameLookup& copiedAs = {});

// Attachments named by "attachment" blocks and blob images, walking the tree depth-first, parents first. An unreadable
// document gives nothing; a "blobId" that is not a string ends the walk with what was gathered so far.
AttachmentMap noteAttachments(const DocJson& document, const BlobNameLookup& blobName = {});

// The block's non-empty "name", else the blob record's name, else the blob id itself.
std::string nameOf(const Block& block, const std::string& blobId, const BlobNameLookup& blobName = {});

// "attachments/" + the name with spaces and parentheses percent-encoded; nothing else is encoded.
std::string attachmentLink(const std::string& name);

} // namespace velmo
