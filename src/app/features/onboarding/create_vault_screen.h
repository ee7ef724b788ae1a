#pragma once

#include "core/system/liveness.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;

namespace velmo {

class NotesSession;
class PasswordSetup;
class StyledLabel;
class VButton;
class VNotice;
class VProgressBar;

// The first device of an account chooses the notes password here. The vault is created only with an accepted
// password and the acknowledgement that nobody can recover a forgotten one; the key derivation runs off the UI
// thread while a progress bar moves.
class CreateVaultScreen : public QWidget {
  Q_OBJECT

public:
  explicit CreateVaultScreen(NotesSession& session, QWidget* parent = nullptr);

  bool isBusy() const { return busy_; }
  bool canSubmit() const { return accepted_.has_value() && acknowledged_ && !busy_; }

private:
  QCoro::Task<> submit();
  void setAcknowledged(bool acknowledged);
  void refresh();

  NotesSession& session_;
  std::optional<QString> accepted_;
  bool acknowledged_ = false;
  bool busy_ = false;
  std::optional<QString> error_;

  PasswordSetup* setup_;
  QCheckBox* check_;
  QWidget* ackRow_;
  QWidget* errorBox_;
  VButton* create_;
  QWidget* busyBox_;
  VButton* signOut_;
  Liveness liveness_; // last member
};

} // namespace velmo
