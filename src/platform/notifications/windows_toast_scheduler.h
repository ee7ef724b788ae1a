#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velmo {

class WinRtApartment;

// One reminder toast: its id, its texts (UTF-8) and the moment to deliver it, in whole seconds since the Unix epoch.
struct ScheduledToast {
  int id = 0;
  std::string title;
  std::string body;
  std::int64_t unixSeconds = 0;
};

// The scheduled toasts of one application, identified by its AppUserModelID, kept by the Windows notification
// platform (so they are delivered with the program closed). Talks to the platform through the Windows Runtime's
// binary interface from the thread that created it, which it keeps in an apartment while it lives. Every
// operation throws WinRtError when the platform refuses it or cannot be reached.
class WindowsToastScheduler {
public:
  explicit WindowsToastScheduler(std::wstring appUserModelId);
  ~WindowsToastScheduler();
  WindowsToastScheduler(const WindowsToastScheduler&) = delete;
  WindowsToastScheduler& operator=(const WindowsToastScheduler&) = delete;

  void schedule(const ScheduledToast& toast);
  // Removes the scheduled toast with this id; an id that is not scheduled is no error.
  void cancel(int id);
  // Removes every scheduled toast of the application and clears its toasts already shown.
  void cancelAll();

private:
  std::unique_ptr<WinRtApartment> apartment_;
  std::wstring appUserModelId_;
};

} // namespace velmo
