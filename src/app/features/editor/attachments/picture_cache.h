#pragma once

#include "core/system/liveness.h"
#include "features/editor/attachments/attachment_services.h"
#include "features/editor/attachments/picture_decoding.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmo {

enum class PictureState { loading, loaded, failed, awaitingClick };

// The pictures of one editor's image blocks, by their "url" (a blob URL or a web address). Each is asked for once:
// a blob through the session, a web address only over https and only once the reader allowed it (a click, or the
// setting that loads them all), then decoded on a worker thread no larger than it can be shown. They are kept until
// the services change.
class PictureCache : public QObject {
  Q_OBJECT

public:
  struct Picture {
    PictureState state = PictureState::loading;
    QImage image;  // decoded at most at the size it can be shown
    QSize natural; // the picture's own size, for the layout
    quint64 request = 0;
    std::optional<WebPictureFailure> webFailure;
  };

  explicit PictureCache(AttachmentServices services, QObject* parent = nullptr);
  ~PictureCache() override;

  const AttachmentServices& services() const { return services_; }
  // Forgets every picture, so that each is asked for again through the new services; returns the urls forgotten.
  QStringList reset(AttachmentServices services);
  // Pictures asked for from now on are decoded at most at this size (device pixels).
  void setDecodeBound(QSize bound) { bound_ = bound; }

  // The picture of `url`, asked for when it is first seen (a web picture may wait for the reader instead).
  const Picture& pictureFor(const QString& url);
  // None before the picture was first asked for.
  const Picture* find(const QString& url) const;
  // Asks for the picture again (Retry, a click on a web picture's placeholder); a web address that may not be
  // fetched is never asked for.
  void retry(const QString& url);
  bool anyLoading() const;

  static bool isWebAddress(const QString& url);

signals:
  // A picture asked for earlier changed its state: a request started again or finished.
  void pictureChanged(const QString& url);

private:
  void startRequest(const QString& url, Picture& picture);
  QCoro::Task<> load(QString url, quint64 request, QSize bound);
  QCoro::Task<DecodedPictureResult> loadFromWeb(QString url, QSize bound);
  void finish(const QString& url, quint64 request, DecodedPictureResult result);
  void loadWaitingWebPictures();

  AttachmentServices services_;
  QPointer<QNetworkAccessManager> ownNetwork_; // made on the first web picture when the services bring none
  QHash<QString, Picture> pictures_;
  quint64 nextRequest_ = 0;
  QSize bound_{600, 520};
  Liveness liveness_; // last member
};

} // namespace velmo
