#pragma once

#include "core/store/note_version.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <optional>

namespace velmo {

// The versions of one note, newest first, under a header row for each day. Header rows cannot be chosen.
class VersionListModel : public QAbstractListModel {
  Q_OBJECT

public:
  using QAbstractListModel::QAbstractListModel;

  // `today` names the day headers "Today" and "Yesterday".
  void setVersions(QList<VersionEntry> versions, QDate today);
  const QList<VersionEntry>& versions() const { return versions_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The version on a row, none on a header row.
  const VersionEntry* versionAt(int row) const;
  QString headerAt(int row) const;
  int rowOf(const QString& versionId) const; // -1 when not listed

private:
  struct Row {
    int version = -1; // index into versions_, -1 for a header
    QString header;
  };
  QList<VersionEntry> versions_;
  QList<Row> rows_;
};

// The list as it is painted: day headers in small capitals, each version with its time, device and what changed.
// The arrow keys move between versions; Enter asks for a restore of the chosen one.
class VersionList : public QListView {
  Q_OBJECT

public:
  explicit VersionList(QWidget* parent = nullptr);

  VersionListModel& versions() { return model_; }
  // Shows the versions, keeping the chosen one when it is still listed, else choosing the newest.
  void show(QList<VersionEntry> versions, QDate today);
  std::optional<QString> chosenId() const;
  void choose(const QString& versionId);
  // The short description of what a version changed: "+3 −1 blocks".
  static QString summary(const VersionEntry& entry);

signals:
  void chosen(const QString& versionId);
  void restoreRequested(const QString& versionId);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  VersionListModel model_;
};

class VersionRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int kHeaderHeight = 32;
  static constexpr int kRowHeight = 56;

  explicit VersionRowDelegate(const VersionListModel& model, QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  const VersionListModel& model_;
};

} // namespace velmo
