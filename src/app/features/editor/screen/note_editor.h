#pragma once

#include "core/document/note_document.h"
#include "core/store/model.h"
#include "core/system/liveness.h"
#include "core/ui/v_layout.h"
#include "features/editor/editing/insert_kind.h"
#include "features/editor/screen/editor_header.h"
#include "features/editor/screen/note_saver.h"
#include "features/editor/screen/save_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QStackedLayout;
class QVBoxLayout;

namespace velmo {

class AttachmentViews;
class BlockEditor;
struct AttachmentServices;
class EditorFormatBar;
class EditorHeader;
class NotesNav;
class NotesSession;
class TagChips;
class TitleField;

// The screen of one note: header, trash banner, title and body. Its NoteSaver writes the edits and brings in versions
// written elsewhere; the screen shows what it loads or merges, keeping the caret and the scroll position.
class NoteEditor : public QWidget {
  Q_OBJECT

public:
  static constexpr int kSaveDelayMs = NoteSaver::kSaveDelayMs;

  NoteEditor(QString noteId, NotesSession& session, NotesNav& nav, QWidget* parent = nullptr,
             std::unique_ptr<SaveTimer> saveTimer = nullptr);
  ~NoteEditor() override;

  // Writes pending edits now, or (deferred) as a task right after the current one.
  void flush(bool deferred = false);

  // A note just made: the caret waits in the title, so typing names the note at once.
  void focusTitle();
  // The keyboard comes from the note list: the caret goes into the text (see BlockEditor::takeKeyboard).
  void typeIntoBody(const QString& typed);

  // Phone pages: the back button flushes and then calls `leave`.
  void setLeavePage(std::function<void()> leave);
  // The slash items Image and File (and the format bar) call this with the kind to insert.
  void setInsertHandler(std::function<void(InsertKind, BlockEditor&)> handler);
  // The file dialogs, the desktop and the attachment blobs used by inserting, pictures and cards (the session's and
  // Qt's unless replaced).
  void setAttachmentServices(AttachmentServices services);
  AttachmentViews* attachments() const { return attachments_; }
  // The menu entries "Export to Markdown", "Export as PDF…" and "Print…" hand the flushed note to this, with their
  // action (exportMarkdown, exportPdf or print).
  void setExportHandler(std::function<void(NoteAction format, const Note&)> handler) {
    exportHandler_ = std::move(handler);
  }
  // The menu entry "History" calls this once the edits are saved.
  void setHistoryHandler(std::function<void()> handler) { historyHandler_ = std::move(handler); }

  // Runs a menu entry as the note menu does.
  QCoro::Task<> runMenuAction(NoteAction action);
  void restore();
  QCoro::Task<> deleteForever();

  const QString& noteId() const { return noteId_; }
  BlockEditor* body() const { return body_; }
  TitleField* title() const { return title_; }
  TagChips* tagChips() const { return tags_; }
  EditorHeader* header() const { return header_; }
  EditorFormatBar* formatBar() const { return formatBar_; }
  bool isDirty() const { return saver_.isDirty(); }
  bool isMissing() const { return saver_.isMissing(); }
  bool isReadOnly() const { return saver_.isReadOnly(); }
  int generation() const { return generation_; }

protected:
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void load();
  void attach(const NoteDocument& document);
  void edited();
  // Runs `change` (which replaces the document) keeping the caret and the scroll position where the text allows.
  void keepingView(const std::function<void()>& change);
  // Shows a version written elsewhere (merged with the edits, or as stored when nothing was unsaved) by changing
  // only what differs from what is shown, as one undoable edit; false, with nothing changed, where the blocks do
  // not allow that.
  bool showInPlace(const MergedNote& merged);
  // Tells the person that edits from elsewhere were merged in where both sides changed the same text.
  void announceMerge(int conflicts);
  void showNoteState();
  void applyLayout(VLayout layout);
  // The title and the tag chips take the height they need at the body's width.
  void fitTitleBox();
  QCoro::Task<> moveToFolder();
  void moveToTrash();
  void leavePageIfPhone();

  QString noteId_;
  NotesSession& session_;
  NotesNav& nav_;

  QStackedLayout* stack_;
  EditorHeader* header_;
  QVBoxLayout* bannerSlot_;
  QPointer<QWidget> banner_;
  QWidget* headerDivider_;
  QWidget* titleBox_;
  TitleField* title_;
  TagChips* tags_;
  BlockEditor* body_;
  EditorFormatBar* formatBar_ = nullptr;
  AttachmentViews* attachments_ = nullptr;
  QWidget* missingView_;

  NoteSaver saver_;
  VLayout layout_ = VLayout::desktop;
  int generation_ = 0;
  bool closing_ = false;
  bool loading_ = false;
  std::function<void()> leavePage_;
  std::function<void(InsertKind, BlockEditor&)> insertHandler_;
  std::function<void(NoteAction format, const Note&)> exportHandler_;
  std::function<void()> historyHandler_;
  Liveness liveness_; // last member
};

} // namespace velmo
