/*
 * Runs the registered scenes against one local service and counts those that throw. The data
 * folder, text size, theme and service are set up once and shared; the locale and the capture sink
 * change per language, and the window and stage are made anew for each page. The stage is declared
 * after the window it refers to, so it is destroyed first and its cleanup still has a window to
 * work on.
 */
#include "tour/tour_runner.h"

#include "core/settings/app_settings.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_theme.h"
#include "integration/support/test_service.h"
#include "tour/tour_registry.h"

#include <QApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace velmo::tour {

namespace {

void prepareWindow(QWidget& window, int width) {
  window.setWindowTitle(QStringLiteral("VelmoNotes"));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, colors::argb(colors::kBackground));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  // TourStage::mount adds the app to window.layout(), so the layout must exist before a scene
  // runs.
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(width, TourStage::kHeight);
  window.show();
}

} // namespace

int runTour(const TourRun& run) {
  // Deleted with its contents when runTour returns.
  QTemporaryDir dataDir;
  AppPaths::initAt(dataDir.path());
  AppSettings::instance().setTextSize(run.textSize);
  applyVelmoTheme(*qApp);
  // Handover requests expire after a few seconds here, so the tour can show an expired one.
  test::TestService service(QStringLiteral(VELMO_SERVICE_BIN), {QStringLiteral("--handover-ttl"), QStringLiteral("6")});
  try {
    service.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-tour: %s\n", e.what());
    // Without the service no scene can sign in, so the run ends here and reports one failure.
    return 1;
  }

  int failures = 0;
  for (const QString& language : run.languages) {
    AppSettings::instance().setLocale(language);
    const CaptureSink sink = run.sinkFor(language);
    for (const TourFeature& feature : features()) {
      for (const TourPage& page : feature.pages) {
        if (!run.only.isEmpty() && !page.name.contains(run.only)) continue;
        // Each scene gets a window of its own, so that nothing one scene leaves behind (a dialog, the focus, a
        // reparented toolkit dialog) reaches the next.
        QWidget window;
        prepareWindow(window, run.widths.first());
        TourStage stage(window, service, sink, run.widths, language);
        try {
          page.run(stage);
          std::printf("tour: %s/%s/%s\n", qPrintable(language), qPrintable(feature.name), qPrintable(page.name));
        } catch (const std::exception& e) {
          // Counted per language: a scene that fails in both adds two.
          ++failures;
          std::fprintf(stderr, "tour: %s/%s/%s failed: %s\n", qPrintable(language), qPrintable(feature.name),
                       qPrintable(page.name), e.what());
        }
        // Keeps the progress lines in step with the unbuffered error output when stdout is
        // redirected.
        std::fflush(stdout);
      }
    }
  }
  return failures;
}

} // namespace velmo::tour
