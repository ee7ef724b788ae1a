#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace velmo {

class RightFlowLayout;
class TagAddButton;

// The note's tags under its title: a chip per tag with a remove button, then "+ Tag", which opens a field that
// completes from the tags in use. Enter (or a completion chosen) adds the typed tag and leaves the field open for
// the next one; Backspace in the empty field removes the last chip; Escape or leaving the field closes it (a tag
// typed there is added first). A read-only note shows its chips alone. Tags are trimmed, at most 64 characters, and
// a tag the note has in any letter case is not added twice.
class TagChips : public QWidget {
  Q_OBJECT

public:
  static constexpr int kChipHeight = 26;

  explicit TagChips(QWidget* parent = nullptr);

  // Shows the note's tags; an open field keeps what is typed in it.
  void showTags(const QStringList& tags, bool readOnly);
  const QStringList& tags() const { return tags_; }
  // The tags the field offers, asked each time it opens (those the note has already are left out).
  void setTagsInUse(std::function<QStringList()> source) { tagsInUse_ = std::move(source); }
  // Opens the field with the caret in it, as "+ Tag" does.
  void openField();
  QLineEdit* field() const { return field_; }
  // Puts the chips' controls right after `before` in the window's Tab order, each time they are built again.
  void setTabAfter(QWidget* before);
  QCompleter* completer() const { return completer_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  // The person changed the tags: the whole new list.
  void tagsEdited(const QStringList& tags);
  // The height the chips need may have changed: a chip came or went, or the width changed.
  void heightChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Something to show: chips, or "+ Tag" on a note that can be edited.
  bool hasContent() const;
  void rebuild();
  // The field's size and text follow the text size setting.
  void styleField();
  // The completion list: the tags in use that the note has not.
  void offerTagsInUse();
  void edit(const QStringList& tags);
  void addTag(const QString& text);
  void commitField();
  void closeField();
  void orderTabStops();

  QStringList tags_;
  bool readOnly_ = false;
  bool fieldOpen_ = false;
  RightFlowLayout* flow_;
  QList<QPointer<QWidget>> chips_;
  TagAddButton* add_;
  QLineEdit* field_;
  QStringListModel* completions_;
  QCompleter* completer_;
  std::function<QStringList()> tagsInUse_;
  QPointer<QWidget> tabAfter_;
};

} // namespace velmo
