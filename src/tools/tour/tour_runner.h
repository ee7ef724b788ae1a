#pragma once

#include "tour/tour_stage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo::tour {

struct TourRun {
  QStringList languages{QStringLiteral("ru"), QStringLiteral("en")};
  QList<int> widths{kDesktop, kTablet, kPhone};
  // The text size setting the screens are shown at, in per cent.
  int textSize = 100;
  // Only the scenes whose name contains this text; empty for all.
  QString only;
  // What a capture does in one language.
  std::function<CaptureSink(const QString& language)> sinkFor;
};

// Runs the tour in a running QApplication: a fresh data folder, the theme, a local notes service and one window,
// then every scene in each language. Prints one line per scene; returns how many scenes failed (a scene that
// throws, including from its capture sink, fails and the tour goes on with the next).
int runTour(const TourRun& run);

} // namespace velmo::tour
