#pragma once

#include <QObject>
#include <QUrl>

namespace velmo {

// The sign-in address the program asked the desktop to open, kept so that the sign-in screen can offer it for
// copying: on a machine without a working browser handler the user opens it by hand. Observable.
class SignInLink : public QObject {
  Q_OBJECT

public:
  // The process-wide link, created on first use and never destroyed before exit.
  static SignInLink& instance();

  explicit SignInLink(QObject* parent = nullptr);

  // The address the sign-in is waiting on, and whether the desktop could open it.
  void offer(const QUrl& url, bool opened);
  void clear();

  const QUrl& url() const { return url_; }
  bool opened() const { return opened_; }

signals:
  void changed();

private:
  QUrl url_;
  bool opened_ = false;
};

} // namespace velmo
