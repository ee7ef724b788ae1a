#pragma once

namespace velmo {

// Makes the kit's painted controls known to assistive technology (screen readers): their roles, names, states and
// actions. Safe to call many times; the kit's controls call it when they are made.
void installKitAccessibility();

} // namespace velmo
