// The note screen on a note of 10,000 mixed blocks: opening it to the first painted frame, one typed character in
// the middle to the repainted frame (95th percentile), a flush (document to JSON, store write, index update), and a
// version written elsewhere with three paragraphs changed arriving while an edit is unsaved: the merge and its
// application to the live document, to the repainted frame (median); and such a version arriving with nothing
// unsaved, written into the live document as it is (median).
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/sync/sync_engine.h"
#include "core/theme/velmo_theme.h"
#include "editor/bench_document.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/screen/note_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo {
namespace {

constexpr int kBlocks = 10'000;
constexpr int kOpenRounds = 7;
constexpr int kKeystrokes = 200;
constexpr int kSaveRounds = 15;
constexpr int kMergeRounds = 15;

std::unique_ptr<NoteEditor> openEditor(NotesSession& session, NotesNav& nav, const QString& noteId) {
  auto editor = std::make_unique<NoteEditor>(noteId, session, nav);
  editor->resize(1280, 820);
  editor->show();
  editor->repaint();
  (void)editor->grab();
  return editor;
}

// The stored version with three paragraphs far apart changed, as another device would have written it.
Note changedElsewhere(Note note, int round) {
  Json& blocks = note.doc["document"]["children"];
  int changed = 0;
  for (std::size_t i = 1000 + 97 * static_cast<std::size_t>(round); changed < 3 && i < blocks.size(); i += 1500) {
    while (i < blocks.size() && blocks[i]["type"] != "paragraph")
      ++i;
    if (i >= blocks.size()) break;
    Json& text = blocks[i]["data"]["delta"][0]["insert"];
    text = "elsewhere " + std::to_string(round) + " " + text.get<std::string>();
    ++changed;
  }
  note.updatedAt = Timestamp::fromMicros(note.updatedAt.micros() + 1000);
  return note;
}

void typeCharacter(BlockEditor& body) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&body, &press);
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmo::applyVelmoTheme(app);
  using namespace velmo;

  // An optional argument limits the run to the figures whose name contains it, a second one caps the rounds of
  // each (both for profiling one of them).
  const std::string only = argc > 1 ? argv[1] : "";
  const int cap = argc > 2 ? std::max(1, std::atoi(argv[2])) : kKeystrokes;
  const auto rounds = [&](int count) { return std::min(count, cap); };
  const auto wanted = [&](const char* name) {
    return only.empty() || std::string(name).find(only) != std::string::npos;
  };

  QTemporaryDir dir;
  const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
  NotesNav nav;
  Note note = session->createNote(std::nullopt);
  note.title = QStringLiteral("Ten thousand blocks");
  note.doc = makeDocument(kBlocks).toJson();
  session->saveNote(note);

  std::vector<bench::Sample> opens;
  for (int round = 0; round < (wanted("editor_open_10k_blocks_ms") ? rounds(kOpenRounds) : 0); ++round) {
    const bench::Stopwatch watch;
    std::unique_ptr<NoteEditor> editor = openEditor(*session, nav, note.id);
    opens.push_back(watch.elapsed());
    editor->hide();
    editor.reset();
    QCoreApplication::processEvents();
  }
  if (!opens.empty()) bench::report("editor_open_10k_blocks_ms", opens, 0.5);

  std::unique_ptr<NoteEditor> editor = openEditor(*session, nav, note.id);
  BlockEditor& body = *editor->body();
  // Typing happens in a note that has been open a while: the editor lays out the part beyond the first screen in
  // the background, and that layout is complete by then.
  body.document()->size();
  const QTextBlock middle = body.document()->findBlockByNumber(body.document()->blockCount() / 2);
  QTextCursor caret(middle);
  caret.movePosition(QTextCursor::EndOfBlock);
  body.setTextCursor(caret);
  body.ensureCursorVisible();
  body.setFocus();
  // A window paints only once the platform has exposed it, which takes a turn of the event loop; the work the
  // editor leaves to the event loop after opening is done by then too, the blocks prepared for saving last.
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 500 || !editor->windowHandle()->isExposed() || body.storedTextPreparation().running())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  body.viewport()->repaint();

  std::vector<bench::Sample> keystrokes;
  for (int i = 0; i < (wanted("editor_keystroke_10k_blocks_ms") ? rounds(kKeystrokes) : 0); ++i) {
    const bench::Stopwatch watch;
    typeCharacter(body);
    // The frame Qt paints for the keystroke: the region the edit and the caret marked dirty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    keystrokes.push_back(watch.elapsed());
  }
  if (!keystrokes.empty()) bench::report("editor_keystroke_10k_blocks_ms", keystrokes, 0.95);

  std::vector<bench::Sample> saves;
  for (int i = 0; i < (wanted("editor_save_10k_blocks_ms") ? rounds(kSaveRounds) : 1); ++i) {
    typeCharacter(body);
    const bench::Stopwatch watch;
    editor->flush();
    saves.push_back(watch.elapsed());
  }
  if (wanted("editor_save_10k_blocks_ms")) bench::report("editor_save_10k_blocks_ms", saves, 0.5);
  if (editor->isDirty() || session->note(note.id)->doc == note.doc) {
    std::fprintf(stderr, "the flushes did not write the note\n");
    return 1;
  }

  std::vector<bench::Sample> merges;
  const int undoBefore = body.document()->availableUndoSteps();
  for (int i = 0; i < (wanted("editor_apply_remote_change_10k_blocks_ms") ? rounds(kMergeRounds) : 0); ++i) {
    typeCharacter(body); // unsaved here
    session->store().saveNote(changedElsewhere(*session->note(note.id), i));
    const bench::Stopwatch watch;
    emit session->sync().changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    merges.push_back(watch.elapsed());
    editor->flush();
  }
  if (!merges.empty()) {
    if (body.document()->availableUndoSteps() <= undoBefore + static_cast<int>(merges.size())) {
      std::fprintf(stderr, "the versions from elsewhere were not applied in place\n");
      return 1;
    }
    bench::report("editor_apply_remote_change_10k_blocks_ms", merges, 0.5);
  }

  // The same change arriving with nothing unsaved: written into the shown document as it is, not reloaded.
  std::vector<bench::Sample> takes;
  const int generation = editor->generation();
  for (int i = 0; i < (wanted("editor_take_remote_change_10k_blocks_ms") ? rounds(kMergeRounds) : 0); ++i) {
    session->store().saveNote(changedElsewhere(*session->note(note.id), kMergeRounds + i));
    const bench::Stopwatch watch;
    emit session->sync().changed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    takes.push_back(watch.elapsed());
  }
  if (!takes.empty()) {
    if (editor->generation() != generation || editor->isDirty()) {
      std::fprintf(stderr, "the versions from elsewhere were not taken in place\n");
      return 1;
    }
    bench::report("editor_take_remote_change_10k_blocks_ms", takes, 0.5);
  }
  editor.reset();
  session->dispose();
  return 0;
}
