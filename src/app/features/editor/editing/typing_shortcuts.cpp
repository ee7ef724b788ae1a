/*
 * Builds one ordered table of typing shortcuts and runs it against a typed character. Several
 * entries share a character, so their order in the table is their precedence: a handler that
 * returns false passes the same cursor on to the next.
 */
#include "features/editor/editing/typing_shortcuts.h"

#include "features/editor/editing/block_commands.h"
#include "features/editor/editing/block_editing.h"

namespace velmo {

std::vector<CharacterShortcut> buildCharacterShortcuts(std::function<bool(QTextCursor&)> slashCommand) {
  const QChar enter = QLatin1Char('\n');
  // The Enter entries run from the special case to the general one, with the plain split last.
  std::vector<CharacterShortcut> shortcuts = {
      {enter, QStringLiteral("enter inside code block"), codeEnterShortcut},
      {QLatin1Char('`'), QStringLiteral("three backticks to code block"), codeFenceShortcut},
      {enter, QStringLiteral("enter in list items and headings"), listEnterShortcut},
      {enter, QStringLiteral("enter splits the block"), splitBlockShortcut},
  };
  // These come before the inline markers, which share '-', '*' and '_': a third '-' is tried as
  // "---" before "--" can become a dash.
  for (const char c : {' ', '-', '*', '_'}) {
    const QChar typed = QLatin1Char(c);
    shortcuts.push_back({typed, QStringLiteral("markdown block"),
                         [typed](QTextCursor& cursor) { return markdownBlockShortcut(cursor, typed); }});
  }
  shortcuts.push_back({QLatin1Char(' '), QStringLiteral("typed address to link"),
                       [](QTextCursor& cursor) { return autoLinkShortcut(cursor, QLatin1Char(' ')); }});
  for (const char c : {'`', '*', '_', '~', ')', '-', '>'}) {
    const QChar typed = QLatin1Char(c);
    shortcuts.push_back({typed, QStringLiteral("inline markdown"),
                         [typed](QTextCursor& cursor) { return inlineMarkdownShortcut(cursor, typed); }});
  }
  shortcuts.push_back({QLatin1Char('/'), QStringLiteral("show the slash menu"), std::move(slashCommand)});
  return shortcuts;
}

bool runCharacterShortcuts(const std::vector<CharacterShortcut>& shortcuts, QTextCursor& cursor, QChar typed) {
  for (const CharacterShortcut& shortcut : shortcuts) {
    // An empty handler is skipped, so a missing slashCommand leaves "/" unhandled here.
    if (shortcut.character == typed && shortcut.handler && shortcut.handler(cursor)) return true;
  }
  return false;
}

} // namespace velmo
