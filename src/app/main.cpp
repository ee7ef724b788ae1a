#include "app_entry.h"

#include <QMainWindow>

namespace velmo {

bool startApp(QMainWindow& window, const QStringList& /*arguments*/) {
  window.setWindowTitle(QStringLiteral("VelmoNotes"));
  window.resize(1280, 820);
  window.setMinimumSize(380, 560);
  window.show();
  window.activateWindow();
  return true;
}

}  // namespace velmo
