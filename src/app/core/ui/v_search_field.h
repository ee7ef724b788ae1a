#pragma once

#include <QLineEdit>
#include <functional>

namespace velmo {

// A one-line text field in body style with a muted search icon at its start; every edit reports the whole text.
// The field is its own text controller: screens read and set its text directly.
class VSearchField : public QLineEdit {
  Q_OBJECT

public:
  // A width of 0 fills the available space.
  VSearchField(std::function<void(const QString&)> onChanged, const QString& hint, const QString& text = {},
               int width = 0, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  std::function<void(const QString&)> onChanged_;
};

} // namespace velmo
