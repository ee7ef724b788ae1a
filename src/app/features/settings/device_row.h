#pragma once

#include "core/api/api_records.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>

namespace velmo {

// One device of the account: icon, name (with a badge for this device), platform and last-seen line, and for
// every other device a remove button.
class DeviceRow : public QWidget {
  Q_OBJECT

public:
  // `onRemove` is ignored for the current device, which cannot remove itself here.
  DeviceRow(const NotesDevice& device, std::function<void()> onRemove, QWidget* parent = nullptr);

  // The system's own name for the known platforms ("Windows", "Linux", "macOS", "Android", "iOS"), anything else as
  // sent; the names read the same in both languages.
  static QString platformLabel(const QString& platform);
  // The platform, " · " and the relative last-seen age ("never seen" without one), in the current language.
  static QString detailLine(const NotesDevice& device, const QDateTime& now);
};

} // namespace velmo
