/*
 * Gives each task test its own window, navigation state and notes session, with the database and
 * blobs in a temporary directory. SetUp finishes the session's start before a test touches it,
 * addTask and findTask write and read through that session, and TearDown lets the widgets go
 * before disposing of it. Paths and locale are process-wide and set once per suite.
 */
#pragma once

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/system/app_paths.h"
#include "gui/ui/kit_gui_fixture.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"

#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>

namespace velmo::testing {

// A themed window, a session over a store of its own (nothing answers on the network) and English texts.
class TasksGuiTest : public KitGuiTest {
protected:
  static void SetUpTestSuite() {
    KitGuiTest::SetUpTestSuite();
    // Static, so the directory lasts until the program ends: the paths are initialised once, and
    // later suites keep using them.
    static QTemporaryDir dataDir;
    if (!AppPaths::isInitialised()) AppPaths::initAt(dataDir.path());
    AppSettings::instance().setLocale(QStringLiteral("en"));
  }

  void SetUp() override {
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
    session = std::make_unique<NotesSession>(
        std::make_unique<NotesApi>(nowhere), dir.filePath(QStringLiteral("blobs")),
        std::make_unique<VelmoIdLogin>(nowhere.toString(), QStringLiteral("velmonotes"),
                                       [](const QUrl&) { return false; }),
        std::make_unique<test::MemorySecretStore>(), LocalStore::open(dir.filePath(QStringLiteral("notes.db"))));
    test::awaitTask(session->init());
    window.resize(1280, 820);
  }

  void TearDown() override {
    window.close();
    waitUntil([] { return false; }, 50); // lets closing overlays and deferred deletes finish
    session->dispose();
  }

  Task addTask(const QString& title, std::optional<QDate> due, bool done = false,
               TaskPriority priority = TaskPriority::normal) {
    Task task = session->createTask(title, due);
    task.priority = priority;
    if (done) {
      // The toggle changes the stored task, so the copy is read again to return its completed
      // state.
      session->toggleTask(task);
      task = *findTask(task.id);
    } else if (priority != TaskPriority::normal) {
      session->saveTask(task);
    }
    return task;
  }

  // Searches the live tasks first, done ones included, then the trash. The result is a copy, so a
  // change to it needs saveTask to be stored.
  std::optional<Task> findTask(const QString& id) {
    for (const Task& t : session->tasks({.includeDone = true, .trash = false})) {
      if (t.id == id) return t;
    }
    for (const Task& t : session->tasks({.includeDone = true, .trash = true})) {
      if (t.id == id) return t;
    }
    return std::nullopt;
  }

  // Members are destroyed in reverse order: the window and its widgets first, then the navigation
  // and the session, and last the directory that holds the session's files.
  QTemporaryDir dir;
  std::unique_ptr<NotesSession> session;
  NotesNav nav;
  QMainWindow window;
};

} // namespace velmo::testing
