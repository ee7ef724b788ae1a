/*
 * Picks one data directory per process and builds the other storage paths from it. init reads the
 * environment, locate turns it into a path without touching the stored value, and initAt creates
 * that directory and stores it. The path getters go through dataDir, so they throw until one of
 * the two init calls has succeeded. Those returning a folder also create and restrict it through
 * ensure, while those returning a file only build its path.
 */
#include "core/system/app_paths.h"

#include "core/system/owner_only.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <stdexcept>

namespace velmo {
namespace {

const QString kAppFolder = QStringLiteral("VelmoNotes");
const QString kPortableFolder = QStringLiteral("VelmoNotesData");

// The one value set per process; see `AppPaths::init`.
std::optional<QString>& storedDataDir() {
  static std::optional<QString> dir;
  return dir;
}

QString join(const QString& dir, const QString& name) {
  return QDir(dir).filePath(name);
}

std::optional<QString> nonEmptyVariable(const QProcessEnvironment& env, const QString& name) {
  const QString value = env.value(name);
  // A variable set to nothing counts as unset; joining onto an empty string would give a path
  // relative to the working directory.
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString twoDigits(int value) {
  return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

AppPaths::Environment AppPaths::Environment::fromSystem() {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // applicationDirPath needs an application object; without one the working directory stands in.
  return Environment{
      .hostDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath(),
      .localAppData = nonEmptyVariable(env, QStringLiteral("LOCALAPPDATA")),
      .xdgDataHome = nonEmptyVariable(env, QStringLiteral("XDG_DATA_HOME")),
      .homeDir = QDir::homePath(),
      .tempDir = QDir::tempPath(),
  };
}

void AppPaths::init() {
  initAt(locate(Environment::fromSystem()));
}

void AppPaths::initAt(const QString& dir) {
  if (storedDataDir()) throw std::logic_error("AppPaths: the data directory is already set");
  // Made absolute so that a later change of working directory does not move the data.
  const QString absolute = QDir(dir).absolutePath();
  // Runs before the value is stored: if it throws, the directory stays unset and init can be
  // called again.
  ensure(absolute);
  storedDataDir() = absolute;
}

QString AppPaths::locate(const Environment& env) {
  if (isPortableAt(env.hostDir)) return join(env.hostDir, kPortableFolder);
  // Not limited to Windows: where this variable is set, it wins over the XDG location too.
  if (env.localAppData && !env.localAppData->isEmpty()) return join(*env.localAppData, kAppFolder);
#ifdef Q_OS_WIN
  return join(env.tempDir, kAppFolder);
#else
  // The temporary directory does not survive a reboot; the XDG data home is where per-user data belongs.
  // XDG base-directory rules treat a relative value as invalid: it must be ignored.
  if (env.xdgDataHome && QDir::isAbsolutePath(*env.xdgDataHome)) return join(*env.xdgDataHome, kAppFolder);
  return join(join(env.homeDir, QStringLiteral(".local/share")), kAppFolder);
#endif
}

bool AppPaths::isPortableAt(const QString& hostDir) {
  // Only a regular file, or a link to one, counts as the marker; a folder of that name does not.
  return QFileInfo(join(hostDir, QStringLiteral("portable"))).isFile();
}

bool AppPaths::isInitialised() {
  return storedDataDir().has_value();
}

QString AppPaths::dataDir() {
  if (!storedDataDir()) throw std::logic_error("AppPaths: used before init");
  return *storedDataDir();
}

// Checks the marker file again on each call and does not consult the stored directory.
bool AppPaths::isPortable() {
  return isPortableAt(Environment::fromSystem().hostDir);
}

QString AppPaths::dbFile() {
  return join(dataDir(), QStringLiteral("notes.db"));
}

QString AppPaths::blobsDir() {
  return ensure(join(dataDir(), QStringLiteral("blobs")));
}

QString AppPaths::logsDir() {
  return ensure(join(dataDir(), QStringLiteral("logs")));
}

QString AppPaths::openCopiesDir() {
  return ensure(join(dataDir(), QStringLiteral("open")));
}

QString AppPaths::settingsFile() {
  return join(dataDir(), QStringLiteral("settings.json"));
}

QString AppPaths::ensure(const QString& path) {
  if (!QFileInfo(path).isDir() && !QDir().mkpath(path)) {
    throw std::runtime_error("cannot create the directory " + path.toStdString());
  }
  // Also a folder made by an earlier version or another program: what it holds is plaintext.
  OwnerOnly::restrictFolder(path);
  return path;
}

QString AppPaths::stamp() {
  return stamp(QDateTime::currentDateTime());
}

// Zero-padded fields make names sort by time; two calls within the same second give the same text.
QString AppPaths::stamp(const QDateTime& localTime) {
  const QDate date = localTime.date();
  const QTime time = localTime.time();
  return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day()) + u'_' +
         twoDigits(time.hour()) + u'-' + twoDigits(time.minute()) + u'-' + twoDigits(time.second());
}

} // namespace velmo
