#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmo {

// Why a picture from the web was not delivered.
enum class WebPictureFailure { notHttps, tooLarge, timedOut, unreachable };

// How pictures from the web are fetched. The reading stops past `maxBytes` and the whole fetch past `timeout`, so a
// hostile or broken host can neither fill the memory nor keep a request open. `network` none: the views' own.
struct WebPictureAccess {
  static constexpr qint64 kMaxBytes = 25LL * 1024 * 1024;
  static constexpr std::chrono::milliseconds kTimeout{30000};

  qint64 maxBytes = kMaxBytes;
  std::chrono::milliseconds timeout = kTimeout;
  QPointer<QNetworkAccessManager> network;
};

struct WebPictureDownload {
  QByteArray bytes;
  std::optional<WebPictureFailure> failure;
};

// Only https pictures are ever fetched: a plain http request shows the reader's address on the way and any other
// scheme reaches things a note has no business reaching.
bool isFetchableWebPicture(const QUrl& url);

// Fetches the bytes of a web picture within the limits; never throws. `network` is used only before the first
// suspension.
QCoro::Task<WebPictureDownload> downloadWebPicture(QNetworkAccessManager& network, QUrl url, WebPictureAccess limits);

} // namespace velmo
