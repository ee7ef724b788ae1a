/*
 * Runs the browser sign-in from a single button and shows its state. The coroutine signIn sets the
 * busy flag and the error text, and refresh derives what is visible from them, from the session
 * and from the shared link. The session and the link also trigger refresh through their changed
 * signals, so an address offered during the wait appears at once. Failures become a sentence
 * through loginMessage, and a cancelled attempt returns to the idle button without one.
 */
#include "features/onboarding/sign_in_screen.h"

#include "core/auth/login_exception.h"
#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_toast.h"
#include "core/ui/velmo_mark.h"
#include "core/ui/velmo_wordmark.h"
#include "features/onboarding/api_message.h"
#include "features/onboarding/auth_frame.h"
#include "features/onboarding/sign_in_link.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

namespace {

// A faint rounded box for the copyable address.
class AddressBox : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::argb(colors::kOutline), 1));
    p.setBrush(colors::argb(colors::kFieldFill));
    // The half-pixel inset keeps the one-pixel outline inside the widget: at a width of 200 the
    // path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }
};

StyledLabel* centred(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new StyledLabel(text, style, parent);
  label->setWrapping(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

} // namespace

// Rethrows the stored exception to find its type, so the pointer must not be null. Errors other
// than LoginException fall through to the general API message.
std::optional<QString> SignInScreen::loginMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const LoginException& e) {
    // No sentence at all, which signIn stores as no error, so the user's own cancelling is not
    // shown as a failure.
    if (e.code == QLatin1String("cancelled")) return std::nullopt;
    if (e.code == QLatin1String("network")) {
      return velmo::tr(QStringLiteral("Нет связи с Velmo ID. Проверьте интернет и повторите."),
                       QStringLiteral("Cannot reach Velmo ID. Check your connection and try again."));
    }
    return velmo::tr(QStringLiteral("Не удалось войти через Velmo ID. Повторите попытку."),
                     QStringLiteral("Could not sign in with Velmo ID. Please try again."));
  } catch (...) {
  }
  return apiMessage(error);
}

