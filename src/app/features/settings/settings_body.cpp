/*
 * Builds the settings page as a column of sections and runs the actions started from it. What a
 * section shows is kept in members, so it can be thrown away and built again: an action changes
 * the members, then calls rebuildSection. The save button and the export bar are also updated in
 * place, through pointers that a rebuild renews. Longer actions are coroutines that may outlast
 * the page, so they take a liveness watch first and test it after a wait before touching members.
 * The changed signal of the settings rebuilds all sections.
 */
#include "features/settings/settings_body.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_avatar.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_overline.h"
#include "core/ui/v_progress_bar.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_spinner.h"
#include "core/ui/v_toast.h"
#include "core/ui/v_toggle.h"
#include "core/ui/velmo_mark.h"
#include "features/onboarding/password_field.h"
#include "features/onboarding/password_setup.h"
#include "features/settings/account_steps.h"
#include "features/settings/device_row.h"
#include "features/settings/elided_line.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <memory>

namespace velmo {
namespace {

constexpr int kSectionGap = 28;
constexpr int kHeadingGap = 12;
constexpr int kAvatarSize = 44;
constexpr int kMarkSize = 36;

const QString kVersionText = QStringLiteral("VelmoNotes 1.0.0");

TextStyle semibold() {
  return TextStyles::label();
}

TextStyle muted() {
  return TextStyles::caption();
}

TextStyle danger() {
  return TextStyles::caption().withColor(colors::argb(colors::kDanger));
}

// Wrapping lets a long text grow downwards instead of setting a wide minimum for the whole page.
StyledLabel* wrappingLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new StyledLabel(text, style, parent);
  label->setWrapping(true);
  return label;
}

// A heading and the section's content below it.
QWidget* section(const QString& heading, QWidget* content) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kHeadingGap);
  column->addWidget(new VOverline(heading, QColor(), box));
  content->setParent(box);
  column->addWidget(content);
  return box;
}

// The box is returned without a parent, so the caller has to place it in a layout or give it one.
// `layout` is an output: whatever it held before is overwritten with the box's new layout, which
// the box owns.
QWidget* plainBox(QBoxLayout*& layout, QBoxLayout::Direction direction, int spacing) {
  auto* box = new QWidget;
  layout = new QBoxLayout(direction, box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return box;
}

VButton* compactButton(const QString& label, Icon icon, VButtonKind kind, std::function<void()> action,
                       QWidget* parent) {
  auto* button = new VButton(label, std::move(action), kind, parent);
  button->setCompact(true);
  // Callers pass `{}` for a button with text only.
  if (!icon.isNull()) button->setIcon(icon);
  return button;
}

// A title with a muted line under it, as the left side of a row; both wrap, so that a long title does not widen the
// settings past a narrow window.
QLayout* titledLines(const QString& title, const QString& line, QWidget* parent) {
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  lines->addWidget(wrappingLabel(title, semibold(), parent));
  lines->addWidget(wrappingLabel(line, muted(), parent));
  return lines;
}

// A titled row with a switch at its end.
QLayout* toggleRow(const QString& title, const QString& line, bool value, std::function<void(bool)> onChange,
                   const QString& objectName, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addLayout(titledLines(title, line, parent), 1);
  auto* toggle = new VToggle(value, std::move(onChange), parent);
  toggle->setObjectName(objectName);
  // The title and line are separate labels, so the switch needs them as its own accessible texts;
  // otherwise a screen reader would announce a switch without saying what it controls.
  toggle->setAccessibleName(title);
  toggle->setAccessibleDescription(line);
  row->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

// Only the chosen language's text is shown, but both are composed. In English a count of 1 gives
// "Done: 1 note saved to " and the path; 0 or 3 gives "notes". Russian has three plural forms,
// hence ruPlural.
QString exportDoneMessage(const ExportResult& result) {
  const QString count = QString::number(result.noteCount);
  return velmo::tr(
      QStringLiteral("Готово: ") + count + u' ' +
          ruPlural(result.noteCount, QStringLiteral("заметка"), QStringLiteral("заметки"), QStringLiteral("заметок")) +
          QStringLiteral(" в папке ") + result.path,
      QStringLiteral("Done: ") + count + (result.noteCount == 1 ? QStringLiteral(" note") : QStringLiteral(" notes")) +
          QStringLiteral(" saved to ") + result.path);
}

} // namespace

SettingsBody::SettingsBody(SettingsServices services, AppSettings& settings, std::function<void()> onClose,
                           QWidget* parent)
    : QWidget(parent), services_(std::move(services)), settings_(settings), onClose_(std::move(onClose)),
      column_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("settings-body"));
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kSectionGap);
  // The order has to match the numeric values of Section, because rebuildSection uses the value as
  // the index into `sections_`. rebuild lists the same sections.
  for (Section s : {Section::account, Section::devices, Section::password, Section::app, Section::exportVault,
                    Section::importNotes, Section::about}) {
    QWidget* built = buildSection(s);
    sections_.push_back(built);
    column_->addWidget(built);
  }
  // Takes up the spare height, so the sections keep to the top instead of spreading apart.
  column_->addStretch(1);
  // Connected only once `sections_` is filled, since a rebuild replaces widgets that must already
  // be there. Texts and fonts are fixed when a section is built, so a new language reaches them
  // through this.
  connect(&settings_, &AppSettings::changed, this, &SettingsBody::rebuild);
  // Has to come last: it rebuilds the devices section at once to show the loading state, which
  // needs that section in place.
  loadDevices();
}

