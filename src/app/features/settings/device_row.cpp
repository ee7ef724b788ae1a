/*
 * Builds the list row of one account device from its record. The constructor creates the child
 * widgets once and keeps no copy of the record, so a changed device needs a new row. The static
 * functions turn the platform and the last visit into text; the row passes them the time of its
 * construction, so the age it shows does not advance by itself.
 */
#include "features/settings/device_row.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_format.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_icon_tile.h"
#include "features/settings/elided_line.h"

#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>

namespace velmo {

DeviceRow::DeviceRow(const NotesDevice& device, std::function<void()> onRemove, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("device-row"));
  // Ties the widget to its device, since the record itself is not kept.
  setProperty("deviceId", device.id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(12);
  // Only these two exact strings give the phone icon; an unknown platform gets the computer.
  const bool phone = device.platform == QStringLiteral("android") || device.platform == QStringLiteral("ios");
  row->addWidget(new VIconTile(phone ? icons::kSmartphone : icons::kComputer, this), 0, Qt::AlignVCenter);

  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* name = new ElidedLine(device.name, TextStyles::label(), this);
  name->setObjectName(QStringLiteral("device-name"));
  first->addWidget(name);
  if (device.current) {
    auto* badge = new VBadge(velmo::tr(QStringLiteral("Это устройство"), QStringLiteral("This device")),
                             VBadgeTone::wine, {}, this);
    badge->setObjectName(QStringLiteral("device-current"));
    first->addWidget(badge, 0, Qt::AlignVCenter);
  }
  // The badge follows the name; the free space is after both.
  first->addStretch(1);
  lines->addLayout(first);
  auto* detail = new ElidedLine(detailLine(device, QDateTime::currentDateTime()), TextStyles::caption(), this);
  detail->setObjectName(QStringLiteral("device-detail"));
  lines->addWidget(detail);
  // The stretch gives the text the spare width and so keeps the remove button at the right edge.
  row->addLayout(lines, 1);

  if (!device.current) {
    auto* remove = new VIconButton(icons::kDeleteOutline,
                                   velmo::tr(QStringLiteral("Удалить устройство"), QStringLiteral("Remove device")),
                                   std::move(onRemove), 34, this);
    remove->setIconColor(colors::argb(colors::kDanger));
    remove->setObjectName(QStringLiteral("device-remove"));
    row->addWidget(remove, 0, Qt::AlignVCenter);
  }
}

QString DeviceRow::platformLabel(const QString& platform) {
  static const QHash<QString, QString> names = {{QStringLiteral("windows"), QStringLiteral("Windows")},
                                                {QStringLiteral("linux"), QStringLiteral("Linux")},
                                                {QStringLiteral("macos"), QStringLiteral("macOS")},
                                                {QStringLiteral("android"), QStringLiteral("Android")},
                                                {QStringLiteral("ios"), QStringLiteral("iOS")}};
  // The key doubles as the fallback: "macos" gives "macOS", while "freebsd", not in the table,
  // comes back unchanged.
  return names.value(platform, platform);
}

QString DeviceRow::detailLine(const NotesDevice& device, const QDateTime& now) {
  const bool english = AppSettings::instance().isEn();
  // The visit is converted to local time before it is compared with `now`, which the constructor
  // takes from the local clock. A "linux" device without a visit reads "Linux · never seen" in
  // English.
  const QString seen = device.lastSeenAt ? velmo::tr(QStringLiteral("был "), QStringLiteral("seen ")) +
                                               VFormat::ago(device.lastSeenAt->toLocalTime(), now, english)
                                         : velmo::tr(QStringLiteral("не заходило"), QStringLiteral("never seen"));
  return platformLabel(device.platform) + QStringLiteral(" · ") + seen;
}

} // namespace velmo
