/*
 * Shows the settings body under a fixed header, either as a pushed page on phones or as a dialog
 * otherwise. openSettings picks the wrapper and builds a close callback to match, which the frame
 * shares between its header button and the body. The body sits in a scroll area that reports the
 * height of its content, and an event filter on the body makes the surrounding layout ask for that
 * height again when the content changes. Changes of the scroll range feed back into the body's
 * margins, and a settings change refreshes the header texts.
 */
#include "features/settings/settings_screen.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/system/reminders.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/page_properties.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_layout.h"
#include "features/settings/settings_body.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmo {
namespace {

constexpr int kPagePadding = 16;
constexpr int kHeaderGap = 16;
// The bar is 6 wide; the rest is air between it and the rows.
constexpr int kScrollBarGap = 16;

// A scroll area that asks for the whole height of its content, so that a dialog grows with it up to its limit.
class FittingScrollArea : public QScrollArea {
public:
  FittingScrollArea(int expectedWidth, QWidget* parent) : QScrollArea(parent), expectedWidth_(expectedWidth) {}

  // Before the first layout the viewport has only a small placeholder width, and wrapped text
  // measured at that width would come out far too tall. A viewport of 200 or less therefore counts
  // as not laid out and expectedWidth_ is used instead: 100 gives expectedWidth_, 480 gives 480.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    if (content == nullptr) return QScrollArea::sizeHint();
    const int width = viewport()->width() > 200 ? viewport()->width() : expectedWidth_;
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return {width, height};
  }
  // The low minimum lets a layout squeeze the area below its content height, which is when
  // scrolling starts.
  QSize minimumSizeHint() const override { return {0, 120}; }

private:
  int expectedWidth_;
};

} // namespace

SettingsFrame::SettingsFrame(Mode mode, SettingsServices services, AppSettings& settings, std::function<void()> onClose,
                             QWidget* parent)
    : QWidget(parent), mode_(mode) {
  setObjectName(mode == Mode::dialog ? QStringLiteral("settings-dialog") : QStringLiteral("settings-page"));
  auto* column = new QVBoxLayout(this);
  const int padding = mode == Mode::page ? kPagePadding : 0;
  // The bottom margin stays 0 even on a page: keepClearOfScrollBar puts that space inside the
  // scrolled body, so rows run to the lower edge while scrolling.
  column->setContentsMargins(padding, padding, padding, 0);
  column->setSpacing(kHeaderGap);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  title_ = new StyledLabel(QString(), TextStyles::title(), this);
  title_->setObjectName(QStringLiteral("settings-title"));
  markDialogTitle(title_);
  // The button takes a copy of onClose. This has to come before the body is built below, because
  // the body gets the original by move and would leave an empty function here.
  closeButton_ = new VIconButton(mode == Mode::page ? icons::kArrowBack : icons::kClose, QString(), onClose, 34, this);
  closeButton_->setObjectName(QStringLiteral("settings-close"));
  if (mode == Mode::page) {
    header->addWidget(closeButton_);
    header->addWidget(title_, 1);
  } else {
    header->addWidget(title_, 1);
    header->addWidget(closeButton_);
  }
  column->addLayout(header);

  // The width the body will get inside the dialog, 640 less the overlay's padding on both sides,
  // used for measuring until the real width is known.
  const int bodyWidth = kDialogWidth - 2 * VDialogOverlay::kPadding;
  scroll_ = new FittingScrollArea(bodyWidth, this);
  scroll_->setObjectName(QStringLiteral("settings-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The child selectors stop two levels down, at the body inside the viewport, so widgets deeper
  // in the body keep their own backgrounds.
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  body_ = new SettingsBody(std::move(services), settings, std::move(onClose));
  body_->setAutoFillBackground(false);
  scroll_->setWidget(body_);
  // Needs scroll_ and body_ in place. The call sets the margins for the starting state, since
  // rangeChanged reports only later changes.
  keepClearOfScrollBar();
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SettingsFrame::keepClearOfScrollBar);
  body_->installEventFilter(this);
  column->addWidget(scroll_, 1);

  connect(&settings, &AppSettings::changed, this, &SettingsFrame::retranslate);
  // The title and the tooltip were created empty, so this first call fills them in.
  retranslate();
}

bool SettingsFrame::eventFilter(QObject* watched, QEvent* event) {
  // The body grew or shrank (devices arrived, the password editor opened): the dialog around follows.
  if (watched == body_ && event->type() == QEvent::LayoutRequest) scroll_->updateGeometry();
  // The base class returns false, so the body still receives the layout request itself.
  return QWidget::eventFilter(watched, event);
}

void SettingsFrame::keepClearOfScrollBar() {
  // Only a scrolling body gives up a strip on the right, so that the bar never touches its rows.
  const bool scrolls = scroll_->verticalScrollBar()->maximum() > 0;
  // A maximum above 0 means the content is taller than the view. Content of 900 in a view of 600
  // gives 300, so the right margin becomes 16; content that fits gives 0 and no strip.
  body_->setContentsMargins(0, 0, scrolls ? kScrollBarGap : 0, mode_ == Mode::page ? kPagePadding : 0);
}

void SettingsFrame::retranslate() {
  title_->setText(velmo::tr(QStringLiteral("Настройки"), QStringLiteral("Settings")));
  closeButton_->setToolTip(mode_ == Mode::page ? velmo::tr(QStringLiteral("Назад"), QStringLiteral("Back"))
                                               : velmo::tr(QStringLiteral("Закрыть"), QStringLiteral("Close")));
}

namespace {

// The window a caller without a widget of its own means: the active one, else the first visible top level.
QWidget* mainWindow() {
  // There is no active window while another application has the focus, hence the search through
  // the top levels, which also include hidden ones.
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->isWindow()) return widget;
  }
  return nullptr;
}

} // namespace

