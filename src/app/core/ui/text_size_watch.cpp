/*
 * Narrows the settings object's general change signal to a callback that runs when the text size
 * differs from the last one seen.
 */
#include "core/ui/text_size_watch.h"

#include "core/settings/app_settings.h"

#include <QObject>

namespace velmo {

void whenTextSizeChanges(QObject& context, std::function<void()> restyle) {
  AppSettings& settings = AppSettings::instance();
  QObject::connect(&settings, &AppSettings::changed, &context,
                   [&settings, restyle = std::move(restyle), shown = settings.textSize()]() mutable {
                     if (settings.textSize() == shown) return;
                     // Stored before the callback, so a signal raised during restyle finds nothing
                     // new.
                     shown = settings.textSize();
                     restyle();
                   });
}

} // namespace velmo
