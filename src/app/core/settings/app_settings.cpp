#include "core/settings/app_settings.h"

#include "core/system/app_paths.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmo {
namespace {

using Json = nlohmann::ordered_json;

const char* const kLocale = "locale";
const char* const kReminders = "reminders";
const char* const kSpellcheck = "spellcheck";
const char* const kLoadWebPictures = "loadWebPictures";
const char* const kServer = "server";
const char* const kTextSize = "textSize";

// A present, non-null value of the wrong type stops loading (the caller swallows the error).
std::optional<QString> optionalText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not text");
  return QString::fromStdString(it->get<std::string>());
}

std::optional<int> optionalInt(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) throw std::runtime_error(std::string(key) + " is not a whole number");
  return it->get<int>();
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw std::runtime_error(std::string(key) + " is not true/false");
  return it->get<bool>();
}

} // namespace

AppSettings& AppSettings::instance() {
  static AppSettings settings; // lives until exit, like every start-up object
  return settings;
}

AppSettings::AppSettings(std::optional<QString> file, QObject* parent) : QObject(parent), file_(std::move(file)) {}

QString AppSettings::filePath() const {
  return file_ ? *file_ : AppPaths::settingsFile();
}

void AppSettings::load() {
  load(QLocale::system().name());
}

void AppSettings::load(const QString& systemLocaleName) {
  try {
    QFile file(filePath());
    if (!file.exists()) {
      locale_ =
          systemLocaleName.toLower().startsWith(QStringLiteral("ru")) ? QStringLiteral("ru") : QStringLiteral("en");
      return;
    }
    if (!file.open(QIODevice::ReadOnly)) return;
    applyFile(file.readAll());
  } catch (...) {
    // A damaged settings file leaves whatever was applied before the fault; the program runs on regardless.
  }
}

void AppSettings::applyFile(const QByteArray& bytes) {
  const Json object = Json::parse(bytes.constBegin(), bytes.constEnd());
  if (!object.is_object()) return;
  if (auto value = optionalText(object, kLocale)) locale_ = *value;
  if (auto value = optionalBool(object, kReminders)) reminders_ = *value;
  if (auto value = optionalBool(object, kSpellcheck)) spellcheck_ = *value;
  if (auto value = optionalBool(object, kLoadWebPictures)) loadWebPictures_ = *value;
  server_ = optionalText(object, kServer);
  if (auto value = optionalInt(object, kTextSize)) textSize_ = std::clamp(*value, kMinTextSize, kMaxTextSize);
}

QByteArray AppSettings::fileText() const {
  Json object = Json::object();
  object[kLocale] = locale_.toStdString();
  object[kReminders] = reminders_;
  object[kSpellcheck] = spellcheck_;
  // Written only when switched on, so that a file with the defaults stays as it always was.
  if (loadWebPictures_) object[kLoadWebPictures] = true;
  // Like the pictures switch, written only when it differs from the default.
  if (textSize_ != kDefaultTextSize) object[kTextSize] = textSize_;
  if (server_) object[kServer] = server_->toStdString();
  return QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace));
}

void AppSettings::save() {
  try {
    QFile file(filePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(fileText());
  } catch (...) {
    // A failed write keeps the new values in memory for this run.
  }
  emit changed();
}

void AppSettings::setLocale(const QString& locale) {
  if (locale == locale_) return;
  locale_ = locale;
  save();
}

void AppSettings::setReminders(bool reminders) {
  reminders_ = reminders;
  save();
}

void AppSettings::setTextSize(int percent) {
  const int size = std::clamp(percent, kMinTextSize, kMaxTextSize);
  if (size == textSize_) return;
  textSize_ = size;
  save();
}

void AppSettings::setLoadWebPictures(bool on) {
  if (on == loadWebPictures_) return;
  loadWebPictures_ = on;
  save();
}

} // namespace velmo
