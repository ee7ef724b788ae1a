/*
 * Builds the form in which a new notes password is typed twice, and tells its owner after an edit
 * whether the pair can be used. A text change in either field runs one handler, which first renews
 * the bar, the hint and the mismatch line and then reports either the password or nothing. The
 * rules come from passwordProblem(); the code here turns its answer into a level from 0 to 3 and a
 * sentence. No verdict is stored: it is worked out again from the field texts whenever it is
 * needed.
 */
#include "features/onboarding/password_setup.h"

#include "core/crypto/password_rules.h"
#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/styled_label.h"
#include "features/onboarding/password_field.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo {

// Three equal thin segments; the first `level` filled in the level's colour.
class StrengthBar : public QWidget {
public:
  static constexpr int kHeight = 4;
  static constexpr int kGap = 6;

  StrengthBar() {
    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("password-strength"));
  }
  // The level is also set as a dynamic property, so it can be read through QObject::property()
  // without knowing this class.
  void setLevel(int level) {
    level_ = level;
    setProperty("level", level);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Level 0 falls through to the success colour too, but then no segment is filled, so that
    // colour is not seen.
    const QRgb fill = level_ == 1 ? colors::kDanger : level_ == 2 ? colors::kWarning : colors::kSuccess;
    // Two gaps separate three segments: at a width of 312 each segment is (312 - 12) / 3 = 100
    // wide, and they start at 0, 106 and 212, so the last one ends exactly at the right edge.
    const qreal segment = (width() - 2.0 * kGap) / 3.0;
    for (int i = 0; i < 3; ++i) {
      p.setBrush(colors::argb(i < level_ ? fill : colors::kTrack));
      p.drawRoundedRect(QRectF(i * (segment + kGap), 0, segment, kHeight), 2, 2);
    }
  }

private:
  int level_ = 0;
};

namespace {

StyledLabel* fieldLabel(const QString& text, QWidget* parent) {
  return new StyledLabel(
      text, TextStyle{VelmoFonts::inter(13, QFont::Medium), colors::argb(colors::kTextSecondary), 18}, parent);
}

// Turns a rule's code into a sentence. Codes other than "short" and "common" share the last
// sentence, so a new code needs its own branch here if that text does not fit it. The count is
// used for "short" alone.
QString problemSentence(const QString& problem, qsizetype codePoints) {
  if (problem == QLatin1String("short")) {
    return velmo::tr(QStringLiteral("Не короче 12 символов (сейчас %1).").arg(codePoints),
                     QStringLiteral("At least 12 characters (now %1).").arg(codePoints));
  }
  if (problem == QLatin1String("common")) {
    return velmo::tr(QStringLiteral("Слишком распространённый пароль. Придумайте другой."),
                     QStringLiteral("This password is too common. Choose another one."));
  }
  return velmo::tr(QStringLiteral("Слишком простой: повторы или последовательность символов."),
                   QStringLiteral("Too simple: repeated or sequential characters."));
}

} // namespace