// Can run in the middle of an action, such as a password change or an export. What is in progress
// survives because the sections are built from members, not from the old widgets; the typed
// password is the exception that rebuildSection copies over.
void SettingsBody::rebuild() {
  for (Section s : {Section::account, Section::devices, Section::password, Section::app, Section::exportVault,
                    Section::importNotes, Section::about}) {
    rebuildSection(s);
  }
}

void SettingsBody::rebuildSection(Section which) {
  const auto index = static_cast<size_t>(which);
  // The typed text lives only in the fields, so it is copied before they are replaced, and
  // buildPassword puts it back. This must happen before buildSection, which points
  // `passwordSetup_` at the new widget or sets it to null.
  if (which == Section::password && passwordSetup_) {
    typedPassword_ = {passwordSetup_->passwordField()->text(), passwordSetup_->repeatField()->text()};
  }
  QWidget* old = sections_[index];
  // Built while the old section still exists, so pointers such as `savePasswordButton_` and
  // `exportBar_` move straight to the new widgets and are not left on those about to be deleted.
  QWidget* fresh = buildSection(which);
  // The layout hands back the old item, which the caller owns.
  const std::unique_ptr<QLayoutItem> replaced(column_->replaceWidget(old, fresh));
  // A child added to a parent that is already visible starts hidden, so it has to be shown
  // explicitly.
  fresh->show();
  sections_[index] = fresh;
  // The control that started the change may still be on the call stack: its section goes away later.
  old->hide();
  // Deletion waits for the event loop. Until then the old section is still a child of this widget,
  // though no longer in the layout, and would be painted over the others if it were not hidden.
  old->deleteLater();
}

QWidget* SettingsBody::buildSection(Section which) {
  switch (which) {
  case Section::account:
    return section(velmo::tr(QStringLiteral("Аккаунт"), QStringLiteral("Account")), buildAccount());
  case Section::devices:
    return section(velmo::tr(QStringLiteral("Устройства"), QStringLiteral("Devices")), buildDevices());
  case Section::password:
    return section(velmo::tr(QStringLiteral("Пароль заметок"), QStringLiteral("Notes password")), buildPassword());
  case Section::app:
    return section(velmo::tr(QStringLiteral("Приложение"), QStringLiteral("App")), buildApp());
  case Section::exportVault:
    return section(velmo::tr(QStringLiteral("Экспорт"), QStringLiteral("Export")), buildExport());
  case Section::importNotes:
    return section(velmo::tr(QStringLiteral("Импорт"), QStringLiteral("Import")), buildImport());
  case Section::about:
    return section(velmo::tr(QStringLiteral("О программе"), QStringLiteral("About")), buildAbout());
  }
  // Reached only with a value outside the cases above; callers put the result into a layout, so it
  // is a widget even then.
  return new QWidget;
}

