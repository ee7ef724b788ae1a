#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace velmo {

class Transition;

// The painting and hit-testing of a segmented control over segment indexes; VSegmented<T> maps them to values.
class VSegmentedBase : public QWidget {
  Q_OBJECT

public:
  static constexpr int kAnimationMs = 150;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  int selectedIndex() const { return selected_; }
  int segmentCount() const { return static_cast<int>(labels_.size()); }
  QString segmentLabel(int index) const { return labels_.value(index); }
  // The segment under a point, or -1.
  int segmentAt(const QPoint& point) const;
  QRect segmentRect(int index) const;
  // The segment the keyboard is on: arrows move it, Space or Enter chooses it.
  int focusedSegment() const { return focused_; }
  // Chooses a segment as a tap on it would.
  void chooseSegment(int index) { tapped(index); }

protected:
  explicit VSegmentedBase(QWidget* parent);
  void setSegments(const QStringList& labels, int selected);
  virtual void tapped(int index) = 0;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  int verticalPadding() const;
  std::vector<qreal> segmentWidths() const;

  QStringList labels_;
  std::vector<Transition*> highlight_;
  int selected_ = -1;
  int pressed_ = -1;
  int focused_ = -1;
  bool keyboardFocus_ = false; // the ring shows only when focus arrived by Tab
  QPointer<QWidget> watchedWindow_;
};

// A row of mutually exclusive choices in map order. A tap on any segment, the selected one included, reports that
// segment's value; the control changes only when the screen sets the new selection.
template <class T> class VSegmented : public VSegmentedBase {
public:
  VSegmented(std::vector<std::pair<T, QString>> segments, T selected, std::function<void(const T&)> onChanged,
             QWidget* parent = nullptr)
      : VSegmentedBase(parent), onChanged_(std::move(onChanged)) {
    setSegments(std::move(segments), selected);
  }

  void setSegments(std::vector<std::pair<T, QString>> segments, const T& selected) {
    segments_ = std::move(segments);
    setSelected(selected);
  }

  void setSelected(const T& selected) {
    QStringList labels;
    int index = -1;
    for (size_t i = 0; i < segments_.size(); ++i) {
      labels << segments_[i].second;
      if (segments_[i].first == selected) {
        index = static_cast<int>(i);
      }
    }
    VSegmentedBase::setSegments(labels, index);
  }

  void setOnChanged(std::function<void(const T&)> onChanged) { onChanged_ = std::move(onChanged); }

protected:
  void tapped(int index) override {
    if (onChanged_ && index >= 0 && index < static_cast<int>(segments_.size())) {
      const auto callback = onChanged_;
      callback(segments_[static_cast<size_t>(index)].first);
    }
  }

private:
  std::vector<std::pair<T, QString>> segments_;
  std::function<void(const T&)> onChanged_;
};

} // namespace velmo
