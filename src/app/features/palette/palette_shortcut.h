#pragma once

#include "features/palette/palette_entry.h"

#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

namespace velmo {

// The palette's keys for one screen: Ctrl+K opens the palette, Ctrl+P the palette for notes, and each command's
// shortcut runs that command, wherever the focus is inside `scope` and while no dialog covers it. The keys are
// caught before text fields see them (a line edit would take Ctrl+K as "delete to the end of the line"), except
// Ctrl+K in a text editor with a selection, which stays the editor's link key. What a key starts runs from the event
// loop, once the key event is over.
class PaletteShortcut : public QObject {
  Q_OBJECT

public:
  PaletteShortcut(QWidget& scope, std::function<void(PaletteMode)> open,
                  std::function<std::vector<PaletteCommand>()> commands, QObject* parent = nullptr);

  // What `event` would do in `receiver`: true when it is one of the palette's keys there.
  bool handles(QObject* receiver, const QKeyEvent& event) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool inScope(QObject* receiver) const;
  std::function<void()> actionFor(QObject* receiver, const QKeyEvent& event) const;

  QWidget& scope_;
  std::function<void(PaletteMode)> open_;
  std::function<std::vector<PaletteCommand>()> commands_;
};

} // namespace velmo
