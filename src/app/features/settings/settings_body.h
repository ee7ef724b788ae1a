#pragma once

#include "core/api/api_records.h"
#include "core/system/liveness.h"
#include "features/settings/settings_services.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QVBoxLayout;

namespace velmo {

class AppSettings;
class PasswordSetup;
class VButton;
class VProgressBar;

// The six sections of the settings: account, devices, notes password, app switches, export and about. Its state
// lives as long as the body; texts follow the language setting at once. Results that arrive after the body is
// gone change nothing.
class SettingsBody : public QWidget {
  Q_OBJECT

public:
  enum class DeviceListState { loading, failed, loaded };
  enum class Section { account, devices, password, app, exportVault, importNotes, about };

  SettingsBody(SettingsServices services, AppSettings& settings, std::function<void()> onClose,
               QWidget* parent = nullptr);

  DeviceListState deviceListState() const { return deviceState_; }
  bool isEditingPassword() const { return editingPassword_; }
  bool isSavingPassword() const { return savingPassword_; }
  const std::optional<QString>& passwordError() const { return passwordError_; }
  bool isExporting() const { return exportBusy_; }

  // Requests the device list again (Retry, after a removal).
  void loadDevices();

private:
  void rebuild();
  void rebuildSection(Section section);
  QWidget* buildSection(Section section);
  QWidget* buildAccount();
  QWidget* buildDevices();
  QWidget* buildPassword();
  QWidget* buildApp();
  QWidget* buildExport();
  QWidget* buildImport();
  QWidget* buildAbout();

  QCoro::Task<> fetchDevices();
  QCoro::Task<> removeDevice(NotesDevice device);
  void openPasswordEditor();
  void closePasswordEditor();
  void refreshSaveButton();
  QCoro::Task<> savePassword();
  QCoro::Task<> setReminders(bool on);
  void setLocale(const QString& locale);
  QCoro::Task<> signOut();
  QCoro::Task<> exportAll();
  void showExportProgress(int done, int total);

  SettingsServices services_;
  AppSettings& settings_;
  std::function<void()> onClose_;
  QVBoxLayout* column_;
  std::vector<QWidget*> sections_;

  DeviceListState deviceState_ = DeviceListState::loading;
  std::vector<NotesDevice> devices_;
  int deviceRequest_ = 0;

  bool editingPassword_ = false;
  std::optional<QString> newPassword_;
  bool savingPassword_ = false;
  std::optional<QString> passwordError_;
  QPointer<PasswordSetup> passwordSetup_;
  QPointer<VButton> savePasswordButton_;
  // What the fields hold across a rebuild of the password section (a language switch while typing).
  QStringList typedPassword_;

  bool exportBusy_ = false;
  std::optional<qreal> exportProgress_;
  std::optional<QString> exportMessage_;
  QPointer<VProgressBar> exportBar_;
  Liveness liveness_; // last member
};

} // namespace velmo
