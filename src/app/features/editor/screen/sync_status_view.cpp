/*
 * Turns the sync engine's state into a caption and a coloured dot. Each change signal runs
 * refresh(), which reads the engine afresh, lets syncStatusLook() choose the look, passes text and
 * colour to the label and keeps the dot's colour for paintEvent().
 */
#include "features/editor/screen/sync_status_view.h"

#include "core/api/api_exception.h"
#include "core/l10n/l10n.h"
#include "core/sync/sync_engine.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velmo {
namespace {

constexpr int kDot = 7;

} // namespace

// The first match wins: a running sync hides an earlier error, and an error hides the online
// state.
SyncStatusLook syncStatusLook(bool syncing, const QString* errorCode, bool online) {
  using colors::argb;
  if (syncing) {
    return {velmo::tr(QStringLiteral("Синхронизация…"), QStringLiteral("Syncing…")), argb(colors::kRose),
            argb(colors::kRose)};
  }
  if (errorCode != nullptr && *errorCode == QLatin1String("NETWORK")) {
    return {velmo::tr(QStringLiteral("Нет сети — правки сохранены на устройстве"),
                      QStringLiteral("Offline — changes are saved on this device")),
            argb(colors::kTextMuted), argb(colors::kTextMuted)};
  }
  if (errorCode != nullptr) {
    return {velmo::tr(QStringLiteral("Ошибка синхронизации"), QStringLiteral("Sync error")), argb(colors::kDanger),
            argb(colors::kDanger)};
  }
  if (online) {
    return {velmo::tr(QStringLiteral("Синхронизировано"), QStringLiteral("Synced")), argb(colors::kSuccess),
            argb(colors::kTextMuted)};
  }
  return {};
}

SyncStatusView::SyncStatusView(SyncEngine& sync, QWidget* parent)
    : QWidget(parent), sync_(sync), label_(new StyledLabel(QString(), TextStyles::caption(), this)) {
  setObjectName(QStringLiteral("editor-sync-status"));
  auto* row = new QHBoxLayout(this);
  // The left margin of 13 px holds the 7 px dot and a 6 px gap before the label.
  row->setContentsMargins(kDot + 6, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(label_);
  connect(&sync_, &SyncEngine::changed, this, &SyncStatusView::refresh);
  refresh();
}

QString SyncStatusView::text() const {
  return label_->plainText();
}

void SyncStatusView::refresh() {
  const auto& error = sync_.lastError();
  // A named local, because the look is chosen through a pointer to it; null, not an empty code,
  // means no error.
  const QString code = error ? error->code() : QString();
  const SyncStatusLook look = syncStatusLook(sync_.syncing(), error ? &code : nullptr, sync_.online());
  label_->setText(look.text);
  label_->setColor(look.textColor);
  dot_ = look.dot;
  setVisible(!look.text.isEmpty());
  update();
}

void SyncStatusView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot_);
  // Dividing by 2.0 keeps the half pixel: at height 20 the dot starts at y 6.5.
  painter.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
}

} // namespace velmo
