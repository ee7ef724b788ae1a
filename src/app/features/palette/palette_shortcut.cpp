/*
 * Watches the key events of the whole application and turns Ctrl combinations pressed within one
 * screen into opening the palette or running a command. eventFilter() asks actionFor() for both
 * the shortcut override and the key press, and only the press runs the action. Commands are
 * fetched anew for each lookup, so their availability is current.
 */
#include "features/palette/palette_shortcut.h"

#include "core/ui/v_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTimer>

namespace velmo {

PaletteShortcut::PaletteShortcut(QWidget& scope, std::function<void(PaletteMode)> open,
                                 std::function<std::vector<PaletteCommand>()> commands, QObject* parent)
    : QObject(parent), scope_(scope), open_(std::move(open)), commands_(std::move(commands)) {
  qApp->installEventFilter(this);
}

bool PaletteShortcut::inScope(QObject* receiver) const {
  auto* widget = qobject_cast<QWidget*>(receiver);
  if (widget == nullptr || !scope_.isVisible()) return false;
  // The window itself counts too, as it can receive keys when no widget inside the screen has the
  // focus.
  if (widget != &scope_ && !scope_.isAncestorOf(widget) && widget != scope_.window()) return false;
  // A dialog over the screen has the keys to itself.
  for (const VDialogOverlay* overlay : scope_.window()->findChildren<VDialogOverlay*>()) {
    // An overlay that is already closing no longer blocks the keys.
    if (!overlay->isClosing()) return false;
  }
  return true;
}

std::function<void()> PaletteShortcut::actionFor(QObject* receiver, const QKeyEvent& event) const {
  const QKeyCombination pressed = event.keyCombination();
  // Plain typing ends here, before the command list is built.
  if (!(pressed.keyboardModifiers() & Qt::ControlModifier)) return {};
  // Decided once, where the key arrives first: not again as it travels up to the parents.
  if (const QWidget* focus = QApplication::focusWidget(); focus != nullptr && receiver != focus) return {};
  if (!inScope(receiver)) return {};
  if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_K)) {
    // With text selected, Ctrl+K is left to the editor.
    if (const auto* editor = qobject_cast<const QTextEdit*>(receiver); editor && editor->textCursor().hasSelection())
      return {};
    return [open = open_] { open(PaletteMode::everything); };
  }
  if (pressed == QKeyCombination(Qt::CTRL, Qt::Key_P)) return [open = open_] { open(PaletteMode::notes); };
  for (PaletteCommand& command : commands_()) {
    // Only the first combination of a sequence is compared, and the empty check has to come before
    // it is read.
    if (command.available && !command.shortcut.isEmpty() && command.shortcut[0] == pressed)
      return std::move(command.run);
  }
  return {};
}

bool PaletteShortcut::handles(QObject* receiver, const QKeyEvent& event) const {
  return static_cast<bool>(actionFor(receiver, event));
}

bool PaletteShortcut::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  std::function<void()> action = actionFor(watched, *key);
  if (!action) return false;
  // Claiming the override keeps the key from any other shortcut; the press that follows is then ours.
  event->accept();
  // The action runs from the event loop, after this key event has been dealt with, and is dropped
  // if this object is destroyed first. Repeats are swallowed without running it, so holding Ctrl+N
  // asks for one new note.
  if (type == QEvent::KeyPress && !key->isAutoRepeat()) QTimer::singleShot(0, this, std::move(action));
  return true;
}

} // namespace velmo
