#include "features/onboarding/auth_frame.h"

#include "core/ui/glass_panel.h"
#include "core/ui/obsidian_background.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr int kOuterMargin = 16;

} // namespace

AuthFrame::AuthFrame(QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget;
  column_ = new QVBoxLayout(content);
  // The panel's padding belongs to the column, so the glow of a primary button has room to fade out inside it.
  column_->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
  column_->setSpacing(0);

  auto* panel = new GlassPanel(content, 0);
  panel->setObjectName(QStringLiteral("auth-panel"));
  panel->setShadow(true);
  panel->setMaximumWidth(kMaxWidth);

  // The shadow reaches beyond the panel, so the page keeps room around it.
  auto* page = new QWidget;
  page->setAttribute(Qt::WA_TranslucentBackground);
  auto* centring = new QVBoxLayout(page);
  centring->setContentsMargins(kOuterMargin, 40, kOuterMargin, 56);
  // Stretches rather than alignment, so wrapped texts in the panel get the height their width needs.
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(panel, 1000);
  row->addStretch(1);
  centring->addStretch(1);
  centring->addLayout(row);
  centring->addStretch(1);

  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes from control to control; the page scrolls to the focused one
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setWidget(page);
  page->setAutoFillBackground(false);

  auto* background = new ObsidianBackground(scroll_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(background);
}

AuthFrame* AuthFrame::fill(QWidget& screen) {
  auto* frame = new AuthFrame(&screen);
  auto* outer = new QVBoxLayout(&screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  return frame;
}

} // namespace velmo
