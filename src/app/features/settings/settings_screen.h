#pragma once

#include "features/settings/settings_services.h"

#include <QWidget>
#include <functional>

class QScrollArea;

namespace velmo {

class AppSettings;
class SettingsBody;
class StyledLabel;
class VIconButton;

// The settings body under a top row with the title and a close (dialog) or back (page) button. The body scrolls
// beneath the row, which stays in view.
class SettingsFrame : public QWidget {
  Q_OBJECT

public:
  enum class Mode { dialog, page };
  static constexpr int kDialogWidth = 640;

  SettingsFrame(Mode mode, SettingsServices services, AppSettings& settings, std::function<void()> onClose,
                QWidget* parent = nullptr);

  SettingsBody* body() const { return body_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void retranslate();
  void keepClearOfScrollBar();

  Mode mode_;
  StyledLabel* title_;
  VIconButton* closeButton_;
  QScrollArea* scroll_;
  SettingsBody* body_;
};

struct SettingsPlacement {
  // Closes the side drawer before a page is pushed (phones); may be empty.
  std::function<void()> closeDrawer;
  // Shows a full page over the main screen; the page closes by deleting itself. Empty: always a dialog.
  std::function<void(QWidget*)> pushPage;
};

// Opens the settings for the window of `context` (none: the active window, else the first visible one): a page on
// phone widths, a 640-wide dialog otherwise.
void openSettings(QWidget* context, SettingsServices services, const SettingsPlacement& placement);
// The same with the process-wide session, navigation, reminders and settings.
void openSettings(QWidget* context, const SettingsPlacement& placement);

} // namespace velmo
