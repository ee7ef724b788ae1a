/*
 * Builds the dialog content that asks where an import comes from. The picker stacks a title, a
 * hint, two tiles and a button in one column and keeps no state of its own. Both tiles and the
 * button hold a copy of the dialog's closer, so a press ends the dialog directly: a tile closes it
 * with its kind, Cancel dismisses it without one. A tile paints its own card and passes its action
 * to the tappable base.
 */
#include "features/import/import_source_picker.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_tile.h"
#include "core/ui/v_tappable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmo {
namespace {

constexpr qreal kTileRadius = 14;

// One choice: an icon, a title and a line saying what it reads, on a faint rounded card that lights up under the
// pointer.
class SourceTile : public VTappable {
public:
  // The whole card is one control, with the icon and the labels as children laid out inside it.
  // The accessible name and description repeat the two texts, because a custom-painted widget has
  // none of its own to report.
  SourceTile(Icon icon, const QString& title, const QString& line, std::function<void()> action, QWidget* parent)
      : VTappable(std::move(action), parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setAccessibleDescription(line);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Top alignment keeps the icon level with the title when the line below wraps to several rows.
    row->addWidget(new VIconTile(icon, this), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* titleLabel = new StyledLabel(title, TextStyles::label(), this);
    titleLabel->setWrapping(true);
    auto* lineLabel = new StyledLabel(line, TextStyles::caption(), this);
    lineLabel->setWrapping(true);
    lines->addWidget(titleLabel);
    lines->addWidget(lineLabel);
    row->addLayout(lines, 1);
  }

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres the 1-wide outline on pixel centres: a tile 200 wide
    // draws from 0.5 to 199.5, so the stroke is neither blurred nor cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kTileRadius, kTileRadius);
    painter.fillPath(path, colors::withOpacity(0xFFFFFFFF, isHovered() ? 0.08 : 0.04));
    painter.setPen(QPen(colors::argb(colors::kOutline), 1));
    painter.drawPath(path);
    // Drawn last, over fill and outline, with the same radius so that it follows the corners.
    if (hasKeyboardFocus()) paintFocusRing(painter, kTileRadius);
  }
};

} // namespace

// The returned widget has no parent, so ownership passes to whoever receives it; the labels, tiles
// and button go with it as its children.
QWidget* importSourcePicker(VDialogCloser<ImportSource::Kind> close) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("import-source"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new StyledLabel(velmo::tr(QStringLiteral("Импорт заметок"), QStringLiteral("Import notes")),
                                TextStyles::title(), content);
  column->addWidget(title);
  column->addSpacing(6);
  auto* hint = new StyledLabel(velmo::tr(QStringLiteral("Откуда перенести заметки? Они добавятся к тем, что уже есть."),
                                         QStringLiteral("Where are the notes coming from? They are added to the ones "
                                                        "you already have.")),
                               TextStyles::caption(), content);
  hint->setWrapping(true);
  column->addWidget(hint);
  column->addSpacing(18);

  // The action captures the closer by value: the parameter is gone once this function returns,
  // long before a tile is pressed.
  auto* markdown = new SourceTile(
      icons::kFolder, velmo::tr(QStringLiteral("Папка Markdown"), QStringLiteral("Markdown folder")),
      velmo::tr(QStringLiteral("Файлы .md с папками, картинками и вложениями — например, экспорт VelmoNotes или "
                               "другой программы заметок"),
                QStringLiteral("Files .md with their folders, pictures and attachments, such as an export of "
                               "VelmoNotes or another notes app")),
      [close] { close(ImportSource::Kind::markdownFolder); }, content);
  markdown->setObjectName(QStringLiteral("import-source-markdown"));
  column->addWidget(markdown);
  column->addSpacing(10);
  auto* enex = new SourceTile(
      icons::kDescription, velmo::tr(QStringLiteral("Evernote (.enex)"), QStringLiteral("Evernote (.enex)")),
      velmo::tr(QStringLiteral("Файлы экспорта Evernote: каждый файл станет папкой"),
                QStringLiteral("Evernote export files: each file becomes a folder")),
      [close] { close(ImportSource::Kind::enexFiles); }, content);
  enex->setObjectName(QStringLiteral("import-source-enex"));
  column->addWidget(enex);
  column->addSpacing(20);

  auto* buttons = new RightFlowLayout(8);
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [close] { close.dismiss(); }, VButtonKind::ghost,
      content);
  cancel->setObjectName(QStringLiteral("import-source-cancel"));
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  return content;
}

} // namespace velmo
