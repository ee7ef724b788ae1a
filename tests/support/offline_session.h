#pragma once

// A session over a store in a folder of the caller's, with nothing listening on the network: what a test or a
// benchmark measures is the screen's, the session's and the store's.

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/sync/sync_timings.h"
#include "support/memory_secret_store.h"

#include <QDir>
#include <memory>

namespace velmo::test {

inline std::unique_ptr<NotesSession> offlineSession(const QString& folder, SecretMap secrets = SecretMap::object()) {
  QDir().mkpath(folder);
  SyncTimings timings;
  timings.debounce = std::chrono::hours(1);
  timings.periodic = std::chrono::hours(1);
  const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
  return std::make_unique<NotesSession>(
      std::make_unique<NotesApi>(nowhere), QDir(folder).filePath(QStringLiteral("blobs")),
      std::make_unique<VelmoIdLogin>(nowhere.toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                                     [](const QUrl&) { return false; }),
      std::make_unique<test::MemorySecretStore>(std::move(secrets)),
      LocalStore::open(QDir(folder).filePath(QStringLiteral("notes.db"))), timings);
}

} // namespace velmo::test