QWidget* SettingsBody::buildAccount() {
  QBoxLayout* row = nullptr;
  QWidget* box = plainBox(row, QBoxLayout::LeftToRight, 12);
  // The name can be missing in two ways, without the callback or with a callback that has no name
  // to give. Both end in the same fallbacks: the avatar is made from "Velmo" and the line reads
  // "Velmo ID".
  const std::optional<QString> name = services_.accountName ? services_.accountName() : std::nullopt;
  row->addWidget(new VAvatar(name.value_or(QStringLiteral("Velmo")), kAvatarSize, box), 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  // A long name gives way to the sign-out button, never the other way round.
  auto* nameLabel = new ElidedLine(name.value_or(QStringLiteral("Velmo ID")), semibold(), box);
  nameLabel->setObjectName(QStringLiteral("settings-account-name"));
  lines->addWidget(nameLabel);
  // Wraps on a narrow dialog instead of pushing the sign-out button out of sight.
  lines->addWidget(wrappingLabel(
      velmo::tr(QStringLiteral("Вход через Velmo ID"), QStringLiteral("Signed in with Velmo ID")), muted(), box));
  row->addLayout(lines, 1);
  auto* signOutButton = compactButton(
      velmo::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out")), icons::kLogout, VButtonKind::glass,
      [this] { launchDetached(QStringLiteral("settings.signOut"), signOut()); }, box);
  signOutButton->setObjectName(QStringLiteral("settings-sign-out"));
  // A fixed size keeps the layout from squeezing the button; the name beside it is elided instead.
  signOutButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(signOutButton, 0, Qt::AlignVCenter);
  return box;
}

// Shows one of three states chosen by `deviceState_`, which fetchDevices sets before it rebuilds
// this section. `devices_` is read only in the loaded state, so an old list is not shown next to
// the spinner or the error.
QWidget* SettingsBody::buildDevices() {
  QBoxLayout* column = nullptr;
  QWidget* box = plainBox(column, QBoxLayout::TopToBottom, 4);
  box->setObjectName(QStringLiteral("settings-devices"));
  switch (deviceState_) {
  case DeviceListState::loading: {
    auto* loading = new VLoading(box);
    loading->setObjectName(QStringLiteral("devices-loading"));
    column->addWidget(loading);
    break;
  }
  case DeviceListState::failed: {
    // The message and its Retry share a row: a ghost button's padding under the text would look like an indent.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* error = new StyledLabel(velmo::tr(QStringLiteral("Не удалось загрузить список устройств."),
                                            QStringLiteral("Could not load the device list.")),
                                  TextStyles::body().withColor(colors::argb(colors::kDanger)), box);
    error->setObjectName(QStringLiteral("devices-error"));
    error->setWrapping(true);
    row->addWidget(error, 1, Qt::AlignVCenter);
    // Retry starts a new request, which replaces this row with the spinner while the click is
    // still being handled; the deferred deletion in rebuildSection makes that possible.
    auto* retry = compactButton(
        velmo::tr(QStringLiteral("Повторить"), QStringLiteral("Retry")), icons::kRefresh, VButtonKind::ghost,
        [this] { loadDevices(); }, box);
    retry->setObjectName(QStringLiteral("devices-retry"));
    retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(retry, 0, Qt::AlignVCenter);
    column->addLayout(row);
    break;
  }
  case DeviceListState::loaded:
    for (const NotesDevice& device : devices_) {
      // The callback holds its own copy of the device: `devices_` is replaced by the next answer,
      // and a reference into it would dangle.
      column->addWidget(new DeviceRow(
          device, [this, device] { launchDetached(QStringLiteral("settings.removeDevice"), removeDevice(device)); },
          box));
    }
    break;
  }
  return box;
}

