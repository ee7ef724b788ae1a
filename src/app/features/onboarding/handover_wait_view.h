#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace velmo {

class CodePanel;
class StyledLabel;
class VButton;
class VProgressBar;

// The unlock screen's view while this device waits for another one to hand over the key: a title and text by the
// request's status, the verification code, and either a moving bar (still open) or "Send the request again"
// (ended: denied, expired, failed or mismatch). "Cancel" always leads back to the choice.
class HandoverWaitView : public QWidget {
  Q_OBJECT

public:
  HandoverWaitView(std::function<void()> onResend, std::function<void()> onCancel, QWidget* parent = nullptr);

  void present(const QString& code, const QString& status, bool requesting);
  // "denied", "expired", "failed" and "mismatch" end a request.
  static bool isFinal(const QString& status);

private:
  StyledLabel* title_;
  StyledLabel* text_;
  CodePanel* code_;
  QWidget* waiting_;
  VButton* resend_;
  std::function<void()> onResend_;
};

} // namespace velmo
