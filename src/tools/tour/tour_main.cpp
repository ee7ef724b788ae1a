// velmo-tour --out DIR [--lang ru|en|both] [--width W] [--scale S] [--text-size PERCENT] [--only TEXT]
//
// Starts a local notes service with a fresh data folder, drives the real screens into each of their states on
// devices signed in to it, and saves one PNG per screen and state into DIR/<lang>/ at each width.

#include "tour/tour_runner.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// The device pixel ratio asked for with --scale, read before the application exists (Qt takes it from the
// environment at start-up).
void applyScaleArgument(int argc, char* argv[]) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0) qputenv("QT_SCALE_FACTOR", argv[i + 1]);
  }
}

} // namespace

int main(int argc, char* argv[]) {
  applyScaleArgument(argc, argv);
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
  parser.addOption({QStringLiteral("text-size"), QStringLiteral("The text size setting in per cent (90 to 150)."),
                    QStringLiteral("percent"), QStringLiteral("100")});
  parser.addOption({QStringLiteral("scale"),
                    QStringLiteral("Device pixel ratio of the pictures (1.5, 2 for high-DPI screens)."),
                    QStringLiteral("ratio"), QStringLiteral("1")});
  parser.process(app);
  if (!parser.isSet(QStringLiteral("out"))) {
    std::fprintf(stderr, "velmo-tour: --out DIR is required\n");
    return 2;
  }
  velmo::tour::TourRun run;
  const QString lang = parser.value(QStringLiteral("lang"));
  if (lang == QLatin1String("ru") || lang == QLatin1String("en")) {
    run.languages = {lang};
  } else if (lang != QLatin1String("both")) {
    std::fprintf(stderr, "velmo-tour: --lang must be ru, en or both\n");
    return 2;
  }
  if (parser.isSet(QStringLiteral("width"))) {
    bool ok = false;
    const int width = parser.value(QStringLiteral("width")).toInt(&ok);
    if (!ok || width < 380) {
      std::fprintf(stderr, "velmo-tour: --width must be a number of at least 380\n");
      return 2;
    }
    run.widths = {width};
  }
  bool scaleOk = false;
  const double scale = parser.value(QStringLiteral("scale")).toDouble(&scaleOk);
  if (!scaleOk || scale < 1 || scale > 4) {
    std::fprintf(stderr, "velmo-tour: --scale must be a number from 1 to 4\n");
    return 2;
  }
  run.only = parser.value(QStringLiteral("only"));
  run.textSize = parser.value(QStringLiteral("text-size")).toInt();
  if (run.textSize < 90 || run.textSize > 150) {
    std::fprintf(stderr, "velmo-tour: --text-size must be a number from 90 to 150\n");
    return 2;
  }

  const QString outRoot = parser.value(QStringLiteral("out"));
  int pictures = 0;
  run.sinkFor = [&](const QString& language) -> velmo::tour::CaptureSink {
    QDir out(outRoot);
    out.mkpath(language);
    out.cd(language);
    return [out, &pictures](QWidget& window, const QString& picture, const QList<QWidget*>& popups) {
      const QString file = out.filePath(picture + QStringLiteral(".png"));
      QPixmap shot = window.grab();
      QPainter painter(&shot);
      // Pop-ups are windows of their own: drawn over the window where they stand.
      for (QWidget* popup : popups)
        if (popup != nullptr && popup->isVisible())
          painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), popup->grab());
      painter.end();
      if (!shot.save(file)) throw std::runtime_error("cannot write " + file.toStdString());
      ++pictures;
    };
  };
  const int failures = velmo::tour::runTour(run);
  std::printf("tour: %d pictures in %s\n", pictures, qPrintable(outRoot));
  return failures == 0 ? 0 : 1;
}
