/*
 * Downloads one https picture into memory as a coroutine, under a byte cap and a deadline.
 * Handlers on the reply's signals fill a shared reading while the coroutine waits for the reply to
 * finish. The first limit to be hit records its failure and aborts the reply, which ends the wait.
 * The coroutine then turns the reading and the reply's error into either bytes or one failure.
 */
#include "features/editor/attachments/web_picture_download.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

namespace velmo {
namespace {

constexpr int kMaxRedirects = 5;

struct Reading {
  QByteArray bytes;
  std::optional<WebPictureFailure> failure;
};

QNetworkRequest pictureRequest(const QUrl& url) {
  QNetworkRequest request(url);
  // Never from https down to http on a redirect, and no cookies that could tie one reading to the next.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  return request;
}

void stop(QNetworkReply& reply, Reading& reading, WebPictureFailure failure) {
  if (reading.failure) return;
  // Set before the abort: abort() emits finished at once, so the waiting coroutine may resume
  // inside that call and must already find the reason.
  reading.failure = failure;
  reply.abort();
}

} // namespace

bool isFetchableWebPicture(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QCoro::Task<WebPictureDownload> downloadWebPicture(QNetworkAccessManager& network, QUrl url, WebPictureAccess limits) {
  if (!isFetchableWebPicture(url)) co_return WebPictureDownload{{}, WebPictureFailure::notHttps};
  // Deleted later, not directly, because the coroutine can resume, and end, inside one of the
  // reply's own signals.
  const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.get(pictureRequest(url)),
                                                                       [](QNetworkReply* r) { r->deleteLater(); });
  auto reading = std::make_shared<Reading>();
  QNetworkReply* const raw = reply.get();
  const qint64 maxBytes = limits.maxBytes;
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, reading, maxBytes] {
    const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && declared.toLongLong() > maxBytes) stop(*raw, *reading, WebPictureFailure::tooLarge);
  });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, reading, maxBytes] {
    if (reading->failure) return;
    // One byte past the cap is enough to know it is too large; the rest is never read.
    reading->bytes += raw->read(maxBytes - reading->bytes.size() + 1);
    if (reading->bytes.size() > maxBytes) stop(*raw, *reading, WebPictureFailure::tooLarge);
  });
  // Owned by the reply: the timeout ends this coroutine from inside the timer's own signal.
  auto* deadline = new QTimer(raw);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, raw,
                   [raw, reading] { stop(*raw, *reading, WebPictureFailure::timedOut); });
  deadline->start(limits.timeout);
  if (!raw->isFinished()) co_await raw;
  deadline->stop();
  // Comes before the reply's error, since an abort sets one too and a timeout would be reported as
  // unreachable.
  if (reading->failure) co_return WebPictureDownload{{}, reading->failure};
  if (raw->error() != QNetworkReply::NoError) co_return WebPictureDownload{{}, WebPictureFailure::unreachable};
  // Takes what the handler has not read yet. With a cap of 100 and 98 bytes held, up to 3 more are
  // read; holding 101 means too large.
  reading->bytes += raw->read(maxBytes - reading->bytes.size() + 1);
  if (reading->bytes.size() > maxBytes) co_return WebPictureDownload{{}, WebPictureFailure::tooLarge};
  co_return WebPictureDownload{std::move(reading->bytes), std::nullopt};
}

} // namespace velmo
