#pragma once

#include "core/document/field_merge.h"

#include <string>

namespace velmo {

// A member of a stored block (or of its "data") that is there and not null; nullptr otherwise, also for a value that
// is not an object.
const Json* blockMember(const Json& object, const char* key);

// The characters of a stored block's own text (its delta's inserts, not its children's).
std::string blockOwnText(const Json& block);

// Whether two stored blocks are one block edited rather than two different ones: of one type and both without
// text, or sharing at least half of their text (a type change keeps the pair). Bounded work on long texts.
bool blocksAlike(const Json& a, const Json& b);

} // namespace velmo
