#pragma once

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/sync/sync_timings.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/screen/note_editor.h"
#include "features/editor/screen/save_timer.h"
#include "gui/ui/kit_gui_fixture.h"
#include "support/memory_secret_store.h"
#include "support/named_widgets.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <memory>

namespace velmo::testing {

// A save delay whose clock the test steps: `advance` fires the pending save once its time has come.
class ManualSaveTimer : public SaveTimer {
public:
  void start(int delayMs, std::function<void()> fire) override {
    // Starting again while a save is pending replaces it and counts from now: 800 started at 0 and
    // again at 500 is due at 1300.
    deadline_ = now_ + delayMs;
    fire_ = std::move(fire);
  }
  void cancel() override { fire_ = nullptr; }
  bool pending() const override { return static_cast<bool>(fire_); }
  void advance(int ms) {
    now_ += ms;
    if (fire_ && now_ >= deadline_) {
      // The callback is moved out and cleared before it runs, so a `start` made inside it stays
      // pending for a later step.
      auto fire = std::move(fire_);
      fire_ = nullptr;
      fire();
    }
  }

private:
  qint64 now_ = 0;
  qint64 deadline_ = 0;
  std::function<void()> fire_;
};

// A session over a temporary store with no service behind it (item operations need none), and editors whose save
// clock the test steps.
class NoteEditorTest : public KitGuiTest {
protected:
  void SetUp() override {
    SyncTimings timings;
    // An hour is far longer than a test runs, so neither interval starts a sync by itself.
    timings.debounce = std::chrono::hours(1);
    timings.periodic = std::chrono::hours(1);
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    session = std::make_unique<NotesSession>(
        std::make_unique<NotesApi>(nowhere), QDir(dir.path()).filePath(QStringLiteral("blobs")),
        std::make_unique<VelmoIdLogin>(nowhere.toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                                       [](const QUrl&) { return false; }),
        std::make_unique<test::MemorySecretStore>(),
        LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), timings);
  }

  void TearDown() override {
    // The editor holds a reference to the session, so it goes first, and events it leaves behind
    // run before the session is disposed.
    editor.reset();
    QCoreApplication::processEvents();
    session->dispose();
  }

  Note seedNote(const QString& title, const std::string& doc, bool trashed = false) {
    Note note = Note::create();
    note.title = title;
    note.doc = Json::parse(doc);
    // Dated an hour back, so a later save would show as a newer time.
    note.updatedAt = Timestamp::now().addSecs(-3600);
    if (trashed) note.trashedAt = Timestamp::now().addSecs(-60);
    session->store().saveNote(note);
    return note;
  }

  NoteEditor& open(const QString& noteId, int width = 1200) {
    auto timer = std::make_unique<ManualSaveTimer>();
    clock = timer.get();
    editor = std::make_unique<NoteEditor>(noteId, *session, nav, nullptr, std::move(timer));
    editor->resize(width, 800);
    editor->show();
    QCoreApplication::processEvents();
    return *editor;
  }

  Note stored(const QString& id) { return *session->note(id); }

  // The first block of the body whose text is `text`; invalid when there is none.
  QTextBlock bodyBlock(const QString& text) const {
    QTextBlock block = editor->body()->document()->begin();
    while (block.isValid() && block.text() != text)
      block = block.next();
    return block;
  }

  // The caret to the end of `block`, and `typed` typed there.
  void typeAtEndOf(const QTextBlock& block, const QString& typed) {
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->body()->setTextCursor(cursor);
    test::typeText(editor->body(), typed);
  }

  QTemporaryDir dir;
  std::unique_ptr<NotesSession> session;
  NotesNav nav;
  std::unique_ptr<NoteEditor> editor;
  ManualSaveTimer* clock = nullptr;
};

} // namespace velmo::testing
