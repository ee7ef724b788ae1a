#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmo::gallery {

// Writes one PNG file per sheet into `outDir` for the current language (`suffix` names it: "en" or "ru").
// `save` receives each finished widget and the file's base name.
void renderSheets(const QString& suffix, const std::function<void(QWidget&, const QString&)>& save);

// The background alone and the brand mark at the review sizes (language-independent).
void renderBrand(const std::function<void(QWidget&, const QString&)>& save);

// Lets animations and deferred deletions finish (real time; the gallery is not a test).
void settle(int ms = 350);

} // namespace velmo::gallery