// Builds either the closed form, a hint and a button, or the editor, depending on
// `editingPassword_`. Both paths set `savePasswordButton_` and `passwordSetup_`, as other methods
// test these to learn whether the editor is there.
QWidget* SettingsBody::buildPassword() {
  QBoxLayout* column = nullptr;
  QWidget* box = plainBox(column, QBoxLayout::TopToBottom, 12);
  if (!editingPassword_) {
    column->addWidget(wrappingLabel(
        velmo::tr(QStringLiteral("Нужен, чтобы открыть заметки на новом устройстве. Смена не перешифровывает заметки."),
                  QStringLiteral("Needed to open your notes on a new device. Changing it does not re-encrypt your "
                                 "notes.")),
        muted(), box));
    auto* open = compactButton(
        velmo::tr(QStringLiteral("Сменить пароль заметок"), QStringLiteral("Change notes password")), icons::kKey,
        VButtonKind::glass, [this] { openPasswordEditor(); }, box);
    open->setObjectName(QStringLiteral("settings-password-open"));
    column->addWidget(open, 0, Qt::AlignLeft);
    // Null tells refreshSaveButton and rebuildSection that there is no editor. Left as they were,
    // both would point into the old section, which is deleted soon after.
    savePasswordButton_ = nullptr;
    passwordSetup_ = nullptr;
    return box;
  }

  // The first callback receives a password or nothing and stores it in `newPassword_`, the value
  // that savePassword sends. The second starts the save from within the fields, without the save
  // button; savePassword itself turns away a call that comes too early or twice.
  passwordSetup_ = new PasswordSetup(
      [this](std::optional<QString> password) {
        newPassword_ = std::move(password);
        refreshSaveButton();
      },
      [this] { launchDetached(QStringLiteral("settings.password"), savePassword()); }, !savingPassword_,
      velmo::tr(QStringLiteral("Новый пароль заметок"), QStringLiteral("New notes password")), box);
  column->addWidget(passwordSetup_);
  // Two entries, the password and its repeat, are there only after rebuildSection has copied them
  // from an earlier editor. A newly opened editor finds the list empty and starts with blank
  // fields.
  if (typedPassword_.size() == 2) {
    passwordSetup_->passwordField()->setText(typedPassword_[0]);
    passwordSetup_->repeatField()->setText(typedPassword_[1]);
  }
  if (passwordError_) {
    auto* error = wrappingLabel(*passwordError_, danger(), box);
    error->setObjectName(QStringLiteral("settings-password-error"));
    column->addWidget(error);
  }
  QBoxLayout* buttons = nullptr;
  QWidget* buttonRow = plainBox(buttons, QBoxLayout::LeftToRight, 8);
  buttonRow->setParent(box);
  // Created without an action, because refreshSaveButton decides below whether it gets one.
  savePasswordButton_ = compactButton(velmo::tr(QStringLiteral("Сохранить пароль"), QStringLiteral("Save password")),
                                      {}, VButtonKind::primary, {}, buttonRow);
  savePasswordButton_->setObjectName(QStringLiteral("settings-password-save"));
  savePasswordButton_->setLoading(savingPassword_);
  // While a password is being saved Cancel has an empty action: closing the editor would not stop
  // the request already sent.
  auto* cancel = compactButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), {}, VButtonKind::ghost,
      savingPassword_ ? std::function<void()>() : [this] { closePasswordEditor(); }, buttonRow);
  cancel->setObjectName(QStringLiteral("settings-password-cancel"));
  buttons->addWidget(savePasswordButton_);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  column->addWidget(buttonRow);
  // Called after the fields are refilled and the new button is in place, so that the button
  // matches `newPassword_` after a rebuild too, for example when a failed save leaves a password
  // to try again.
  refreshSaveButton();
  return box;
}

// Changes only the button's action and does not rebuild the section. It runs as the password is
// typed, and a rebuild would replace the fields, losing the focus and the cursor position.
void SettingsBody::refreshSaveButton() {
  if (!savePasswordButton_) return;
  std::function<void()> save;
  // Without a password `save` stays empty, so the button has nothing to run.
  if (newPassword_) save = [this] { launchDetached(QStringLiteral("settings.password"), savePassword()); };
  savePasswordButton_->setAction(std::move(save));
}

