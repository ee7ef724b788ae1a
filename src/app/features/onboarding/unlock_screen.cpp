/*
 * Offers two ways to the encryption key on a device that lacks it: typing the notes password, or
 * asking another device and waiting for its answer. Both run as coroutines on the session and
 * record where they stand in busy_, requesting_, error_ and wait_. refresh() derives the visible
 * state from these, so a change to one of them has to be followed by a call to it. A non-null
 * wait_ selects the waiting view, a null one the choice. After a co_await the liveness watch must
 * be asked before a member is touched, because the screen may be gone by then.
 */
#include "features/onboarding/unlock_screen.h"

#include "core/crypto/crypto_failure.h"
#include "core/l10n/l10n.h"
#include "core/state/handover_wait.h"
#include "core/state/notes_session.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_progress_bar.h"
#include "features/onboarding/api_message.h"
#include "features/onboarding/auth_frame.h"
#include "features/onboarding/handover_wait_view.h"
#include "features/onboarding/onboarding_parts.h"
#include "features/onboarding/password_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo {

namespace {

// A hairline with a word in its middle.
class WordDivider : public QWidget {
public:
  WordDivider(const QString& word, QWidget* parent) : QWidget(parent), word_(word) { setFixedHeight(20); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(VelmoFonts::inter(13));
    const qreal wordWidth = QFontMetricsF(p.font()).horizontalAdvance(word_);
    const qreal gap = 12;
    const qreal mid = height() / 2.0;
    // The length of each line, which is also the right line's distance from the right edge. At a
    // width of 400 and a word of 30 it is 185 - 12 = 173; the right line starts at 227, which
    // leaves 54 for the word and a gap of 12 on both sides.
    const qreal left = (width() - wordWidth) / 2 - gap;
    p.fillRect(QRectF(0, mid, left, 1), colors::argb(colors::kOutline));
    p.fillRect(QRectF(width() - left, mid, left, 1), colors::argb(colors::kOutline));
    p.setPen(colors::argb(colors::kTextMuted));
    p.drawText(rect(), Qt::AlignCenter, word_);
  }

private:
  QString word_;
};

// The stack shows only the current view's height, so the panel shrinks to the view it shows.
class FittingStack : public QStackedWidget {
public:
  using QStackedWidget::QStackedWidget;
  // QStackedWidget itself reports the largest of its pages. This answer changes with the current
  // page, so whoever switches pages must also call updateGeometry(), as refresh() does.
  QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(); }
};

} // namespace

