// velmo-tour --out DIR [--lang ru|en|both] [--width W]
//
// Starts a local notes service with a fresh data folder, drives the real screens into each of their states on
// devices signed in to it, and saves one PNG per screen and state into DIR/<lang>/ at each width.

#include "core/settings/app_settings.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_theme.h"
#include "integration/support/test_service.h"
#include "tour/tour_registry.h"
#include "tour/tour_stage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <exception>

// Checks the options, starts one service, and runs the chosen scenes once per language in a single
// window. The app paths are pointed at a temporary folder before the theme, the service and the
// window are set up, and the locale is set before a language's scenes run. Each scene gets a new
// stage over the same window and service. The exit code is 2 for bad options, 1 if the service
// does not start or a scene fails, and 0 otherwise.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmo-tour"));
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the pictures."), QStringLiteral("dir")});
  parser.addOption({QStringLiteral("lang"), QStringLiteral("ru, en or both (default)."), QStringLiteral("lang"),
                    QStringLiteral("both")});
  parser.addOption({QStringLiteral("width"), QStringLiteral("One window width instead of 1280, 1000 and 400."),
                    QStringLiteral("px")});
  parser.addOption({QStringLiteral("only"), QStringLiteral("Run only the scenes whose name contains this text."),
                    QStringLiteral("text")});
  // Ends the program by itself for --help and for unknown options, so the checks below deal with
  // values alone.
  parser.process(app);
  if (!parser.isSet(QStringLiteral("out"))) {
    std::fprintf(stderr, "velmo-tour: --out DIR is required\n");
    return 2;
  }
  const QString lang = parser.value(QStringLiteral("lang"));
  QStringList languages;
  if (lang == QLatin1String("both")) {
    languages = {QStringLiteral("ru"), QStringLiteral("en")};
  } else if (lang == QLatin1String("ru") || lang == QLatin1String("en")) {
    languages = {lang};
  } else {
    std::fprintf(stderr, "velmo-tour: --lang must be ru, en or both\n");
    return 2;
  }
  QList<int> widths = {1280, 1000, 400};
  if (parser.isSet(QStringLiteral("width"))) {
    bool ok = false;
    const int width = parser.value(QStringLiteral("width")).toInt(&ok);
    // toInt clears ok for text that is not a number, so "abc" is refused here, as is 379, while
    // 380 passes.
    if (!ok || width < 380) {
      std::fprintf(stderr, "velmo-tour: --width must be a number of at least 380\n");
      return 2;
    }
    widths = {width};
  }
  // Empty when the option is absent, which the scene loop takes as no filter.
  const QString only = parser.value(QStringLiteral("only"));

  // The folder is deleted when main returns, so what is stored under these paths does not outlast
  // the run.
  QTemporaryDir dataDir;
  velmo::AppPaths::initAt(dataDir.path());
  velmo::applyVelmoTheme(app);
  // Handover requests expire after a few seconds here, so the tour can show an expired one.
  velmo::test::TestService service(QStringLiteral(VELMO_SERVICE_BIN),
                                   {QStringLiteral("--handover-ttl"), QStringLiteral("6")});
  try {
    service.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-tour: %s\n", e.what());
    return 1;
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("VelmoNotes"));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, velmo::colors::argb(velmo::colors::kBackground));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(widths.first(), velmo::tour::TourStage::kHeight);
  window.show();

  int failures = 0;
  int pictures = 0;
  for (const QString& language : languages) {
    velmo::AppSettings::instance().setLocale(language);
    QDir out(parser.value(QStringLiteral("out")));
    // Creates missing parent folders too and accepts a folder that already exists; cd then moves
    // into it, so the stage is given DIR/<lang>.
    out.mkpath(language);
    out.cd(language);
    for (const velmo::tour::TourFeature& feature : velmo::tour::features()) {
      for (const velmo::tour::TourPage& page : feature.pages) {
        // The match is case-sensitive and may fall anywhere in the name: "task-" runs task-card
        // but not tasks-empty.
        if (!only.isEmpty() && !page.name.contains(only)) continue;
        velmo::tour::TourStage stage(window, service, out, widths, language);
        try {
          page.run(stage);
          std::printf("tour: %s/%s/%s\n", qPrintable(language), qPrintable(feature.name), qPrintable(page.name));
        } catch (const std::exception& e) {
          // A failed scene is counted and the tour goes on, so one broken screen does not cost the
          // pictures of the others.
          ++failures;
          std::fprintf(stderr, "tour: %s/%s/%s failed: %s\n", qPrintable(language), qPrintable(feature.name),
                       qPrintable(page.name), e.what());
        }
        // Redirected output is buffered, so the flush keeps the progress lines in step with the
        // errors on stderr.
        std::fflush(stdout);
      }
    }
    pictures += static_cast<int>(out.entryList({QStringLiteral("*.png")}, QDir::Files).size());
  }
  std::printf("tour: %d pictures in %s\n", pictures, qPrintable(parser.value(QStringLiteral("out"))));
  return failures == 0 ? 0 : 1;
}
