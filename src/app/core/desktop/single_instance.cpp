#include "core/desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace velmo {
namespace {

constexpr QByteArrayView kRequest = "activate\n";
constexpr QByteArrayView kAnswer = "ok\n";

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPathFor(const QString& dataDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QDir::cleanPath(dataDir).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  // The runtime folder belongs to the user alone (Qt checks that it is theirs and 0700). Without one (no
  // XDG_RUNTIME_DIR, and the fallback in the temporary folder taken by someone else) the socket goes into the data
  // folder, which is the user's alone too: a fixed path in the shared temporary folder could be squatted by another
  // user to make every start hand over to nobody and quit.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(runtime.isEmpty() ? dataDir : runtime)
      .filePath(QStringLiteral("velmonotes-") + QString::fromLatin1(digest) + QStringLiteral(".sock"));
}

bool SingleInstance::handOverOrListen() {
  if (askRunningInstance()) return true;
  if (listen()) return false;
  // Two starts at the same moment: the other one may have just begun to listen.
  if (askRunningInstance()) return true;
  // Nobody answers on the socket: a crashed instance left it behind.
  QLocalServer::removeServer(socketPath_);
  listen();
  return false;
}

bool SingleInstance::isListening() const {
  return server_ != nullptr && server_->isListening();
}

bool SingleInstance::askRunningInstance() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kAnswerTimeoutMs)) return false;
  socket.write(kRequest.data(), kRequest.size());
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) return false;
  QByteArray reply;
  while (reply.size() < kAnswer.size() && socket.waitForReadyRead(kAnswerTimeoutMs))
    reply += socket.readAll();
  return reply.startsWith(kAnswer);
}

bool SingleInstance::listen() {
  if (server_ == nullptr) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
  }
  return server_->listen(socketPath_);
}

void SingleInstance::answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      if (line == kRequest.toByteArray()) {
        socket->write(kAnswer.data(), kAnswer.size());
        socket->flush();
        emit activationRequested();
      }
      socket->disconnectFromServer();
    });
  }
}

} // namespace velmo
