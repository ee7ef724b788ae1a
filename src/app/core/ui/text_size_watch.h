#pragma once

#include <functional>

class QObject;

namespace velmo {

// Runs `restyle` each time the text size setting changes, for as long as `context` lives: widgets that set their
// own fonts at construction take the new size at once, without the screen being built again.
void whenTextSizeChanges(QObject& context, std::function<void()> restyle);

} // namespace velmo
