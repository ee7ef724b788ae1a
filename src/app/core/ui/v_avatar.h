#pragma once

#include <QString>
#include <QWidget>

namespace velmo {

// A round badge with a person's or device's initials on one of four wine gradients chosen by the name.
class VAvatar : public QWidget {
  Q_OBJECT

public:
  explicit VAvatar(const QString& name, int size = 32, QWidget* parent = nullptr);

  void setName(const QString& name);
  QString name() const { return name_; }

  // Up to two upper-case user-perceived characters: the first two of a single word, or the first of each of the
  // first two words; "?" for a blank name.
  static QString initials(const QString& name);
  // 0..3, the same for every spelling that differs only in letter case.
  static int gradientIndex(const QString& name);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString name_;
  int size_;
};

} // namespace velmo
