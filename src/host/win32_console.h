#pragma once

namespace velmo {

// A program built for the Windows GUI has no console of its own. When it was started from one, standard output
// and standard error go to that console (unless they were redirected, which is kept); when not, and a debugger
// watches, a new console is opened. Returns whether a console is attached.
bool attachConsoleOfParent();

} // namespace velmo
