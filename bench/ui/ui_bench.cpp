// Interface-kit figures: painting the background once, and opening a dialog over a full window.
// Times are the median CPU time of the UI thread over repeated runs.
#include "core/theme/text_styles.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/obsidian_painter.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// CPU time of this thread in milliseconds: the machine is shared, and other processes should not count.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A cold paint: a fresh painter with nothing cached, as on the first frame or after a resize.
void obsidianPaint() {
  QImage canvas(1280, 820, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> cold;
  std::vector<double> warm;
  for (int i = 0; i < 25; ++i) {
    velmo::ObsidianPainter painter;
    QPainter p(&canvas);
    double start = cpuMs();
    painter.paint(p, canvas.size());
    cold.push_back(cpuMs() - start);
    start = cpuMs();
    painter.paint(p, canvas.size());
    warm.push_back(cpuMs() - start);
  }
  // The first paint of the process also blurs the two circles, which every later painter shares.
  std::printf("BENCH kit_obsidian_first_paint_1280x820_ms %.3f ms\n", cold.front());
  std::printf("BENCH kit_obsidian_paint_1280x820_ms %.3f ms\n", median(cold));
  std::printf("BENCH kit_obsidian_repaint_1280x820_ms %.3f ms\n", median(warm));
}

// From the call of showVDialog to the first painted frame of the window with the dialog over it.
void dialogOpen() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  for (int column = 0; column < 3; ++column) {
    auto* list = new QVBoxLayout;
    list->addWidget(new velmo::VSearchField({}, QStringLiteral("Search")));
    for (int i = 0; i < 12; ++i) {
      list->addWidget(
          new velmo::StyledLabel(QStringLiteral("A note title number %1").arg(i), velmo::TextStyles::body()));
    }
    list->addWidget(new velmo::VButton(QStringLiteral("New note"), [] {}));
    row->addLayout(list);
  }
  velmo::ObsidianBackground window(page);
  window.resize(1280, 820);
  window.show();
  window.repaint();
  drain();

  std::vector<double> samples;
  for (int i = 0; i < 30; ++i) {
    const double start = cpuMs();
    QCoro::Task<bool> answer = velmo::showVConfirm(&window, QStringLiteral("Empty trash"),
                                                   QStringLiteral("Every note in the trash will be deleted for good."),
                                                   QStringLiteral("Empty the trash?"));
    window.repaint();
    samples.push_back(cpuMs() - start);
    if (auto* overlay = window.findChild<velmo::VDialogOverlay*>()) {
      overlay->dismiss();
      delete overlay;
    }
    drain();
  }
  std::printf("BENCH kit_dialog_open_ms %.3f ms\n", median(samples));
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  velmo::applyVelmoTheme(app);
  obsidianPaint();
  dialogOpen();
  return 0;
}