QWidget* SettingsBody::buildApp() {
  QBoxLayout* column = nullptr;
  QWidget* box = plainBox(column, QBoxLayout::TopToBottom, 16);

  // Changing reminders also has to update the scheduled notifications, which takes a coroutine;
  // the picture setting below is a plain write to the settings.
  column->addLayout(toggleRow(
      velmo::tr(QStringLiteral("Напоминания о задачах"), QStringLiteral("Task reminders")),
      velmo::tr(QStringLiteral("Системное уведомление в срок задачи"),
                QStringLiteral("A system notification when a task is due")),
      settings_.reminders(),
      [this](bool on) { launchDetached(QStringLiteral("settings.reminders"), setReminders(on)); },
      QStringLiteral("settings-reminders"), box));
  column->addLayout(toggleRow(
      velmo::tr(QStringLiteral("Загружать картинки из интернета автоматически"),
                QStringLiteral("Load pictures from the web automatically")),
      velmo::tr(QStringLiteral("Сайт картинки узнаёт, когда вы открыли заметку. Выключено — "
                               "картинка загрузится по щелчку"),
                QStringLiteral("The picture's site learns when you opened the note. When off, "
                               "a picture loads when you click it")),
      settings_.loadWebPictures(), [this](bool on) { settings_.setLoadWebPictures(on); },
      QStringLiteral("settings-web-pictures"), box));

  auto* language = new QHBoxLayout;
  language->setSpacing(12);
  language->addWidget(new StyledLabel(velmo::tr(QStringLiteral("Язык"), QStringLiteral("Language")), semibold(), box),
                      1);
  // The language names are not translated, so a reader finds their own whichever language is
  // active. The first string of a pair is the locale code handed to setLocale.
  auto* segments = new VSegmented<QString>(
      {{QStringLiteral("ru"), QStringLiteral("Русский")}, {QStringLiteral("en"), QStringLiteral("English")}},
      settings_.locale(), [this](const QString& locale) { setLocale(locale); }, box);
  segments->setObjectName(QStringLiteral("settings-language"));
  segments->setAccessibleName(velmo::tr(QStringLiteral("Язык"), QStringLiteral("Language")));
  language->addWidget(segments, 0, Qt::AlignVCenter);
  column->addLayout(language);

  // Every screen's text grows or shrinks with it; the screens rebuild at once, as for a language change.
  // The choices do not fit beside the title in a narrow window: they go under it.
  auto* textSize = new QVBoxLayout;
  textSize->setSpacing(8);
  // Kept in a variable because it is both the visible title and the accessible name of the
  // choices.
  const QString textSizeTitle = velmo::tr(QStringLiteral("Размер текста"), QStringLiteral("Text size"));
  textSize->addWidget(new StyledLabel(textSizeTitle, semibold(), box));
  std::vector<std::pair<int, QString>> sizes;
  // The no-break space keeps the number and its sign on one line: 125 becomes "125 %".
  for (const int percent : {90, 100, 125, 150})
    sizes.emplace_back(percent, QStringLiteral("%1\u00A0%").arg(percent));
  auto* sizeSegments = new VSegmented<int>(
      std::move(sizes), settings_.textSize(), [this](const int& percent) { settings_.setTextSize(percent); }, box);
  sizeSegments->setObjectName(QStringLiteral("settings-text-size"));
  sizeSegments->setAccessibleName(textSizeTitle);
  textSize->addWidget(sizeSegments, 0, Qt::AlignLeft);
  column->addLayout(textSize);
  return box;
}

