#include "tour/tour_registry.h"

#include <algorithm>

namespace velmo::tour {

namespace {

// Filled by the static registrations of the page files before main runs; read only afterwards.
std::vector<TourFeature>& registry() {
  static std::vector<TourFeature> features;
  return features;
}

} // namespace

bool addFeature(int order, const QString& name, std::vector<TourPage> pages) {
  registry().push_back(TourFeature{order, name, std::move(pages)});
  return true;
}

std::vector<TourFeature> features() {
  std::vector<TourFeature> sorted = registry();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TourFeature& a, const TourFeature& b) { return a.order < b.order; });
  return sorted;
}

} // namespace velmo::tour
