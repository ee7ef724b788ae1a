#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmo {

// Where everything the program stores lives. The data directory is decided once per process by `init`;
// every other member derives its path from it.
class AppPaths {
public:
  // What the location rule looks at; `fromSystem` reads the running process, tests build their own.
  struct Environment {
    QString hostDir;                     // directory of the running host executable
    std::optional<QString> localAppData; // "LOCALAPPDATA"
    std::optional<QString> xdgDataHome;  // "XDG_DATA_HOME"
    QString homeDir;
    QString tempDir;

    static Environment fromSystem();
  };

  AppPaths() = delete;

  // Decides the location from the running process, creates it and sets `dataDir`. Throws std::runtime_error
  // when the directory cannot be created and std::logic_error when `dataDir` is already set.
  static void init();
  // Same with an explicit directory instead of the location rule (tests, tools).
  static void initAt(const QString& dir);

  // The location rule: portable directory, else LOCALAPPDATA, else (Linux) the XDG data home; never created here.
  static QString locate(const Environment& env);
  static bool isPortableAt(const QString& hostDir);

  static bool isInitialised();
  // Throws std::logic_error before `init`.
  static QString dataDir();
  static bool isPortable();
  static QString dbFile();
  static QString blobsDir();
  static QString logsDir();
  // Plaintext copies of attachments handed to other programs to open; created owner-only.
  static QString openCopiesDir();
  static QString settingsFile();

  // Creates `path` with missing parents when absent, makes it private to its owner (0700, also when it existed)
  // and returns it unchanged; throws std::runtime_error on failure.
  static QString ensure(const QString& path);

  // Local date and time as "2025-03-14_09-05-07", used to name export folders.
  static QString stamp();
  static QString stamp(const QDateTime& localTime);
};

} // namespace velmo