// Reads the busy flag, the progress and the last message from members, so a rebuild during an
// export, such as after a language change, shows the same state again. A finished message stays in
// the language it was made in.
QWidget* SettingsBody::buildExport() {
  QBoxLayout* column = nullptr;
  QWidget* box = plainBox(column, QBoxLayout::TopToBottom, 12);
  column->addWidget(wrappingLabel(
      velmo::tr(QStringLiteral("Все заметки в обычных файлах Markdown: папки сохраняются, вложения лежат рядом. Файлы "
                               "не зашифрованы — храните их осторожно."),
                QStringLiteral("All notes as plain Markdown files: folders are kept and attachments sit next to them. "
                               "The files are not encrypted, so store them carefully.")),
      muted(), box));
  auto* start = compactButton(
      velmo::tr(QStringLiteral("Экспорт всех заметок"), QStringLiteral("Export all notes")), Icon::named(u"ios_share"),
      VButtonKind::glass, [this] { launchDetached(QStringLiteral("settings.export"), exportAll()); }, box);
  start->setObjectName(QStringLiteral("settings-export"));
  start->setLoading(exportBusy_);
  column->addWidget(start, 0, Qt::AlignLeft);
  // Cleared first because a rebuild after the export makes no bar, and showExportProgress would
  // otherwise write to the old one.
  exportBar_ = nullptr;
  if (exportBusy_) {
    exportBar_ = new VProgressBar(exportProgress_, box);
    exportBar_->setObjectName(QStringLiteral("settings-export-progress"));
    column->addWidget(exportBar_);
  }
  if (exportMessage_) {
    auto* message = wrappingLabel(*exportMessage_, muted(), box);
    message->setObjectName(QStringLiteral("settings-export-message"));
    // Lets the user select and copy the folder path from the message.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
  }
  return box;
}

QWidget* SettingsBody::buildImport() {
  QBoxLayout* column = nullptr;
  QWidget* box = plainBox(column, QBoxLayout::TopToBottom, 12);
  column->addWidget(
      wrappingLabel(velmo::tr(QStringLiteral("Заметки из папки Markdown или из файлов экспорта Evernote: "
                                             "с папками, метками, картинками и вложениями."),
                              QStringLiteral("Notes from a Markdown folder or from Evernote export "
                                             "files, with their folders, tags, pictures and attachments.")),
                    muted(), box));
  // The import runs entirely behind the callback, so this section has no busy state or message of
  // its own. Without a callback the click does nothing.
  auto* start = compactButton(
      velmo::tr(QStringLiteral("Импорт…"), QStringLiteral("Import…")), icons::kDownload, VButtonKind::glass,
      [this] {
        if (services_.importNotes) services_.importNotes(this);
      },
      box);
  start->setObjectName(QStringLiteral("settings-import"));
  column->addWidget(start, 0, Qt::AlignLeft);
  return box;
}

QWidget* SettingsBody::buildAbout() {
  QBoxLayout* row = nullptr;
  QWidget* box = plainBox(row, QBoxLayout::LeftToRight, 12);
  row->addWidget(new VelmoMark(kMarkSize, box), 0, Qt::AlignVCenter);
  row->addLayout(titledLines(kVersionText,
                             velmo::tr(QStringLiteral("Заметки шифруются на устройстве"),
                                       QStringLiteral("Notes are encrypted on your device")),
                             box),
                 1);
  return box;
}

// The coroutine starts running at once, up to its first real wait, so the loading state is already
// built when this returns.
void SettingsBody::loadDevices() {
  launchDetached(QStringLiteral("settings.devices"), fetchDevices());
}

QCoro::Task<> SettingsBody::fetchDevices() {
  const Liveness::Watch alive = liveness_.watch();
  // Numbers the requests so that only the latest may fill the list. If request 1 is still waiting
  // when Retry starts request 2, the answer to 1 finds `deviceRequest_` at 2 and is dropped,
  // whichever comes first.
  const int request = ++deviceRequest_;
  deviceState_ = DeviceListState::loading;
  rebuildSection(Section::devices);
  std::vector<NotesDevice> received;
  bool failed = false;
  try {
    QCoro::Task<std::vector<NotesDevice>> listing = services_.devices();
    received = co_await listing;
  } catch (const std::exception& error) {
    // Logged even when the answer turns out to be outdated; the check below only decides whether
    // the page changes.
    AppLog::error(QStringLiteral("settings.devices"), error);
    failed = true;
  }
  // A newer request (Retry, a removal) or a closed screen makes this answer irrelevant.
  if (!alive || request != deviceRequest_) co_return;
  // After a failure `received` is empty, so the previous list is dropped as well.
  devices_ = std::move(received);
  deviceState_ = failed ? DeviceListState::failed : DeviceListState::loaded;
  rebuildSection(Section::devices);
}

