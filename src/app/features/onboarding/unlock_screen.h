#pragma once

#include "core/system/liveness.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QStackedWidget;

namespace velmo {

class HandoverWait;
class HandoverWaitView;
class NotesSession;
class PasswordField;
class StyledLabel;
class VButton;

// A signed-in device without the vault key opens the notes here: with the notes password (derived off the UI
// thread), or by asking a device that has the key for a handover, which switches to the waiting view.
class UnlockScreen : public QWidget {
  Q_OBJECT

public:
  explicit UnlockScreen(NotesSession& session, QWidget* parent = nullptr);
  ~UnlockScreen() override;

  bool isBusy() const { return busy_; }
  bool isRequesting() const { return requesting_; }
  const std::optional<QString>& error() const { return error_; }
  HandoverWait* wait() const { return wait_.get(); }

private:
  QCoro::Task<> unlock();
  QCoro::Task<> requestHandover();
  void cancelWait();
  void refresh();

  NotesSession& session_;
  bool busy_ = false;
  bool requesting_ = false;
  std::optional<QString> error_;
  std::unique_ptr<HandoverWait> wait_;

  QStackedWidget* views_;
  QWidget* choice_;
  PasswordField* password_;
  StyledLabel* errorText_;
  VButton* unlock_;
  QWidget* progress_;
  VButton* handover_;
  VButton* signOut_;
  HandoverWaitView* waitView_;
  Liveness liveness_; // last member
};

} // namespace velmo