void openSettings(QWidget* context, SettingsServices services, const SettingsPlacement& placement) {
  if (context == nullptr) context = mainWindow();
  if (context == nullptr) return;
  AppSettings& settings = AppSettings::instance();
  // A phone layout without pushPage falls through to the dialog, so the settings still open.
  if (layoutOf(context) == VLayout::phone && placement.pushPage) {
    if (placement.closeDrawer) placement.closeDrawer();
    auto* page = new ObsidianBackground;
    page->setObjectName(QStringLiteral("settings-page-root"));
    page->setProperty(kFollowsLanguage, true);
    // The callback may run again after the page is gone, and the guarded pointer turns that into a
    // no-op. deleteLater is needed because the call can come from a button inside the page, which
    // must outlive its own click handler.
    const QPointer<ObsidianBackground> guarded = page;
    auto* frame = new SettingsFrame(
        SettingsFrame::Mode::page, std::move(services), settings,
        [guarded] {
          if (guarded) guarded->deleteLater();
        },
        page);
    page->setChild(frame);
    // Publishes the header's back button on the page root. The lookup relies on the object name
    // given in the SettingsFrame constructor, so the two strings must stay equal.
    page->setProperty(kBackControl,
                      QVariant::fromValue<QObject*>(frame->findChild<QWidget*>(QStringLiteral("settings-close"))));
    placement.pushPage(page);
    return;
  }
  // The first call moves the services out of the lambda, which is why it is mutable and good for
  // building one frame only.
  std::function<QWidget*(VDialogCloser<bool>)> builder = [services = std::move(services),
                                                          &settings](VDialogCloser<bool> close) mutable -> QWidget* {
    return new SettingsFrame(SettingsFrame::Mode::dialog, std::move(services), settings, [close] { close.dismiss(); });
  };
  const VDialogOptions options{.dismissible = true, .width = SettingsFrame::kDialogWidth};
  // Nothing waits for the dialog: it closes itself, and only its failure would be worth a log line.
  launchDetached(QStringLiteral("settings.dialog"), showVDialog<bool>(context, std::move(builder), options));
}

void openSettings(QWidget* context, const SettingsPlacement& placement) {
  openSettings(context,
               SettingsServices::forSession(NotesSession::instance(), NotesNav::instance(), Reminders::instance()),
               placement);
}

} // namespace velmo
