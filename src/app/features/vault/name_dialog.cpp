/*
 * Builds a small form in code, shows it as a modal dialog and turns the user's answer into the
 * result of a coroutine. askName hands showVDialog a builder that calls nameContent, and the
 * closer passed in is the form's one way back: confirming closes with the trimmed text, cancelling
 * dismisses with no value. Initial focus is set last, by a zero timer, after the dialog has placed
 * its own.
 */
#include "features/vault/name_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr int kDialogWidth = 420;

QWidget* nameContent(VDialogCloser<QString> close, const QString& title, const QString& confirmLabel,
                     const QString& initial, const QString& fieldLabel) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("name-dialog"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* titleLabel = new StyledLabel(title, TextStyles::title(), content);
  markDialogTitle(titleLabel);
  titleLabel->setObjectName(QStringLiteral("name-dialog-title"));
  titleLabel->setWrapping(true);
  column->addWidget(titleLabel);
  column->addSpacing(18);

  column->addWidget(new StyledLabel(
      fieldLabel.isEmpty() ? velmo::tr(QStringLiteral("Название папки"), QStringLiteral("Folder name")) : fieldLabel,
      TextStyles::caption(), content));
  column->addSpacing(6);
  auto* field = new QLineEdit(initial, content);
  field->setObjectName(QStringLiteral("name-dialog-field"));
  field->setMinimumHeight(42);
  column->addWidget(field);
  column->addSpacing(24);

  // Captures by value, since it runs long after nameContent has returned. Nothing refuses an empty
  // field: three spaces are trimmed to an empty string and returned as a value, which a caller
  // must tell apart from the empty optional of a dismissal.
  const auto confirm = [close, field] { close(field->text().trimmed()); };
  QObject::connect(field, &QLineEdit::returnPressed, content, confirm);

  auto* buttons = new RightFlowLayout(8);
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [close] { close.dismiss(); }, VButtonKind::ghost,
      content);
  cancel->setObjectName(QStringLiteral("name-dialog-cancel"));
  auto* ok = new VButton(confirmLabel, confirm, VButtonKind::primary, content);
  ok->setObjectName(QStringLiteral("name-dialog-ok"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);

  // The overlay moves focus to its first control when it opens; the field must win, with its text selected so that
  // typing replaces a pre-filled name.
  QTimer::singleShot(0, field, [field] {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  });
  return content;
}

} // namespace

QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, QString confirmLabel, QString initial,
                                            QString fieldLabel) {
  VDialogOptions options;
  options.width = kDialogWidth;
  // The dialog task is made before it is awaited: GCC 12 mishandles owning temporaries inside a co_await expression.
  QCoro::Task<std::optional<QString>> dialog = showVDialog<QString>(
      context,
      [&](VDialogCloser<QString> close) { return nameContent(close, title, confirmLabel, initial, fieldLabel); },
      options);
  // The builder above refers to the parameters by reference. They are taken by value and so live
  // in the coroutine frame, which lasts until this await is over.
  co_return co_await dialog;
}

} // namespace velmo
