#pragma once

#include <QString>
#include <exception>

namespace velmo {

// The one error log: "velmonotes.log" in the logs folder of the data directory. Entries are appended; the
// file is emptied before an entry once it has grown past kMaxBytes. Logging never fails.
class AppLog {
public:
  static constexpr qint64 kMaxBytes = 512 * 1024;

  AppLog() = delete;

  // Appends "<local time> [<tag>] <type>: <message>\n<stack>\n". The type is the exception's demangled
  // dynamic type; the stack trace is the one captured at this call.
  static void error(const QString& tag, const std::exception& error) noexcept;
  static void error(const QString& tag, const QString& typeName, const QString& message,
                    const QString& stackTrace) noexcept;

  static QString file(); // throws when the data directory is not set
};

} // namespace velmo
