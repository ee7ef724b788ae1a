#include "app_entry.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VelmoNotes"));
  QMainWindow window;
  if (!velmo::startApp(window, QApplication::arguments())) return 1;
  return QApplication::exec();
}
