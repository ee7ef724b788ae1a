#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace velmo {

// The block of "key: value" lines between two "---" lines at the very top of a Markdown file, as far as a note
// takes anything from it: its title and its tags. Tags may be a flow list (tags: ["work", "plans 2027"], quotes
// optional), a block list ("tags:" then lines "  - work"), or one bare value.
struct FrontMatter {
  std::optional<QString> title;
  QStringList tags;
  std::string_view body; // the text after the block (the whole text when there is none)
};

// A text that does not open with a closed front-matter block has none: its whole text is the body.
FrontMatter readFrontMatter(std::string_view text);

} // namespace velmo
