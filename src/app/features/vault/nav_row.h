#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_tappable.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

class Transition;

// One row of the sidebar: an optional leading control, an icon, a one-line label and an optional trailing control,
// indented by a number of pixels. Tinted in wine when selected, faintly highlighted under the pointer; a tap anywhere
// outside the controls runs the action.
class NavRow : public VTappable {
  Q_OBJECT

public:
  static constexpr int kHeight = 38;
  static constexpr int kRadius = 10;

  NavRow(Icon icon, const QString& label, std::function<void()> action, bool selected = false, int indent = 0,
         QWidget* parent = nullptr);

  // A row of the folder tree: its depth (from 1) and, for a folder with children, whether they are shown.
  NavRow& setTreeItem(int level, std::optional<bool> expanded);
  // The row takes the controls over as children.
  NavRow& setLeading(QWidget* control);
  NavRow& setTrailing(QWidget* control);

  QString label() const { return label_; }
  bool isSelected() const { return selected_; }
  QWidget* leading() const { return leading_; }
  QWidget* trailing() const { return trailing_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  AccessibleSemantics accessibleSemantics() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void refreshState() override;

private:
  // Takes `control` over into `slot`, replacing what was there.
  void adopt(QPointer<QWidget>& slot, QWidget* control);
  void placeControls();
  int contentLeft() const;

  Icon icon_;
  QString label_;
  bool selected_;
  int indent_;
  int treeLevel_ = 0;
  std::optional<bool> expanded_;
  QPointer<QWidget> leading_;
  QPointer<QWidget> trailing_;
  Transition* hover_;
};

} // namespace velmo
