#pragma once

#include "core/document/field_merge.h"

#include <optional>
#include <string>

namespace velmo {

// Three-way merge of a block's styled text (a "delta" array of {"insert", "attributes"} runs). Each side is diffed
// with base word by word (a word is a run of letters and digits; any other character stands alone), so a changed
// word counts as changed as a whole: the changes of each side are taken when they touch different words (two
// insertions at one place both stay, theirs first), and a character restyled on one side keeps that style. None
// when both sides changed the same words differently. Entries without a text "insert" carry no characters and are
// not kept.
std::optional<Json> mergeDelta(const Json& base, const Json& mine, const Json& theirs);

// The same rule for unstyled text (a title).
std::optional<std::string> mergePlainText(const std::string& base, const std::string& mine, const std::string& theirs);

} // namespace velmo