// Takes the device by value: the copy lives in the coroutine, while the row and the callback that
// started it can be deleted during the question or the request.
QCoro::Task<> SettingsBody::removeDevice(NotesDevice device) {
  const Liveness::Watch alive = liveness_.watch();
  const QString confirmLabel = velmo::tr(QStringLiteral("Удалить"), QStringLiteral("Remove"));
  const QString message =
      velmo::tr(QStringLiteral("Оно потеряет доступ к заметкам и перестанет синхронизироваться. Чтобы вернуть его, "
                               "понадобится новый вход."),
                QStringLiteral("It will lose access to your notes and stop syncing. Signing in again is required to "
                               "bring it back."));
  const QString title = velmo::tr(QStringLiteral("Удалить устройство «") + device.name + QStringLiteral("»?"),
                                  QStringLiteral("Remove device \"") + device.name + QStringLiteral("\"?"));
  QCoro::Task<bool> asked = showVConfirm(this, confirmLabel, message, title);
  const bool confirmed = co_await asked;
  // The page can close while the question is open; a confirmation that comes after that removes
  // nothing.
  if (!confirmed || !alive) co_return;
  try {
    QCoro::Task<> removal = services_.removeDevice(device.id);
    co_await removal;
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("settings.removeDevice"), error);
    // Only the toast needs the page; the error is logged either way. The list is not reloaded
    // here, so the device's row stays and the removal can be tried again.
    if (alive) {
      showVToast(this,
                 velmo::tr(QStringLiteral("Не удалось удалить устройство. Повторите позже."),
                           QStringLiteral("Could not remove the device. Try again later.")),
                 true);
    }
    co_return;
  }
  // The list is fetched again instead of taking out one row, so it shows what the server now has.
  // The new request number also discards a listing asked for before the removal.
  if (alive) loadDevices();
}

// Starts from a clean state. `passwordSetup_` is null while the editor is closed, so
// rebuildSection copies nothing back into `typedPassword_` and the fields come up blank.
void SettingsBody::openPasswordEditor() {
  editingPassword_ = true;
  newPassword_.reset();
  passwordError_.reset();
  typedPassword_.clear();
  rebuildSection(Section::password);
}

// Used both by Cancel and after a successful change. The flag has to be off before the rebuild,
// since buildPassword chooses the closed form by it.
void SettingsBody::closePasswordEditor() {
  editingPassword_ = false;
  newPassword_.reset();
  passwordError_.reset();
  typedPassword_.clear();
  rebuildSection(Section::password);
}

QCoro::Task<> SettingsBody::savePassword() {
  // The fields and the button can both start a save, so a second call during a request ends here,
  // as does one without a password.
  if (!newPassword_ || savingPassword_) co_return;
  const Liveness::Watch alive = liveness_.watch();
  // A copy, because typing can replace `newPassword_` while the request is under way.
  const QString password = *newPassword_;
  savingPassword_ = true;
  passwordError_.reset();
  // Shows the busy button and disables Cancel. It also clears an earlier error, while the typed
  // text is carried over to the new fields.
  rebuildSection(Section::password);
  bool failed = false;
  bool changedElsewhere = false;
  try {
    QCoro::Task<> change = services_.changePassword(password);
    co_await change;
  } catch (const ApiException& error) {
    AppLog::error(QStringLiteral("settings.changePassword"), error);
    failed = true;
    // 409 is the HTTP status for a conflict. It gets its own message, because checking the
    // connection, the advice for other failures, would not help.
    changedElsewhere = error.status() == 409;
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("settings.changePassword"), error);
    failed = true;
  }
  // With the page gone there is nothing to reset or show, and touching a member would be a use
  // after free. The request itself has already ended.
  if (!alive) co_return;
  // Reset before either rebuild below, because buildPassword takes the loading state and the
  // Cancel action from it.
  savingPassword_ = false;
  if (failed) {
    passwordError_ =
        changedElsewhere
            ? velmo::tr(QStringLiteral("Пароль уже менялся на другом устройстве. Закройте настройки и повторите."),
                        QStringLiteral("The password was changed on another device. Close settings and try again."))
            : velmo::tr(QStringLiteral("Не удалось сменить пароль. Проверьте связь и повторите."),
                        QStringLiteral("Could not change the password. Check your connection and try again."));
    // The editor stays open with the typed text and the message, so the user can try again without
    // retyping.
    rebuildSection(Section::password);
    co_return;
  }
  closePasswordEditor();
  showVToast(this, velmo::tr(QStringLiteral("Пароль заметок изменён"), QStringLiteral("Notes password changed")));
}

