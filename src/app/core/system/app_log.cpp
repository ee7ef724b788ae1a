/*
 * Formats failures as text and appends them to the log, opening the file anew for each entry. The
 * overload taking an exception gathers its type name, message and stack, then passes them to the
 * overload taking strings, which does the file work. Both swallow whatever is thrown, including
 * the error from a data directory not yet set, so such an entry is simply dropped.
 */
#include "core/system/app_log.h"

#include "core/system/app_paths.h"
#include "core/system/owner_only.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <execinfo.h>
#endif

namespace velmo {
namespace {

// Local time with milliseconds, plus microseconds when they are not zero.
QString localTimeText() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const qint64 millis = micros / 1000;
  const int microPart = static_cast<int>(micros % 1000);
  QString text = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // A count ending in 1234567 microseconds leaves a rest of 567, so ".234" becomes ".234567"; a
  // rest of 45 is padded to "045".
  if (microPart != 0) text += QStringLiteral("%1").arg(microPart, 3, 10, QLatin1Char('0'));
  return text;
}

QString typeNameOf(const std::exception& error) {
  const char* raw = typeid(error).name();
#if defined(__GLIBC__)
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                              &std::free);
  if (status == 0 && demangled) return QString::fromUtf8(demangled.get());
#endif
  return QString::fromUtf8(raw);
}

QString currentStackTrace() {
#if defined(__GLIBC__)
  void* frames[48];
  const int count = backtrace(frames, 48);
  const std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  QStringList lines;
  // Frame 0 is the function that called backtrace, so the trace starts at frame 1 and is
  // renumbered from 0.
  for (int i = 1; i < count; ++i)
    lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromUtf8(symbols.get()[i]));
  return lines.join(u'\n');
#else
  return {};
#endif
}

} // namespace

QString AppLog::file() {
  return QDir(AppPaths::logsDir()).filePath(QStringLiteral("velmonotes.log"));
}

void AppLog::error(const QString& tag, const std::exception& error) noexcept {
  try {
    AppLog::error(tag, typeNameOf(error), QString::fromUtf8(error.what()), currentStackTrace());
  } catch (...) {
    // Logging must never add a failure of its own.
  }
}

void AppLog::error(const QString& tag, const QString& typeName, const QString& message,
                   const QString& stackTrace) noexcept {
  try {
    const QString path = file();
    // A missing file has size 0. The check comes before the append, so the last entry may carry
    // the file past the limit.
    if (QFileInfo(path).size() > kMaxBytes) {
      QFile emptied(path);
      if (emptied.open(QIODevice::WriteOnly | QIODevice::Truncate)) emptied.close();
    }
    const QString entry = localTimeText() + QStringLiteral(" [") + tag + QStringLiteral("] ") + typeName +
                          QStringLiteral(": ") + message + u'\n' + stackTrace + u'\n';
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
      // Must follow the open, which creates the file: restrictFile ignores a missing path. If it
      // throws, the entry is not written.
      OwnerOnly::restrictFile(path);
      log.write(entry.toUtf8());
    }
  } catch (...) {
    // Logging must never add a failure of its own.
  }
}

} // namespace velmo