PasswordSetup::PasswordSetup(Report onAccepted, std::function<void()> onSubmit, bool enabled, const QString& label,
                             QWidget* parent)
    : QWidget(parent), onAccepted_(std::move(onAccepted)), onSubmit_(std::move(onSubmit)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(fieldLabel(
      label.isEmpty() ? velmo::tr(QStringLiteral("Пароль заметок"), QStringLiteral("Notes password")) : label, this));
  column->addSpacing(6);
  password_ = new PasswordField(this);
  password_->setObjectName(QStringLiteral("password-new"));
  password_->setAccessibleName(
      label.isEmpty() ? velmo::tr(QStringLiteral("Пароль заметок"), QStringLiteral("Notes password")) : label);
  password_->setToggle([this] { toggleShown(); });
  column->addWidget(password_);
  column->addSpacing(10);

  // Created without a parent; adding it to the column makes this widget its parent and owner.
  bar_ = new StrengthBar;
  column->addWidget(bar_);
  column->addSpacing(8);
  hint_ = new StyledLabel({}, TextStyles::caption(), this);
  hint_->setObjectName(QStringLiteral("password-hint"));
  hint_->setWrapping(true);
  column->addWidget(hint_);
  column->addSpacing(14);

  column->addWidget(fieldLabel(velmo::tr(QStringLiteral("Повторите пароль"), QStringLiteral("Repeat password")), this));
  column->addSpacing(6);
  repeat_ = new PasswordField(this);
  repeat_->setObjectName(QStringLiteral("password-repeat"));
  repeat_->setAccessibleName(velmo::tr(QStringLiteral("Повторите пароль"), QStringLiteral("Repeat password")));
  column->addWidget(repeat_);
  mismatch_ =
      new StyledLabel(velmo::tr(QStringLiteral("Пароли не совпадают."), QStringLiteral("Passwords do not match.")),
                      TextStyles::caption().withColor(colors::argb(colors::kDanger)), this);
  mismatch_->setObjectName(QStringLiteral("password-mismatch"));
  mismatch_->setContentsMargins(0, 8, 0, 0);
  column->addWidget(mismatch_);

  // textChanged, unlike textEdited, also fires when code sets the text, so a password filled in by
  // the program is checked and reported as well.
  connect(password_, &QLineEdit::textChanged, this, &PasswordSetup::edited);
  connect(repeat_, &QLineEdit::textChanged, this, &PasswordSetup::edited);
  // The keyboard's action in the first field moves on to the second.
  connect(password_, &QLineEdit::returnPressed, repeat_, [this] { repeat_->setFocus(Qt::TabFocusReason); });
  // Return calls onSubmit_ without looking at the verdict; the receiver has to go by the last
  // report it was given.
  connect(repeat_, &QLineEdit::returnPressed, this, [this] {
    if (onSubmit_) onSubmit_();
  });
  setFieldsEnabled(enabled);
  // Only the hints are set up here, with no report: until the first edit the owner has heard
  // nothing and must start from "no password".
  refreshHints();
}

// Takes the focus on the first show only, so that hiding and showing the form again does not pull
// the cursor out of another field.
void PasswordSetup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (focused_) return;
  focused_ = true;
  // The zero timer sets the focus once control is back in the event loop, after the show event is
  // done. With the field as its context the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, password_, [field = password_] { field->setFocus(Qt::OtherFocusReason); });
}

void PasswordSetup::setFieldsEnabled(bool enabled) {
  password_->setEnabled(enabled);
  repeat_->setEnabled(enabled);
}

// The empty check comes first so that an untouched field is level 0 and not a broken rule. Length
// is counted in code points: a character outside the BMP takes two QChars but counts once. Of
// passwords that pass the rules, one of 15 code points gives 2 and one of 16 gives 3.
int PasswordSetup::strengthLevel(const QString& password) {
  if (password.isEmpty()) return 0;
  if (passwordProblem(password)) return 1;
  return password.toUcs4().size() < 16 ? 2 : 3;
}

int PasswordSetup::level() const {
  return strengthLevel(password_->text());
}

// The first field decides the new state and both fields receive it, so the two stay in step.
void PasswordSetup::toggleShown() {
  const bool shown = !password_->isShown();
  password_->setShown(shown);
  repeat_->setShown(shown);
}

void PasswordSetup::edited() {
  refreshHints();
  const QString password = password_->text();
  // Equal texts are not enough, since the rules must pass too. A pair that stops matching is
  // reported as none, which takes back a password accepted earlier.
  const bool accepted = !passwordProblem(password) && password == repeat_->text();
  if (onAccepted_) onAccepted_(accepted ? std::optional<QString>(password) : std::nullopt);
}

void PasswordSetup::refreshHints() {
  const QString password = password_->text();
  const int level = strengthLevel(password);
  bar_->setLevel(level);
  // An empty field skips the rules and gets the muted prompt instead of a red error. In the other
  // branch the level is therefore 0, 2 or 3, and the last text belongs to 0.
  if (const std::optional<QString> problem = password.isEmpty() ? std::nullopt : passwordProblem(password)) {
    hint_->setText(problemSentence(*problem, password.toUcs4().size()));
    hint_->setColor(colors::argb(colors::kDanger));
  } else {
    hint_->setText(
        level == 3   ? velmo::tr(QStringLiteral("Надёжный"), QStringLiteral("Strong"))
        : level == 2 ? velmo::tr(QStringLiteral("Подходит"), QStringLiteral("Acceptable"))
                     : velmo::tr(QStringLiteral("Не короче 12 символов."), QStringLiteral("At least 12 characters.")));
    hint_->setColor(colors::argb(colors::kTextMuted));
  }
  // An empty second field is not called a mismatch, but a half-typed one is: the line stays until
  // the last character agrees.
  mismatch_->setVisible(!repeat_->text().isEmpty() && repeat_->text() != password);
}

} // namespace velmo