UnlockScreen::UnlockScreen(NotesSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("unlock-screen"));
  AuthFrame* frame = AuthFrame::fill(*this);
  QWidget* content = frame->column()->parentWidget();
  views_ = new FittingStack(content);
  frame->column()->addWidget(views_);
  // A stack clips its views: the panel's side padding moves into each view, so that the glow of a primary button
  // fades out there instead of being cut at the button's edges.
  constexpr int kPad = AuthFrame::kPanelPadding;
  frame->column()->setContentsMargins(0, kPad, 0, kPad);

  choice_ = new QWidget;
  auto* column = new QVBoxLayout(choice_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  onboarding::addHeader(column, velmo::tr(QStringLiteral("Откройте заметки"), QStringLiteral("Open your notes")),
                        choice_);
  column->addSpacing(12);
  // A missing name and an empty one lead to the same sentence. Otherwise the name goes in front,
  // which is why that variant begins with a comma.
  const QString name = session_.name().value_or(QString());
  column->addWidget(onboarding::text(
      name.isEmpty() ? velmo::tr(QStringLiteral("На этом устройстве ещё нет ключа шифрования."),
                                 QStringLiteral("This device does not have the encryption key yet."))
                     : name + velmo::tr(QStringLiteral(", на этом устройстве ещё нет ключа шифрования."),
                                        QStringLiteral(", this device does not have the encryption key yet.")),
      onboarding::mutedBody(), choice_));
  column->addSpacing(22);

  column->addWidget(new StyledLabel(
      velmo::tr(QStringLiteral("Пароль заметок"), QStringLiteral("Notes password")),
      TextStyle{VelmoFonts::inter(13, QFont::Medium), colors::argb(colors::kTextSecondary), 18}, choice_));
  column->addSpacing(6);
  password_ = new PasswordField(choice_);
  password_->setObjectName(QStringLiteral("unlock-password"));
  password_->setAccessibleName(velmo::tr(QStringLiteral("Пароль заметок"), QStringLiteral("Notes password")));
  password_->setToggle([this] { password_->setShown(!password_->isShown()); });
  column->addWidget(password_);
  errorText_ = onboarding::text({}, TextStyles::caption().withColor(colors::argb(colors::kDanger)), choice_);
  errorText_->setObjectName(QStringLiteral("unlock-error"));
  errorText_->setContentsMargins(0, 8, 0, 0);
  column->addWidget(errorText_);
  column->addSpacing(16);

  // Label and action are left empty here because refresh() supplies both, depending on busy_ and
  // on whether anything is typed.
  unlock_ = new VButton({}, {}, VButtonKind::primary, choice_);
  unlock_->setObjectName(QStringLiteral("unlock-button"));
  unlock_->setIcon(icons::kLockOpen);
  column->addWidget(unlock_);
  progress_ = new VProgressBar(std::nullopt, choice_);
  progress_->setObjectName(QStringLiteral("unlock-progress"));
  auto* progressBox = new QVBoxLayout;
  progressBox->setContentsMargins(0, 12, 0, 0);
  progressBox->addWidget(progress_);
  column->addLayout(progressBox);
  column->addSpacing(18);
  column->addWidget(new WordDivider(velmo::tr(QStringLiteral("или"), QStringLiteral("or")), choice_));
  column->addSpacing(18);

  handover_ = new VButton(velmo::tr(QStringLiteral("Получить ключ с другого устройства"),
                                    QStringLiteral("Get the key from another device")),
                          {}, VButtonKind::glass, choice_);
  handover_->setObjectName(QStringLiteral("unlock-handover"));
  handover_->setIcon(icons::kDevices);
  column->addWidget(handover_);
  column->addSpacing(10);
  signOut_ =
      new VButton(velmo::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out")), {}, VButtonKind::ghost, choice_);
  signOut_->setObjectName(QStringLiteral("unlock-sign-out"));
  column->addWidget(signOut_, 0, Qt::AlignHCenter);
  choice_->setContentsMargins(kPad, 0, kPad, 0);
  views_->addWidget(choice_);

  // The view calls back into this screen: the first callback requests a new handover, which
  // replaces the current wait, and the second gives the wait up and returns to the choice.
  waitView_ = new HandoverWaitView([this] { requestHandover(); }, [this] { cancelWait(); });
  waitView_->setContentsMargins(kPad, 0, kPad, 0);
  views_->addWidget(waitView_);

  // Typing removes the last error at once. The refresh is also needed because the unlock button
  // has an action only while the field holds text.
  connect(password_, &QLineEdit::textEdited, this, [this] {
    error_.reset();
    refresh();
  });
  connect(password_, &QLineEdit::returnPressed, this, [this] { unlock(); });
  // This has to follow the creation of both views, since refresh() uses the widgets of each
  // without checking them.
  refresh();
  QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

// A wait that is still held is disposed before the unique_ptr deletes it; the other places that
// give up a wait dispose it first as well.
UnlockScreen::~UnlockScreen() {
  if (wait_) wait_->dispose();
}

QCoro::Task<> UnlockScreen::unlock() {
  // Return in the field comes here without passing the button, so the guard against a second run
  // and an empty password has to be in the method itself.
  if (busy_ || password_->text().isEmpty()) co_return;
  // The watch is taken before the first suspension, while the screen surely exists. It lives in
  // the coroutine's frame and can be asked even after the screen is destroyed.
  const Liveness::Watch alive = liveness_.watch();
  busy_ = true;
  error_.reset();
  refresh();
  try {
    co_await session_.unlockWithPassword(password_->text());
  } catch (const CryptoFailure&) {
    if (alive) error_ = velmo::tr(QStringLiteral("Пароль не подходит"), QStringLiteral("Wrong password"));
  } catch (...) {
    if (alive) error_ = apiMessage(std::current_exception());
  }
  if (!alive) co_return;
  busy_ = false;
  refresh();
  // This comes after refresh(), which enables the field again; a disabled widget does not take the
  // focus.
  if (error_) password_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> UnlockScreen::requestHandover() {
  if (requesting_) co_return;
  const Liveness::Watch alive = liveness_.watch();
  requesting_ = true;
  error_.reset();
  refresh();
  // The outcome stays in locals until the screen is known to be alive; only then is it moved into
  // members.
  std::unique_ptr<HandoverWait> wait;
  std::optional<QString> failure;
  try {
    wait = co_await session_.requestHandover();
  } catch (...) {
    failure = apiMessage(std::current_exception());
  }
  // The request succeeded for a screen that no longer exists. Its destructor could not know of
  // this wait, so it is disposed here.
  if (!alive) {
    if (wait) wait->dispose();
    co_return;
  }
  requesting_ = false;
  if (wait) {
    if (wait_) wait_->dispose();
    wait_ = std::move(wait);
    // The signal belongs to the wait object, so each new wait needs its own connection. From then
    // on its changes redraw the screen.
    connect(wait_.get(), &HandoverWait::changed, this, &UnlockScreen::refresh);
  } else {
    error_ = failure;
  }
  refresh();
}

void UnlockScreen::cancelWait() {
  if (wait_) {
    wait_->dispose();
    // The wait may still be inside its own poll; it goes once control has left it.
    wait_.release()->deleteLater();
  }
  // release() has left wait_ null, so this goes back to the choice view.
  refresh();
}

void UnlockScreen::refresh() {
  const bool empty = password_->text().isEmpty();
  password_->setEnabled(!busy_);
  errorText_->setText(error_.value_or(QString()));
  errorText_->setVisible(error_.has_value());
  unlock_->setLabel(busy_ ? velmo::tr(QStringLiteral("Проверяем пароль…"), QStringLiteral("Checking password…"))
                          : velmo::tr(QStringLiteral("Ввести пароль заметок"), QStringLiteral("Enter notes password")));
  unlock_->setLoading(busy_);
  // The button has no action while the field is empty. busy_ need not be tested here, because
  // unlock() returns at once during a running check.
  unlock_->setAction(empty ? std::function<void()>() : [this] { unlock(); });
  progress_->setVisible(busy_);
  handover_->setLoading(requesting_);
  // While a password is being checked, neither a handover nor a sign-out can be started from these
  // buttons.
  handover_->setAction(busy_ ? std::function<void()>() : [this] { requestHandover(); });
  signOut_->setAction(busy_ ? std::function<void()>() : [this] { session_.signOut(); });

  if (wait_) {
    waitView_->present(wait_->code(), wait_->status(), requesting_);
    views_->setCurrentWidget(waitView_);
  } else {
    views_->setCurrentWidget(choice_);
  }
  // The stack's size hint follows the current page and its texts, so the layout has to be told to
  // ask for it again.
  views_->updateGeometry();
}

} // namespace velmo
