/*
 * Renders the interface kit's sheets once per language, then the brand images, and saves each as a
 * PNG in the folder given by --out. The render functions hand every finished widget to one save
 * callback, which writes the file and counts successes.
 */
#include "core/settings/app_settings.h"
#include "core/theme/velmo_theme.h"
#include "gallery/gallery_sheets.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdio>

// velmo-gallery --out DIR: renders the interface kit offscreen into PNG files, for review.
int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin on construction; a value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmo-gallery"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders every control of the interface kit to PNG files."));
  parser.addHelpOption();
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."), QStringLiteral("DIR"));
  parser.addOption(outOption);
  // Ends the program itself for --help or an unknown option.
  parser.process(app);
  if (!parser.isSet(outOption)) {
    std::fprintf(stderr, "usage: velmo-gallery --out DIR\n");
    return 2;
  }
  const QDir out(parser.value(outOption));
  // An existing folder counts as success.
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
    return 1;
  }
  velmo::applyVelmoTheme(app);

  int written = 0;
  const auto save = [&](QWidget& widget, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    // A failed write is reported but does not stop the remaining images.
    if (widget.grab().save(path)) {
      ++written;
      std::printf("%s\n", qPrintable(path));
    } else {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
  };
  // The language only changes in memory here: without a data directory the settings file is never written.
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
    velmo::AppSettings::instance().setLocale(lang);
    velmo::gallery::renderSheets(lang, save);
  }
  // Runs once after the loop, so the locale is still "ru" here.
  velmo::gallery::renderBrand(save);
  std::printf("%d files\n", written);
  // One written file is enough for exit status 0.
  return written > 0 ? 0 : 1;
}
