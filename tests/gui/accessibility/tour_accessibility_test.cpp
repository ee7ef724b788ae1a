// Every state that velmo-tour pictures, in both languages, walked as assistive technology sees it.

#include "gui/accessibility/accessibility_audit.h"
#include "tour/tour_runner.h"

#include <QAccessible>
#include <QApplication>
#include <QMap>
#include <gtest/gtest.h>

namespace velmo::testing {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "tour-accessibility-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: a QApplication torn down by exit handlers outlives Qt's own thread storage.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

class TourAccessibility : public ::testing::TestWithParam<const char*> {};

TEST_P(TourAccessibility, EveryControlOfEveryStateHasANameAndARole) {
  application();
  // As with a screen reader attached: views then keep their accessible rows in step with their models.
  QAccessible::setActive(true);
  // Problem → the pictures that show it, so that one fault seen in many states is listed once.
  QMap<QString, QStringList> problems;
  tour::TourRun run;
  run.languages = {QString::fromLatin1(GetParam())};
  // VELMO_TOUR_ONLY=text walks only the scenes whose name contains it (while mending one screen).
  run.only = qEnvironmentVariable("VELMO_TOUR_ONLY");
  run.sinkFor = [&](const QString&) -> tour::CaptureSink {
    return [&](QWidget& window, const QString& picture, const QList<QWidget*>&) {
      for (const QString& problem : unnamedControls(window))
        problems[problem] << picture;
    };
  };
  EXPECT_EQ(tour::runTour(run), 0) << "a scene of the tour failed";
  for (auto it = problems.cbegin(); it != problems.cend(); ++it)
    ADD_FAILURE() << qPrintable(it.key()) << "\n  in " << qPrintable(it.value().join(QStringLiteral(", ")));
}

INSTANTIATE_TEST_SUITE_P(Languages, TourAccessibility, ::testing::Values("ru", "en"));

} // namespace
} // namespace velmo::testing
