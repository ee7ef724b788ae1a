#pragma once

#include "core/document/note_document.h"
#include "features/editor/editing/insert_kind.h"

#include <QScrollArea>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace velmo {

class BlockEditor;
class NoteMenu;
class VButton;
class VIconButton;

// The strip of styling buttons above the note body: text styles, link, block types, table, divider and the Insert
// menu. It acts on the editor's selection and shows what is on at the caret. One row, compact enough to show every
// control in the editor column of a desktop window; it scrolls sideways when narrower.
class EditorFormatBar : public QScrollArea {
  Q_OBJECT

public:
  // Icon buttons sit edge to edge: their hover and "on" fills keep them apart.
  static constexpr int kButtonSize = 30;
  static constexpr int kVerticalPadding = 6;

  EditorFormatBar(BlockEditor& editor, std::function<void(InsertKind)> insert, QWidget* parent = nullptr);

  // The button with the given object name ("format-bold", "format-heading-2", …), or nullptr.
  VIconButton* button(const QString& name) const;
  VButton* insertButton() const { return insertButton_; }
  // Opens the Insert menu below its button; returns it (it deletes itself when closed).
  NoteMenu* openInsertMenu();

  // Lines the first glyph up with text that starts `textInset` from the left edge.
  void alignWithText(int textInset);

  // Shows the styles and block type at the editor's caret.
  void refresh();

private:
  // A button whose "on" state is recomputed by refresh().
  struct Toggle {
    VIconButton* button;
    std::function<bool()> active;
  };

  void addStyle(const QString& name, const char* icon, const QString& tooltip, InlineStyle style);
  void addBlockType(const QString& name, const char* icon, const QString& tooltip, BlockType type,
                    DocJson data = DocJson::object());
  VIconButton* addButton(const QString& name, const char* icon, const QString& tooltip, std::function<void()> action);
  void addSeparator();
  void applyBlockType(BlockType type, const DocJson& data);
  void insertBlock(const Block& block);

  BlockEditor& editor_;
  std::function<void(InsertKind)> insert_;
  QWidget* row_;
  std::vector<Toggle> toggles_;
  VButton* insertButton_ = nullptr;
};

} // namespace velmo
