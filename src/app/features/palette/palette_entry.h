#pragma once

#include "core/theme/material_icon.h"

#include <QDate>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>

namespace velmo {

enum class PaletteKind { command, note, folder, task };

// What the palette is asked for: everything (Ctrl+K) or only the way to a note (Ctrl+P).
enum class PaletteMode { everything, notes };

// One note, folder or task the palette can go to, with its title folded once for matching.
struct PaletteEntry {
  PaletteKind kind = PaletteKind::note;
  QString id;
  QString title;
  QString key;              // FuzzyMatch::fold(title)
  QString detail;           // a note's or folder's parent folder name; "" at top level
  std::optional<QDate> due; // tasks
  bool done = false;        // tasks
  bool pinned = false;      // notes
};

// One thing the palette can do, with the keys that do it without the palette (none for some).
struct PaletteCommand {
  QString id;
  QString title;
  QString key; // FuzzyMatch::fold(title)
  Icon icon;
  QKeySequence shortcut;
  // Whether it applies now (the note commands need an open note); unavailable ones are not offered.
  bool available = true;
  std::function<void()> run;
};

// The palette's answer: the kind and id of the chosen row.
struct PaletteChoice {
  PaletteKind kind = PaletteKind::command;
  QString id;
};

} // namespace velmo
