#pragma once

#include "core/document/note_document.h"
#include "core/store/model.h"
#include "core/store/note_summary.h"
#include "core/system/liveness.h"
#include "core/ui/v_layout.h"
#include "features/editor/editing/insert_kind.h"
#include "features/editor/screen/save_timer.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QStackedLayout;
class QVBoxLayout;

namespace velmo {

// The stored text of the document last loaded or saved, the one a flush compares with. A loaded document is kept
// as it is and written out only when its text is first asked for: a long note is shown before that work is done.
class SavedDocumentText {
public:
  void setDocument(NoteDocument document);
  void setText(std::string text);
  const std::string& text();
  bool pending() const { return pending_.has_value(); }

private:
  std::optional<NoteDocument> pending_;
  std::string text_;
};

class AttachmentViews;
class BlockEditor;
struct AttachmentServices;
class EditorFormatBar;
class EditorHeader;
class NotesNav;
class NotesSession;
class TagChips;
class TitleField;

// The screen of one note: header, trash banner, title and body. It edits a working copy and writes title and body
// through the session 800 ms after the last edit, at once when the application is hidden, before a header action
// and on the phone back action, and (deferred) when the screen goes away. A change made elsewhere reloads the note
// while there is no unsaved local edit; otherwise it is merged with the edits, which are then saved over it.
class NoteEditor : public QWidget {
  Q_OBJECT

public:
  static constexpr int kSaveDelayMs = 800;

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
  // value ("export", "pdf", "print").
  void setExportHandler(std::function<void(const QString& format, const Note&)> handler) {
    exportHandler_ = std::move(handler);
  }

  // Runs a menu entry ("pin", "move", "export", "pdf", "print", "trash") as the note menu does.
  QCoro::Task<> runMenuAction(QString value);
  void restore();
  QCoro::Task<> deleteForever();

  const QString& noteId() const { return noteId_; }
  BlockEditor* body() const { return body_; }
  TitleField* title() const { return title_; }
  TagChips* tagChips() const { return tags_; }
  EditorHeader* header() const { return header_; }
  EditorFormatBar* formatBar() const { return formatBar_; }
  bool isDirty() const { return dirty_; }
  bool isMissing() const { return missing_; }
  bool isReadOnly() const;
  int generation() const { return generation_; }

protected:
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void load();
  NoteDocument parse(std::optional<Note>& note) const;
  void attach(const NoteDocument& document);
  void edited();
  void onSessionChanged();
  // Runs `change` (which replaces the document) keeping the caret and the scroll position where the text allows.
  void keepingView(const std::function<void()>& change);
  // Merges the unsaved edits with `stored`, changed elsewhere, over the version last loaded or saved.
  void mergeStored(Note stored);
  // Tells the person that edits from elsewhere were merged in where both sides changed the same text.
  void announceMerge(int conflicts);
  void showNoteState();
  void applyLayout(VLayout layout);
  void togglePin();
  void changeTags(const QStringList& tags);
  // The title and the tag chips take the height they need at the body's width.
  void fitTitleBox();
  QCoro::Task<> moveToFolder();
  void moveToTrash();
  void leavePageIfPhone();
  // The note as stored now; when it is gone, the one shown, with the document last loaded or saved.
  Note freshNote(const Note& shown);
  void afterOwnSave(const NoteSummary& saved);
  // Takes over the stored note's fields for the header, keeping the document read at load.
  void showStored(const NoteSummary& stored);

  QString noteId_;
  NotesSession& session_;
  NotesNav& nav_;
  std::unique_ptr<SaveTimer> saveTimer_;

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

  std::optional<Note> note_;
  VLayout layout_ = VLayout::desktop;
  int generation_ = 0;
  bool dirty_ = false;
  bool saving_ = false;
  bool missing_ = false;
  bool closing_ = false;
  bool loading_ = false;
  SavedDocumentText lastSavedDocument_;
  QString lastSavedTitle_;
  Timestamp knownModified_;
  qint64 lastSeenRevision_ = 0;
  std::function<void()> leavePage_;
  std::function<void(InsertKind, BlockEditor&)> insertHandler_;
  std::function<void(const QString& format, const Note&)> exportHandler_;
  Liveness liveness_; // last member
};

} // namespace velmo
