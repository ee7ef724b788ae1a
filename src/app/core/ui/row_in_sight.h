#pragma once

class QAbstractItemView;

namespace velmo::kit {

// When the keyboard arrives in a list that has no current row, the first row in sight becomes current, so that its
// focus ring shows and the arrows start there (Qt takes the list's first row, which may be scrolled away). Quietly:
// a list that acts on its current row (opens a note, goes to a folder) acts only once the person moves.
void startKeysAtRowInSight(QAbstractItemView& view);

} // namespace velmo::kit
