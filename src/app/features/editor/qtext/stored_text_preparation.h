#pragma once

#include <QObject>
#include <QTimer>

namespace velmo {

class StoredTextWriter;

// Converts the blocks of a note just opened for saving while the application is idle, a few milliseconds at a
// time, so that the first save of a long note costs no more than the ones after it. It gives way while the user
// types and goes on once the typing pauses.
class StoredTextPreparation : public QObject {
  Q_OBJECT

public:
  // Longest stretch of one turn of the event loop.
  static constexpr int kSliceMs = 3;
  // Quiet time after a key or an edit before the next turn.
  static constexpr int kPauseMs = 250;

  explicit StoredTextPreparation(StoredTextWriter& writer, QObject* parent = nullptr);

  // From the first block on, at the next idle turn of the event loop.
  void start();
  // Nothing is left to do: the note went away, became read-only, or a save converted every block anyway.
  void stop();
  // The user is busy: the next turn waits for a pause.
  void yieldToInput();

  bool running() const { return next_ >= 0; }
  // Where the next turn goes on (tests watch it).
  int nextPosition() const { return next_; }

private:
  void runSlice();

  StoredTextWriter& writer_;
  QTimer timer_;
  int next_ = -1;
};

} // namespace velmo
