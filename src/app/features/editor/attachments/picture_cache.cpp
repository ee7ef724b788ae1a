/*
 * Keeps one entry per picture URL and fetches and decodes pictures asynchronously. A first lookup
 * through pictureFor creates the entry and either starts a request, fails it, or leaves it waiting
 * for the reader. Requests go through startRequest, load and finish, which stores the outcome and
 * emits pictureChanged. The request number in the entry ties these steps together: a result whose
 * number no longer matches is dropped, so retries and resets need not cancel running work.
 */
#include "features/editor/attachments/picture_cache.h"

#include "core/document/block_nodes.h"
#include "core/settings/app_settings.h"
#include "core/system/launch_detached.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <utility>

namespace velmo {

PictureCache::PictureCache(AttachmentServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  connect(&AppSettings::instance(), &AppSettings::changed, this, &PictureCache::loadWaitingWebPictures);
}

PictureCache::~PictureCache() = default;

// Matches plain http as well as https, so that pictureFor can report an http address as notHttps
// instead of handling it as a blob.
bool PictureCache::isWebAddress(const QString& url) {
  return url.startsWith(QLatin1String("http"));
}

// Emits nothing; the caller gets the forgotten URLs and can refresh their blocks. The request
// counter keeps running, so an old result cannot match an entry created afterwards.
QStringList PictureCache::reset(AttachmentServices services) {
  services_ = std::move(services);
  QStringList urls = pictures_.keys();
  pictures_.clear();
  return urls;
}

// Only looks: unlike pictureFor, it neither creates an entry nor starts a request.
const PictureCache::Picture* PictureCache::find(const QString& url) const {
  const auto found = pictures_.constFind(url);
  return found == pictures_.constEnd() ? nullptr : &*found;
}

bool PictureCache::anyLoading() const {
  return std::any_of(pictures_.cbegin(), pictures_.cend(),
                     [](const Picture& picture) { return picture.state == PictureState::loading; });
}

void PictureCache::retry(const QString& url) {
  // An http picture keeps its failed state here instead of going back to loading.
  if (isWebAddress(url) && !isFetchableWebPicture(QUrl(url))) return;
  // Creates the entry if the URL is unknown. The loadWebPictures setting is not consulted, which
  // is how a click loads a waiting picture.
  startRequest(url, pictures_[url]);
  emit pictureChanged(url);
}

const PictureCache::Picture& PictureCache::pictureFor(const QString& url) {
  auto found = pictures_.find(url);
  if (found != pictures_.end()) return *found;
  // No signal is emitted for the new entry, since the caller receives its state directly.
  Picture& picture = pictures_[url];
  if (!isWebAddress(url)) {
    startRequest(url, picture);
  } else if (!isFetchableWebPicture(QUrl(url))) {
    picture.state = PictureState::failed;
    picture.webFailure = WebPictureFailure::notHttps;
  } else if (AppSettings::instance().loadWebPictures()) {
    startRequest(url, picture);
  } else {
    // Fetching it would tell the picture's host who reads the note and when: the reader decides.
    picture.state = PictureState::awaitingClick;
  }
  return picture;
}

// Runs on any settings change, so it first checks that loading is now allowed. Switching the
// setting off leaves started requests alone.
void PictureCache::loadWaitingWebPictures() {
  if (!AppSettings::instance().loadWebPictures()) return;
  QStringList started;
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it) {
    if (it->state != PictureState::awaitingClick) continue;
    startRequest(it.key(), *it);
    started.append(it.key());
  }
  // Signalled after the loop, because a slot may call back into the cache and alter pictures_
  // during the iteration.
  for (const QString& url : std::as_const(started))
    emit pictureChanged(url);
}

void PictureCache::startRequest(const QString& url, Picture& picture) {
  picture.state = PictureState::loading;
  picture.webFailure.reset();
  // If request 3 is running and a retry makes the entry's number 4, finish ignores 3 and accepts
  // 4.
  picture.request = ++nextRequest_;
  // Often started from a layout: the request must not change the layout while it is being made.
  QTimer::singleShot(0, this, [this, url, request = picture.request, bound = bound_] {
    // A reset or a retry since then has its own request; this one would only be thrown away.
    if (const auto found = pictures_.constFind(url); found == pictures_.constEnd() || found->request != request) return;
    launchDetached(QStringLiteral("picture"), load(url, request, bound));
  });
}

QCoro::Task<DecodedPictureResult> PictureCache::loadFromWeb(QString url, QSize bound) {
  QNetworkAccessManager* network = services_.web.network;
  if (network == nullptr) {
    // Created on first need and reused for later downloads; the cache owns it as its parent.
    if (ownNetwork_ == nullptr) ownNetwork_ = new QNetworkAccessManager(this);
    network = ownNetwork_;
  }
  // Awaited from named tasks only: temporaries inside a co_await expression are not safe with this compiler.
  QCoro::Task<WebPictureDownload> downloading = downloadWebPicture(*network, QUrl(url), services_.web);
  const WebPictureDownload download = co_await std::move(downloading);
  DecodedPictureResult result;
  result.webFailure = download.failure;
  if (download.failure) co_return result;
  // Decoding runs on a pool thread. From the download on, this coroutine uses only its locals and
  // parameters, since the cache may be gone when it resumes.
  QFuture<DecodedPicture> decoding = QtConcurrent::run(decodePictureData, download.bytes, bound);
  result.picture = co_await decoding;
  co_return result;
}

// Parameters are taken by value so they live in the coroutine frame, after the timer's lambda that
// supplied them is gone.
QCoro::Task<> PictureCache::load(QString url, quint64 request, QSize bound) {
  const Liveness::Watch alive = liveness_.watch();
  DecodedPictureResult result;
  // An alias into result, so the blob branch fills the same object that finish receives.
  DecodedPicture& decoded = result.picture;
  try {
    if (const std::optional<std::string> blobId = blobIdOf(DocJson(url.toStdString()))) {
      QCoro::Task<QString> fetching = services_.attachmentFile(QString::fromStdString(*blobId));
      const QString file = co_await std::move(fetching);
      if (!alive) co_return;
      QFuture<DecodedPicture> decoding = QtConcurrent::run(decodePicture, file, bound);
      decoded = co_await decoding;
    } else if (isWebAddress(url)) {
      QCoro::Task<DecodedPictureResult> fetching = loadFromWeb(url, bound);
      result = co_await std::move(fetching);
    }
  } catch (const std::exception&) {
    // Not delivered (offline, unknown to the service, altered on the way): the error frame with Retry says so.
    result = {};
  }
  // Reached after failures too; finish touches members, so the cache must still exist.
  if (!alive) co_return;
  finish(url, request, std::move(result));
}

void PictureCache::finish(const QString& url, quint64 request, DecodedPictureResult result) {
  const auto found = pictures_.find(url);
  if (found == pictures_.end() || found->request != request) return; // a newer request or a reset took over
  // A null image is the one sign of failure, whether from download, decoding or an exception;
  // webFailure merely adds the reason for web pictures.
  found->state = result.picture.image.isNull() ? PictureState::failed : PictureState::loaded;
  found->image = std::move(result.picture.image);
  found->natural = result.picture.natural;
  found->webFailure = result.webFailure;
  emit pictureChanged(url);
}

} // namespace velmo