QCoro::Task<> SettingsBody::setReminders(bool on) {
  // Nothing follows the wait, so no liveness watch is needed: switchReminders works on its own
  // copy of the services.
  co_await switchReminders(settings_, services_, on);
}

void SettingsBody::setLocale(const QString& locale) {
  // Choosing the current language again writes nothing and so causes no rebuild.
  if (locale == settings_.locale()) return;
  settings_.setLocale(locale);
}

QCoro::Task<> SettingsBody::signOut() {
  const Liveness::Watch alive = liveness_.watch();
  QCoro::Task<bool> asked = askSignOut(this);
  const bool confirmed = co_await asked;
  if (!confirmed || !alive) co_return;
  // Closing the settings may delete this body: everything the rest needs is taken first.
  const SettingsServices services = services_;
  const std::function<void()> close = onClose_;
  // Runs before the sign-out, so the settings are closed while it is in progress. From here on
  // only the local copies are used, without another look at `alive`.
  if (close) close();
  co_await signOutDevice(services);
}

QCoro::Task<> SettingsBody::exportAll() {
  // Checked again after the folder is chosen: two clicks can both pass here while no export is
  // running, and the one that returns second then finds the flag set.
  if (exportBusy_) co_return;
  const Liveness::Watch alive = liveness_.watch();
  const QString title = velmo::tr(QStringLiteral("Куда сохранить заметки"), QStringLiteral("Where to save your notes"));
  QCoro::Task<std::optional<QString>> choosing = services_.chooseFolder(this, title);
  const std::optional<QString> folder = co_await choosing;
  // No folder means the choice was cancelled, which ends the export without a message.
  if (!folder || !alive || exportBusy_) co_return;
  exportBusy_ = true;
  exportProgress_ = 0.0;
  exportMessage_.reset();
  rebuildSection(Section::exportVault);
  std::optional<ExportResult> result;
  try {
    // The export holds this callback and may report progress after the page has closed, so it
    // carries its own watch and tests it on each call.
    const ExportProgress progress = [this, alive](int done, int total) {
      if (alive) showExportProgress(done, total);
    };
    QCoro::Task<ExportResult> exporting = services_.exportVault(*folder, progress);
    result = co_await exporting;
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("settings.export"), error);
  }
  if (!alive) co_return;
  exportBusy_ = false;
  // An empty `result` means that the export threw. The message stays in the section until the next
  // export, while the toast shows it only briefly.
  exportMessage_ = result ? exportDoneMessage(*result)
                          : velmo::tr(QStringLiteral("Не удалось сохранить заметки. Выберите другую папку."),
                                      QStringLiteral("Could not save the notes. Choose another folder."));
  rebuildSection(Section::exportVault);
  // The last argument marks a failure, as in removeDevice.
  showVToast(this, *exportMessage_, !result);
}

void SettingsBody::showExportProgress(int done, int total) {
  // A total of 0 gives no value and avoids a division by zero. The cast comes before the division,
  // so 3 of 12 gives 0.25 and not an integer 0.
  exportProgress_ = total == 0 ? std::nullopt : std::optional<qreal>(static_cast<qreal>(done) / total);
  // The bar is moved in place, as a rebuild for each report would be wasteful. The value is stored
  // as well, so a section rebuilt during the export starts its bar from there.
  if (exportBar_) exportBar_->setValue(exportProgress_);
}

} // namespace velmo
