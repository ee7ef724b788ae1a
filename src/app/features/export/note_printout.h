#pragma once

#include "core/store/model.h"

#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace velmo {

// A note laid out for paper, as a person sees it on screen: the title, the tags, headings, lists and to-dos, quotes,
// code, tables, pictures and attachment names, in dark ink on a white page with the page number at the foot of
// every page. Pictures come in `pictures` (blob id → image); one that is missing is named in its place.
class NotePrintout {
public:
  NotePrintout(const Note& note, const QHash<QString, QImage>& pictures, bool english);
  ~NotePrintout();
  NotePrintout(const NotePrintout&) = delete;
  NotePrintout& operator=(const NotePrintout&) = delete;

  // A4, or Letter where `locale`'s country uses it, with margins for the text and the page numbers.
  static QPageLayout pageLayoutFor(const QLocale& locale);

  // Paints every page onto `device`, whose page layout (full page, no margins of its own) is taken as it is set:
  // margins are this printout's. Returns the number of pages. Throws ExportError when the device cannot be painted.
  int print(QPagedPaintDevice& device);

private:
  class Builder;

  const Note note_;
  const QHash<QString, QImage> pictures_;
  const bool english_;
};

} // namespace velmo
