#include "app/velmo_notes_app.h"
#include "app_entry.h"
#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/desktop/single_instance.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/system/app_paths.h"
#include "core/system/launch_detached.h"
#include "core/system/reminders.h"
#include "core/theme/velmo_theme.h"
#include "features/onboarding/sign_in_link.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <memory>

namespace velmo {
namespace {

constexpr QSize kWindowSize(1280, 820);
constexpr QSize kMinimumWindowSize(380, 560);
constexpr QColor kWindowBackground(0x0A, 0x00, 0x04);

// Runs one start-up step. A failure ends start-up: the reason goes to standard error and the host exits with 1.
template <typename Step> bool startupStep(const char* what, Step&& step) {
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
      [](const QUrl& url) {
        // Without a browser the sign-in keeps waiting: the screen offers the address to open by hand.
        SignInLink::instance().offer(url, QDesktopServices::openUrl(url));
        return true;
      },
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
  // Scheduled reminders name the tasks: a device that is wiped (also by another device) keeps none of them.
  session->setOnWipe([] { return Reminders::instance().cancelAll(); });
  session->setOpenCopiesDir(AppPaths::openCopiesDir());
  NotesSession::setInstance(*session);
  return session;
}

// Steps 12 and 13 run on the event loop. A failed session start leaves the status at loading; the reason goes to
// standard error. Reminders start after the session and never fail.
QCoro::Task<> initSession(NotesSession& session) {
  try {
    co_await session.init();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VelmoNotes: cannot start the session: %s\n", e.what());
    std::fflush(stderr);
    co_return;
  }
  co_await Reminders::instance().init();
}

// Brings the window forward when the program is started again.
void comeForward(QMainWindow& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

} // namespace

bool startApp(QMainWindow& window, const QStringList& /*arguments*/) {
  // The host has created the QApplication before calling in, so the UI binding is ready.
  if (!startupStep("prepare the data directory", [] { AppPaths::init(); })) return false;
  // One running program per user and data folder: a second start hands over to the first and ends with 0.
  auto* instance = new SingleInstance(SingleInstance::socketPathFor(AppPaths::dataDir()), &window);
  if (instance->handOverOrListen()) {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    return true;
  }
  QObject::connect(instance, &SingleInstance::activationRequested, &window, [&window] { comeForward(window); });
  AppSettings::instance().load();
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) applyVelmoTheme(*application);

  prepareWindow(window);
  window.show();
  window.raise();
  window.activateWindow();

  NotesSession* session = nullptr;
  if (!startupStep("open the notes session", [&] { session = createSession(window); })) return false;
  auto* root = new VelmoNotesApp(*session, NotesNav::instance(), AppSettings::instance());
  // The start-up benchmark measures the time to the first frame of the main screen.
  if (qEnvironmentVariableIsSet("VELMO_STARTUP_MARKER")) {
    QObject::connect(root, &VelmoNotesApp::shellShown, [] {
      std::printf("VELMO_SHELL_SHOWN\n");
      std::fflush(stdout);
    });
  }
  window.setCentralWidget(root);
  launchDetached(QStringLiteral("initSession"), initSession(*session));
  return true;
}

} // namespace velmo
