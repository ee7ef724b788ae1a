/*
 * A line edit for secrets with an optional button at its right end that reveals the text. The
 * button only runs the action it was given; the echo mode and the icon change together in
 * `setShown`, so that action has to lead there.
 */
#include "features/onboarding/password_field.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/text_size_watch.h"
#include "core/ui/v_icon_button.h"

namespace velmo {

namespace {

constexpr int kToggleSize = 30;
constexpr int kToggleInset = 8;

} // namespace

PasswordField::PasswordField(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setFont(VelmoFonts::inter(15));
  // The font is set explicitly, so it has to be set again when the text size changes.
  whenTextSizeChanges(*this, [this] { setFont(VelmoFonts::inter(15)); });
  // No completion, prediction or spelling help may see the secret.
  setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setContextMenuPolicy(Qt::NoContextMenu);
  // The small bullet "•" rather than the style's large disc.
  setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

void PasswordField::setShown(bool shown) {
  shown_ = shown;
  setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  refreshToggle();
}

void PasswordField::setToggle(std::function<void()> onToggleShown) {
  if (toggle_ == nullptr) {
    toggle_ = new VIconButton(icons::kVisibility, {}, {}, kToggleSize, this);
    // The name is derived here once, so the field needs its own object name before the first call.
    toggle_->setObjectName(objectName() + QStringLiteral("-toggle"));
    // Keeps the typed text clear of the button: 30 + 8 - 6 leaves 32 at the right.
    setTextMargins(0, 0, kToggleSize + kToggleInset - 6, 0);
  }
  toggle_->setAction(std::move(onToggleShown));
  refreshToggle();
}

void PasswordField::refreshToggle() {
  // `setShown` may be called on a field that has no button.
  if (toggle_ == nullptr) return;
  toggle_->setIcon(shown_ ? icons::kVisibilityOff : icons::kVisibility);
  toggle_->setToolTip(shown_ ? velmo::tr(QStringLiteral("Скрыть пароль"), QStringLiteral("Hide password"))
                             : velmo::tr(QStringLiteral("Показать пароль"), QStringLiteral("Show password")));
}

void PasswordField::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The button is in no layout and is placed by hand: in a field of 300 by 46 it lands at 262, 8.
  if (toggle_ != nullptr) {
    toggle_->setGeometry(width() - kToggleSize - kToggleInset, (height() - kToggleSize) / 2, kToggleSize, kToggleSize);
  }
}

} // namespace velmo
