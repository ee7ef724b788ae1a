#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace velmo {

class PasswordField;
class StrengthBar;
class StyledLabel;

// The two-field entry of a new notes password with its strength bar and hint. After every edit it reports the
// password when it passes the password rules and both fields agree, and none otherwise.
class PasswordSetup : public QWidget {
  Q_OBJECT

public:
  using Report = std::function<void(std::optional<QString>)>;

  PasswordSetup(Report onAccepted, std::function<void()> onSubmit, bool enabled = true, const QString& label = {},
                QWidget* parent = nullptr);

  void setFieldsEnabled(bool enabled);
  // 0 empty, 1 a rule is broken, 2 acceptable, 3 strong (16 code points and more).
  static int strengthLevel(const QString& password);
  int level() const;
  PasswordField* passwordField() const { return password_; }
  PasswordField* repeatField() const { return repeat_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void edited();
  void toggleShown();
  void refreshHints();

  Report onAccepted_;
  std::function<void()> onSubmit_;
  PasswordField* password_;
  PasswordField* repeat_;
  StrengthBar* bar_;
  StyledLabel* hint_;
  StyledLabel* mismatch_;
  bool focused_ = false;
};

} // namespace velmo
