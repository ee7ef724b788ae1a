#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace velmo {

// The user's preferences on this device, kept in "settings.json" in the data directory.
// Observable: `changed()` is emitted after every save (also when the write failed), never by `load`.
class AppSettings : public QObject {
  Q_OBJECT

public:
  // The process-wide object, created with the defaults on first use; its file is AppPaths::settingsFile().
  static AppSettings& instance();

  // An independent object bound to an explicit file (tests, tools); none = AppPaths::settingsFile().
  explicit AppSettings(std::optional<QString> file = std::nullopt, QObject* parent = nullptr);

  // Reads the file once at start-up; never fails and never notifies. Without a file the language follows
  // `systemLocaleName` (Russian when it starts with "ru", English otherwise).
  void load();
  void load(const QString& systemLocaleName);

  // Writes the file over in one write, swallowing any failure, then notifies.
  void save();

  QString locale() const { return locale_; }
  bool isEn() const { return locale_ == QStringLiteral("en"); }
  bool reminders() const { return reminders_; }
  bool spellcheck() const { return spellcheck_; }
  // Pictures from https addresses load when a note is shown, without a click on each.
  bool loadWebPictures() const { return loadWebPictures_; }
  std::optional<QString> server() const { return server_; }
  // The size of all text, in per cent of the designed size (kMinTextSize to kMaxTextSize).
  int textSize() const { return textSize_; }
  static constexpr int kMinTextSize = 90;
  static constexpr int kMaxTextSize = 150;
  static constexpr int kDefaultTextSize = 100;

  // Saves only when the value differs.
  void setLocale(const QString& locale);
  // Saves every time.
  void setReminders(bool reminders);
  // Saves only when the value differs.
  void setLoadWebPictures(bool on);
  // Kept within kMinTextSize to kMaxTextSize; saves only when the value differs.
  void setTextSize(int percent);

  // The exact bytes `save` writes for the current values.
  QByteArray fileText() const;

signals:
  void changed();

private:
  void applyFile(const QByteArray& bytes);
  QString filePath() const;

  std::optional<QString> file_;
  QString locale_ = QStringLiteral("ru");
  bool reminders_ = true;
  bool spellcheck_ = true;
  bool loadWebPictures_ = false; // a web picture tells its host who read the note and when
  int textSize_ = kDefaultTextSize;
  std::optional<QString> server_;
};

} // namespace velmo
