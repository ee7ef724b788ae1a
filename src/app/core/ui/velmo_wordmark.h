#pragma once

#include <QString>
#include <QWidget>

namespace velmo {

// The word mark: "VELMO" in semibold and a suffix word ("NOTES") in light weight, widely spaced.
class VelmoWordmark : public QWidget {
  Q_OBJECT

public:
  explicit VelmoWordmark(int size = 18, const QString& suffix = QStringLiteral("NOTES"), QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int size_;
  QString suffix_;
};

} // namespace velmo
