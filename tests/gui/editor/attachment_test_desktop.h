#pragma once

#include "features/editor/attachments/attachment_services.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmo::testing {

// The desktop's dialogs and "open with" as a test drives them: the files the open dialog returns, the path the save
// dialog returns, and every file the desktop was asked to open.
struct TestDesktop {
  QStringList chosen;
  bool pickerFails = false;
  std::optional<QString> saveTo;
  std::vector<InsertKind> asked;
  QStringList saveTitles;
  QStringList opened;
  QStringList marked;
  QString copiesDir;

  DesktopFiles files() {
    DesktopFiles desktop;
    desktop.chooseFiles = [this](QWidget*, InsertKind kind) -> QCoro::Task<QStringList> {
      asked.push_back(kind);
      if (pickerFails) throw std::runtime_error("no picker");
      QStringList answer = chosen; // a copy: the list stays for the next dialog
      co_return answer;
    };
    desktop.chooseSaveFile = [this](QWidget*, QString title, QString, QString) -> QCoro::Task<std::optional<QString>> {
      saveTitles.append(title);
      std::optional<QString> answer = saveTo;
      co_return answer;
    };
    desktop.openFile = [this](const QString& path) {
      opened.append(path);
      return true;
    };
    desktop.markFromInternet = [this](const QString& path) {
      marked.append(path);
      return true;
    };
    desktop.openCopiesDir = copiesDir;
    return desktop;
  }
};

// A picture file of `size` pixels in `format` ("PNG", "JPG").
inline void writePicture(const QString& path, QSize size, const char* format = "PNG") {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x6b, 0x0a, 0x22));
  if (!image.save(path, format)) throw std::runtime_error("cannot write the picture");
}

} // namespace velmo::testing
