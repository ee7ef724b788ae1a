#pragma once

namespace velmo {

// Dynamic properties that a full page shown over the main screen may carry for the screen that holds it.

// True: the page changes its own texts when the language changes, so it stays open while the screen beneath is
// built anew in the new language.
inline constexpr char kFollowsLanguage[] = "followsLanguage";

// The page's back control (a VTappable, as a QObject*): Escape on the page runs it, as a tap on it would.
inline constexpr char kBackControl[] = "backControl";

} // namespace velmo
