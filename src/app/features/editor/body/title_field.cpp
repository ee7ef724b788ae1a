#include "features/editor/body/title_field.h"

#include "core/l10n/l10n.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/focus_out_of.h"

#include <QKeyEvent>
#include <QPainter>
#include <QValidator>

namespace velmo {
namespace {

// Removes every kind of line break from what is typed or pasted.
class SingleLineValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override {
    static const QString breaks = QStringLiteral("\r\n\u2028\u2029\v\f");
    QString kept;
    int caret = position;
    for (int i = 0; i < input.size(); ++i) {
      if (breaks.contains(input.at(i))) {
        if (i < position) --caret;
        continue;
      }
      kept.append(input.at(i));
    }
    input = kept;
    position = caret;
    return Acceptable;
  }
};

} // namespace

TitleField::TitleField(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("note-title"));
  setValidator(new SingleLineValidator(this));
  setFrame(false);
  setPlaceholderText(velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled")));
  // The field shows no label of its own; a screen reader says what it is before what it holds.
  setAccessibleName(velmo::tr(QStringLiteral("Название заметки"), QStringLiteral("Note title")));
  setLayoutClass(VLayout::desktop);
}

void TitleField::setLayoutClass(VLayout layout) {
  layout_ = layout;
  const bool phone = layout == VLayout::phone;
  // The application style sheet gives every line edit a frame and body text; the title sets its own.
  const QFont font =
      phone ? VelmoFonts::inter(28, QFont::DemiBold, -0.56) : VelmoFonts::inter(40, QFont::DemiBold, -0.8);
  setStyleSheet(
      QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none; padding: 0;"
                     " margin: 0; font-family: \"Inter\"; font-size: %1px; font-weight: 600; color: %2;"
                     " selection-background-color: %3; }")
          .arg(font.pixelSize())
          .arg(colors::argb(colors::kText).name(QColor::HexArgb), colors::argb(0x4DC21E4A).name(QColor::HexArgb)));
  setFont(font);
  QPalette colours = palette();
  colours.setColor(QPalette::PlaceholderText, colors::argb(colors::kHint));
  setPalette(colours);
  setFixedHeight(fieldHeight());
}

int TitleField::fieldHeight() const {
  return VelmoFonts::grown(layout_ == VLayout::phone ? 34 : 44);
}

void TitleField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Down && event->modifiers() == Qt::NoModifier) || key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    emit leaveDown();
    return;
  }
  // The note text around the field keeps Tab for itself, so the field moves the focus along the Tab order itself:
  // Tab goes on to the controls under the title (the tags) before the text.
  if (key == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (!kit::focusOutOf(*this, true)) emit leaveDown();
    return;
  }
  // Shift+Tab goes to the control before the title (the note's menu).
  if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) {
    event->accept();
    kit::focusOutOf(*this, false);
    return;
  }
  QLineEdit::keyPressEvent(event);
  // The field sits inside the body's viewport: keys it does not use must not reach the body's text.
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab) event->accept();
}

void TitleField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!hasFocus() || isReadOnly()) return;
  // A line edit draws its caret in the text colour, one pixel wide; the title's caret is the accent, two wide,
  // laid over it (the caret sits 5 pixels into the rectangle Qt reports for it).
  const QRect caret = cursorRect();
  QPainter painter(this);
  painter.fillRect(QRect(caret.left() + 5, caret.top(), 2, caret.height()), colors::argb(colors::kRose));
}

} // namespace velmo