SignInScreen::SignInScreen(NotesSession& session, SignInLink& link, QWidget* parent)
    : QWidget(parent), session_(session), link_(link) {
  setObjectName(QStringLiteral("sign-in-screen"));
  AuthFrame* frame = AuthFrame::fill(*this);
  QVBoxLayout* column = frame->column();
  // The column belongs to the frame's inner widget, so the children are created on that widget
  // rather than on the screen.
  QWidget* content = column->parentWidget();

  column->addSpacing(8);
  column->addWidget(new VelmoMark(96, content), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  column->addWidget(new VelmoWordmark(20, QStringLiteral("NOTES"), content), 0, Qt::AlignHCenter);
  column->addSpacing(18);
  column->addWidget(centred(velmo::tr(QStringLiteral("Заметки и задачи со сквозным шифрованием. Сервер хранит только "
                                                     "шифротекст и не может прочитать ваши записи."),
                                      QStringLiteral("Notes and tasks with end-to-end encryption. The server stores "
                                                     "only ciphertext and cannot read your data.")),
                            TextStyles::body().withColor(colors::argb(colors::kTextMuted)), content));
  column->addSpacing(24);

  remoteNotice_ = new VNotice(velmo::tr(QStringLiteral("Сессия на этом устройстве закончилась, заметки с него стёрты. "
                                                       "На сервере они сохранены — войдите снова."),
                                        QStringLiteral("The session on this device has ended and local notes were "
                                                       "erased. They are safe on the server: sign in again.")),
                              VBadgeTone::warning, {}, icons::kWarning, {}, content);
  remoteNotice_->setObjectName(QStringLiteral("sign-in-ended"));
  column->addWidget(remoteNotice_);
  // The gap is a widget of its own because layout spacing cannot be hidden; refresh shows and
  // hides it together with the notice.
  remoteGap_ = new QWidget(content);
  remoteGap_->setFixedHeight(12);
  column->addWidget(remoteGap_);

  errorBox_ = new QWidget(content);
  errorBox_->setObjectName(QStringLiteral("sign-in-error"));
  auto* errorLayout = new QVBoxLayout(errorBox_);
  // The space below the error belongs to the box, so it disappears when the box is hidden.
  errorLayout->setContentsMargins(0, 0, 0, 12);
  column->addWidget(errorBox_);

  button_ = new VButton(velmo::tr(QStringLiteral("Войти через Velmo ID"), QStringLiteral("Sign in with Velmo ID")), {},
                        VButtonKind::primary, content);
  button_->setObjectName(QStringLiteral("sign-in-button"));
  button_->setIcon(Icon::named(u"login"));
  column->addWidget(button_);
  column->addSpacing(14);
  column->addWidget(centred(velmo::tr(QStringLiteral("Откроется браузер. Пароль заметок вводится отдельно и никуда не "
                                                     "передаётся."),
                                      QStringLiteral("Your browser will open. The notes password is entered "
                                                     "separately and never leaves the device.")),
                            TextStyles::caption(), content));

  // Shown while waiting: the address to open by hand when no browser came up.
  linkBox_ = new QWidget(content);
  linkBox_->setObjectName(QStringLiteral("sign-in-link"));
  auto* linkColumn = new QVBoxLayout(linkBox_);
  // The space above the address is inside the box for the same reason as with the error: while
  // idle it takes up no room.
  linkColumn->setContentsMargins(0, 18, 0, 0);
  linkColumn->setSpacing(8);
  linkText_ = new StyledLabel({}, TextStyles::caption(), linkBox_);
  linkText_->setWrapping(true);
  linkColumn->addWidget(linkText_);
  auto* address = new AddressBox(linkBox_);
  auto* addressRow = new QHBoxLayout(address);
  addressRow->setContentsMargins(12, 6, 6, 6);
  addressRow->setSpacing(6);
  linkAddress_ =
      new StyledLabel({}, TextStyle{VelmoFonts::inter(12), colors::argb(colors::kTextSecondary), 16}, address);
  linkAddress_->setObjectName(QStringLiteral("sign-in-address"));
  linkAddress_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  linkAddress_->setMinimumWidth(40);
  addressRow->addWidget(linkAddress_, 1);
  auto* copy = new VIconButton(
      icons::kContentCopy, velmo::tr(QStringLiteral("Скопировать адрес"), QStringLiteral("Copy address")),
      [this] {
        // Copies the whole address from the link, not the shortened text of the label, and keeps
        // its percent-encoding so that it can be pasted into a browser unchanged.
        QGuiApplication::clipboard()->setText(link_.url().toString(QUrl::FullyEncoded));
        showVToast(this, velmo::tr(QStringLiteral("Адрес скопирован"), QStringLiteral("Address copied")));
      },
      30, address);
  copy->setObjectName(QStringLiteral("sign-in-copy"));
  addressRow->addWidget(copy);
  linkColumn->addWidget(address);
  column->addWidget(linkBox_);

  // The returned task is dropped; a QCoro task starts at once and keeps running without its
  // handle, which is why signIn catches its own exceptions and checks that the screen still
  // exists.
  button_->setAction([this] { signIn(); });
  connect(&session_, &NotesSession::changed, this, &SignInScreen::refresh);
  connect(&link_, &SignInLink::changed, this, &SignInScreen::refresh);
  // Drops an address left in the shared link by an earlier attempt. Clearing an empty link signals
  // nothing, so the first refresh is called explicitly.
  link_.clear();
  refresh();
}

QCoro::Task<> SignInScreen::signIn() {
  // One attempt at a time: a second call during the wait does nothing.
  if (busy_) co_return;
  // The screen may be destroyed while the sign-in is suspended. The watch lives in the coroutine
  // and can be asked afterwards, when the members may be gone.
  const Liveness::Watch alive = liveness_.watch();
  busy_ = true;
  error_.reset();
  // Shows the loading button and removes the previous error before the wait starts.
  refresh();
  std::exception_ptr failure;
  try {
    co_await session_.signIn();
  } catch (...) {
    // Kept in a local variable, because no member may be touched until the check below has passed.
    failure = std::current_exception();
  }
  // From here on members are used, so this check has to stay directly after the wait, on the path
  // of success as well as failure.
  if (!alive) co_return;
  // The address belongs to the finished attempt. An address that was still set makes the link
  // signal, and refresh hides the box even though the screen is still busy.
  link_.clear();
  // A successful sign-in stays busy until the root replaces this screen.
  if (failure) {
    busy_ = false;
    error_ = loginMessage(failure);
  }
  refresh();
}

// Rebuilds the visible state from the current values, so it can be called at any time and in any
// order with the signals that lead here.
void SignInScreen::refresh() {
  remoteNotice_->setVisible(session_.endedRemotely());
  remoteGap_->setVisible(session_.endedRemotely());
  QLayout* errorLayout = errorBox_->layout();
  // The previous notice is removed before a new one is added, otherwise notices would pile up.
  // takeAt hands over the item but not the widget's lifetime, so both are deleted; it returns null
  // once the layout is empty.
  while (QLayoutItem* item = errorLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (error_) errorLayout->addWidget(new VNotice(*error_, VBadgeTone::danger, {}, {}, {}, errorBox_));
  errorBox_->setVisible(error_.has_value());
  button_->setLoading(busy_);

  // Both conditions are needed: the address arrives some time after the wait begins, and outside a
  // wait it is of no use.
  const bool offerLink = busy_ && !link_.url().isEmpty();
  linkBox_->setVisible(offerLink);
  if (offerLink) {
    linkText_->setText(link_.opened()
                           ? velmo::tr(QStringLiteral("Браузер не открылся? Откройте этот адрес в браузере на этом "
                                                      "компьютере:"),
                                       QStringLiteral("No browser window? Open this address in a browser on this "
                                                      "computer:"))
                           : velmo::tr(QStringLiteral("Не удалось открыть браузер. Откройте этот адрес в браузере на "
                                                      "этом компьютере:"),
                                       QStringLiteral("The browser could not be opened. Open this address in a "
                                                      "browser on this computer:")));
    const QString url = link_.url().toString(QUrl::FullyEncoded);
    // The address is shortened in the middle to 300 pixels, so its start and end stay readable;
    // the tooltip holds it in full.
    linkAddress_->setText(linkAddress_->fontMetrics().elidedText(url, Qt::ElideMiddle, 300));
    linkAddress_->setToolTip(url);
  }
}

} // namespace velmo
