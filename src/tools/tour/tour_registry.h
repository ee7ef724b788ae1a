#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmo::tour {

class TourStage;

// One scene of the tour: it puts real screens into a state on the stage and captures them.
struct TourPage {
  QString name;
  // Runs synchronously: it spins the event loop while it waits for the service or an animation.
  std::function<void(TourStage&)> run;
};

// The tour's scenes, grouped by feature. Each feature registers its scenes from its own file in pages/:
//
//   static const bool registered = velmo::tour::addFeature(30, "vault", {{"note-list", [](TourStage& s) ...}});
//
// `order` places the feature in the tour (onboarding 10, shell 20, vault 30, editor 40, tasks 50, settings 60).
struct TourFeature {
  int order = 0;
  QString name;
  std::vector<TourPage> pages;
};

bool addFeature(int order, const QString& name, std::vector<TourPage> pages);
// Every registered feature, in tour order.
std::vector<TourFeature> features();

} // namespace velmo::tour
