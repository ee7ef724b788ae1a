// Every state that velmo-tour pictures, in both languages, walked as assistive technology sees it; in one language
// also driven with Tab alone (the order of focus does not depend on the language, and the tour takes minutes).

#include "gui/accessibility/accessibility_audit.h"
#include "gui/accessibility/keyboard_audit.h"
#include "tour/tour_runner.h"

#include <QAccessible>
#include <QApplication>
#include <QMap>
#include <QWidget>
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

constexpr char kKeyboardLanguage[] = "en";

void report(const QMap<QString, QStringList>& problems) {
  for (auto it = problems.cbegin(); it != problems.cend(); ++it)
    ADD_FAILURE() << qPrintable(it.key()) << "\n  in " << qPrintable(it.value().join(QStringLiteral(", ")));
}

class TourAccessibility : public ::testing::TestWithParam<const char*> {};

TEST_P(TourAccessibility, EveryControlOfEveryStateHasANameARoleAndIsReachedByTab) {
  application();
  // As with a screen reader attached: views then keep their accessible rows in step with their models.
  QAccessible::setActive(true);
  // Problem → the pictures that show it, so that one fault seen in many states is listed once.
  QMap<QString, QStringList> problems;
  QMap<QString, QStringList> keyboardProblems;
  const bool withKeys = qstrcmp(GetParam(), kKeyboardLanguage) == 0;
  tour::TourRun run;
  run.languages = {QString::fromLatin1(GetParam())};
  // VELMO_TOUR_ONLY=text walks only the scenes whose name contains it (while mending one screen).
  run.only = qEnvironmentVariable("VELMO_TOUR_ONLY");
  run.sinkFor = [&](const QString&) -> tour::CaptureSink {
    return [&](QWidget& window, const QString& picture, const QList<QWidget*>& popups) {
      for (const QString& problem : unnamedControls(window))
        problems[problem] << picture;
      // An open menu is walked with arrows, not Tab.
      if (!withKeys || !popups.isEmpty()) return;
      if (!window.isActiveWindow()) QApplication::setActiveWindow(&window);
      for (const QString& problem : keyboardGaps(window))
        keyboardProblems[problem] << picture;
    };
  };
  EXPECT_EQ(tour::runTour(run), 0) << "a scene of the tour failed";
  report(problems);
  report(keyboardProblems);
}

INSTANTIATE_TEST_SUITE_P(Languages, TourAccessibility, ::testing::Values("ru", "en"));

} // namespace
} // namespace velmo::testing
