/*
 * Builds the list of places a note can be moved to and lets the person pick one. folderRows()
 * flattens the folders into indented rows, and showMoveDialog() hands such rows to moveContent(),
 * which turns each into a tappable line. Tapping a line closes the dialog with that line's folder
 * id, while Cancel dismisses it without a value. The nested optional keeps these apart: an empty
 * inner one is a real choice of "No folder", an empty outer one means nothing was chosen.
 */
#include "features/editor/screen/move_note_dialog.h"

#include "core/l10n/l10n.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/icon_view.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_tappable.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace velmo {
namespace {

using Choice = std::optional<QString>;

// The icons and the name are child widgets, so paintEvent() only has to draw the hover background
// behind them.
class FolderRowButton : public VTappable {
public:
  FolderRowButton(const FolderRow& row, bool current, std::function<void()> action, QWidget* parent)
      : VTappable(std::move(action), parent) {
    setObjectName(row.folderId ? QStringLiteral("move-folder-") + *row.folderId : QStringLiteral("move-no-folder"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
    const QColor ink = current ? colors::argb(colors::kRose) : colors::argb(colors::kText);
    auto* line = new QHBoxLayout(this);
    // Each level moves the row 16 px to the right: depth 0 starts at 12, depth 2 at 12 + 16 * 2 =
    // 44.
    line->setContentsMargins(12 + 16 * row.depth, 0, 12, 0);
    line->setSpacing(10);
    line->addWidget(new IconView(row.folderId ? icons::kFolder : icons::kNote, 18, ink, this));
    auto* label = new StyledLabel(row.name, TextStyles::body().withColor(ink), this);
    line->addWidget(label, 1);
    if (current) line->addWidget(new IconView(icons::kCheck, 18, ink, this));
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!isHovered()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::argb(colors::kHover));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

QWidget* moveContent(VDialogCloser<Choice> close, const std::vector<FolderRow>& rows, const Choice& current) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("move-dialog"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(markDialogTitle(
      new StyledLabel(velmo::tr(QStringLiteral("Переместить в папку"), QStringLiteral("Move to folder")),
                      TextStyles::title(), content)));
  auto* list = new QWidget;
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(2);
  for (const FolderRow& row : rows) {
    // Two empty optionals compare equal, so "No folder" gets the check mark when the note has no
    // folder. The lambda copies `close` and `row`, so a later tap does not depend on the vector
    // behind `rows`.
    listColumn->addWidget(new FolderRowButton(
        row, row.folderId == current, [close, row] { close(row.folderId); }, list));
  }
  listColumn->addStretch(1);
  auto* scroll = new QScrollArea(content);
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  // A row is 40 px high plus 2 px of spacing, hence 42. Five rows ask for 5 * 42 + 4 = 214; nine
  // would ask for 382 and are capped at 360.
  scroll->setMinimumHeight(std::min(360, static_cast<int>(rows.size()) * 42 + 4));
  column->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [close] { close.dismiss(); }, VButtonKind::ghost,
      content);
  cancel->setObjectName(QStringLiteral("move-cancel"));
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  return content;
}

} // namespace

std::vector<FolderRow> folderRows(const QList<Folder>& folders) {
  // Should an id occur twice, the later position replaces the earlier one, and children hang under
  // that later folder.
  QHash<QString, int> indexById;
  for (int i = 0; i < folders.size(); ++i)
    indexById.insert(folders[i].id, i);
  // Children by parent index (-1 = top level), in list order.
  QHash<int, std::vector<int>> children;
  for (int i = 0; i < folders.size(); ++i) {
    const auto& parent = folders[i].parentId;
    const int parentIndex = parent && indexById.contains(*parent) ? indexById.value(*parent) : -1;
    children[parentIndex].push_back(i);
  }
  std::vector<FolderRow> rows = {
      {std::nullopt, velmo::tr(QStringLiteral("Без папки"), QStringLiteral("No folder")), 0}};
  // Iterative walk: a cycle is never reached from the top level, so it is never listed.
  std::vector<std::pair<int, int>> stack; // (folder index, depth), next on top
  // Pushes one level in reverse, so that the folder to list first is on top. Orders 2, 1, 1 at
  // indexes 0, 1, 2 sort to 1, 2, 0, are pushed as 0, 2, 1 and popped as 1, 2, 0. A folder without
  // children pushes nothing.
  const auto pushLevel = [&](int parent, int depth) {
    std::vector<int> level = children.value(parent);
    std::stable_sort(level.begin(), level.end(), [&](int a, int b) { return folders[a].order < folders[b].order; });
    for (auto it = level.rbegin(); it != level.rend(); ++it)
      stack.emplace_back(*it, depth);
  };
  pushLevel(-1, 0);
  while (!stack.empty()) {
    // A copy, not a reference: the entry is popped before its values are used.
    const auto [index, depth] = stack.back();
    stack.pop_back();
    const Folder& folder = folders[index];
    rows.push_back(
        {folder.id,
         folder.name.isEmpty() ? velmo::tr(QStringLiteral("Без названия"), QStringLiteral("Untitled")) : folder.name,
         depth});
    // The children land above the remaining siblings, which puts the whole subtree before the next
    // sibling.
    pushLevel(index, depth + 1);
  }
  return rows;
}

QCoro::Task<std::optional<std::optional<QString>>> showMoveDialog(QWidget* context, std::vector<FolderRow> rows,
                                                                  std::optional<QString> current) {
  VDialogOptions options;
  options.width = 420;
  // The lambda may capture by reference because `rows` and `current` are by-value parameters, kept
  // in the coroutine's frame until the dialog has finished.
  co_return co_await showVDialog<Choice>(
      context, [&](VDialogCloser<Choice> close) { return moveContent(close, rows, current); }, options);
}

} // namespace velmo
