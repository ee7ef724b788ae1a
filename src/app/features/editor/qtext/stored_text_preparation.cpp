/*
 * Works through the blocks in short turns of a single-shot timer. Each runSlice() passes next_ to
 * the writer's prepare() and keeps the position it returns, until -1 ends the work.
 */
#include "features/editor/qtext/stored_text_preparation.h"

#include "features/editor/qtext/stored_text_writer.h"

#include <QElapsedTimer>

namespace velmo {
namespace {

// Blocks converted between two looks at the clock: well under a millisecond.
constexpr int kBlocksPerStep = 32;

} // namespace

StoredTextPreparation::StoredTextPreparation(StoredTextWriter& writer, QObject* parent)
    : QObject(parent), writer_(writer) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &StoredTextPreparation::runSlice);
}

void StoredTextPreparation::start() {
  next_ = 0;
  timer_.start(0);
}

void StoredTextPreparation::stop() {
  next_ = -1;
  timer_.stop();
}

void StoredTextPreparation::yieldToInput() {
  // Restarting the timer replaces the pending turn, so each key press begins the full pause anew.
  if (running()) timer_.start(kPauseMs);
}

void StoredTextPreparation::runSlice() {
  QElapsedTimer elapsed;
  elapsed.start();
  do {
    next_ = writer_.prepare(next_, kBlocksPerStep);
  } while (running() && elapsed.elapsed() < kSliceMs);
  if (running()) timer_.start(0);
}

} // namespace velmo
