#pragma once

#include "features/palette/palette_entry.h"
#include "features/palette/palette_index.h"
#include "features/palette/palette_search.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QListView;
class QStackedWidget;

namespace velmo {

class PaletteResultModel;
class StyledLabel;
class VSearchField;

// The command palette: a search field over the best matching commands, notes, folders and tasks (or only notes),
// moved through with the arrow keys and chosen with Enter or a click. It reads the index and the commands it is
// given and changes nothing itself: the caller acts on the choice once the palette has closed.
class CommandPalette : public QWidget {
  Q_OBJECT

public:
  static constexpr qsizetype kLimit = 50;
  static constexpr int kVisibleRows = 8;
  // With an empty query in the everything mode, the most recent notes shown below the commands.
  static constexpr qsizetype kRecentNotes = 5;

  CommandPalette(PaletteMode mode, PaletteIndex& index, std::vector<PaletteCommand> commands,
                 std::function<void(PaletteChoice)> choose, QWidget* parent = nullptr);

  // Opens the palette over the window of `context` (the kit's dialog, 640 wide) and completes with the chosen row;
  // none when it was closed without a choice.
  static QCoro::Task<std::optional<PaletteChoice>> ask(QWidget* context, PaletteMode mode, PaletteIndex& index,
                                                       std::vector<PaletteCommand> commands);

  VSearchField* field() const { return field_; }
  QListView* results() const { return list_; }
  const PaletteResultModel& model() const { return *model_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void search();
  void step(int rows);
  void chooseRow(int row);

  PaletteMode mode_;
  QPointer<PaletteIndex> index_;
  PaletteIndex::Entries entries_;
  std::vector<PaletteCommand> commands_;
  std::function<void(PaletteChoice)> choose_;
  PaletteSearch<PaletteEntry> entrySearch_;
  PaletteSearch<PaletteCommand> commandSearch_;

  VSearchField* field_;
  QStackedWidget* stack_;
  QListView* list_;
  PaletteResultModel* model_;
  StyledLabel* empty_;
};

} // namespace velmo
