#pragma once

#include <QChar>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <vector>

namespace velmo {

// One typing shortcut: tried for its character; true when it handled the character (it then is not typed as is).
struct CharacterShortcut {
  QChar character;
  QString key;
  std::function<bool(QTextCursor&)> handler;
};

// Enter ("\n") inside a code block and the "```" fence first, then the Markdown block, list and inline shortcuts,
// and last `slashCommand` for "/".
std::vector<CharacterShortcut> buildCharacterShortcuts(std::function<bool(QTextCursor&)> slashCommand);

// Tries the shortcuts registered for `typed` in list order and stops at the first that handles it.
bool runCharacterShortcuts(const std::vector<CharacterShortcut>& shortcuts, QTextCursor& cursor, QChar typed);

} // namespace velmo
