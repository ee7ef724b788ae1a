#pragma once

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/system/app_paths.h"
#include "gui/ui/kit_gui_fixture.h"
#include "integration/session/session_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace velmo::testing {

// A session for screens that need no service: its client points at a closed port and its secrets live in memory.
// Tests move it between statuses with `set`.
class OfflineSession {
public:
  OfflineSession() {
    auto login = std::make_unique<VelmoIdLogin>(QStringLiteral("http://127.0.0.1:9/oidc"), QStringLiteral("velmonotes"),
                                                [](const QUrl&) { return false; });
    session = std::make_unique<NotesSession>(std::make_unique<NotesApi>(QUrl(QStringLiteral("http://127.0.0.1:9"))),
                                             dir.filePath(QStringLiteral("blobs")), std::move(login),
                                             std::make_unique<test::MemorySecretStore>(),
                                             LocalStore::open(dir.filePath(QStringLiteral("notes.db"))));
  }
  ~OfflineSession() { session->dispose(); }

  NotesSession& operator*() { return *session; }
  NotesSession* operator->() { return session.get(); }

private:
  QTemporaryDir dir;
  std::unique_ptr<NotesSession> session;
};

// A themed QApplication and a data directory for the settings file.
class AppGuiTest : public KitGuiTest {
protected:
  static void SetUpTestSuite() {
    KitGuiTest::SetUpTestSuite();
    if (!AppPaths::isInitialised()) {
      static QTemporaryDir dataDir;
      AppPaths::initAt(dataDir.path());
    }
  }
};

} // namespace velmo::testing
