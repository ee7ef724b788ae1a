#include "app_entry.h"

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/l10n/app_settings.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/velmo_wordmark.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <memory>

namespace velmo {
namespace {

constexpr QSize kWindowSize(1280, 820);
constexpr QSize kMinimumWindowSize(380, 560);
constexpr QColor kWindowBackground(0x0A, 0x00, 0x04);

// Runs one start-up step. A failure ends start-up: the reason goes to standard error and the host exits with 1.
template <typename Step>
bool startupStep(const char* what, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VelmoNotes: cannot %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "VelmoNotes: cannot %s\n", what);
  }
  std::fflush(stderr);
  return false;
}

// The display under the mouse cursor, else the primary one.
QScreen* startScreen() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen : QGuiApplication::primaryScreen();
}

void prepareWindow(QMainWindow& window) {
  window.setWindowTitle(QStringLiteral("VelmoNotes"));
  window.setMinimumSize(kMinimumWindowSize);
  window.resize(kWindowSize);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, kWindowBackground);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  if (const QScreen* screen = startScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
  }
}

// Steps 5 to 10: the service client, the local store, the sign-in object, the secret store and the blobs
// folder, handed to the one session. The session is owned by the application object and lives until exit.
NotesSession* createSession(QMainWindow& window) {
  const QUrl serviceUrl(AppSettings::instance().server().value_or(QStringLiteral(VELMO_DEFAULT_SERVICE_URL)));
  auto api = std::make_unique<NotesApi>(serviceUrl);
  std::unique_ptr<LocalStore> store = LocalStore::open(AppPaths::dbFile());
  const QPointer<QMainWindow> windowRef = &window;
  auto login = std::make_unique<VelmoIdLogin>(
      QStringLiteral(VELMO_DEFAULT_ISSUER_URL), QStringLiteral("velmonotes"),
      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
      [windowRef] {
        if (!windowRef) return;
        windowRef->show();
        windowRef->raise();
        windowRef->activateWindow();
      });
  std::unique_ptr<SecretStore> secrets = SecretStore::platform();
  const QString blobsDir = AppPaths::blobsDir();
  auto* session = new NotesSession(std::move(api), blobsDir, std::move(login), std::move(secrets), std::move(store),
                                   QCoreApplication::instance());
  NotesSession::setInstance(*session);
  return session;
}

// Until the root screen exists the window shows the brand and the session status over the application
// background, so a start visibly reaches the status the stored secrets imply.
void showStatus(QMainWindow& window, NotesSession& session) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addStretch();
  column->addWidget(new VelmoWordmark(28), 0, Qt::AlignHCenter);
  auto* label = new QLabel;
  label->setAlignment(Qt::AlignCenter);
  label->setObjectName(QStringLiteral("startup-status"));
  column->addSpacing(16);
  column->addWidget(label);
  column->addStretch();
  const auto refresh = [label, &session] { label->setText(statusName(session.status())); };
  QObject::connect(&session, &NotesSession::changed, label, refresh);
  refresh();
  window.setCentralWidget(new ObsidianBackground(content));
}

// Step 12 runs on the event loop. A failure leaves the status at loading; the reason goes to standard error.
QCoro::Task<> initSession(NotesSession& session) {
  try {
    co_await session.init();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VelmoNotes: cannot start the session: %s\n", e.what());
    std::fflush(stderr);
  }
}

}  // namespace

bool startApp(QMainWindow& window, const QStringList& /*arguments*/) {
  // The host has created the QApplication before calling in, so the UI binding is ready.
  if (!startupStep("prepare the data directory", [] { AppPaths::init(); })) return false;
  AppSettings::instance().load();
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) applyVelmoTheme(*application);

  prepareWindow(window);
  window.show();
  window.raise();
  window.activateWindow();

  NotesSession* session = nullptr;
  if (!startupStep("open the notes session", [&] { session = createSession(window); })) return false;
  showStatus(window, *session);
  initSession(*session);
  return true;
}

}  // namespace velmo
