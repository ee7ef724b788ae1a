#pragma once

#include <QString>
#include <QWidget>

namespace velmo {

// The framed panel with a verification code in large digits of equal width, grouped "123 456". Dimmed when the
// request it belongs to has ended.
class CodePanel : public QWidget {
  Q_OBJECT

public:
  explicit CodePanel(const QString& code = {}, QWidget* parent = nullptr);

  void setCode(const QString& code);
  void setDimmed(bool dimmed);
  // The code as shown, grouped.
  QString text() const { return text_; }
  bool isDimmed() const { return dimmed_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QFont digitFont() const;

  QString text_;
  bool dimmed_ = false;
};

} // namespace velmo
