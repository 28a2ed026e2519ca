/*
 * Decides at launch whether this process serves or hands its files to one that already does.
 * claim() first tries to deliver the paths to the socket; only when no delivery succeeds does it
 * listen there itself. From then on each connection carries one message, collected until the
 * sender disconnects, then checked by readMessage() and passed to the receiver. The connection
 * handling runs from signals, so it needs a running event loop.
 */
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace qmd {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 3000;
} // namespace

SingleInstance::SingleInstance(QString socket, QObject *parent) : QObject(parent), socket_(std::move(socket))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("quillmarkdesk.socket"));
}

QStringList SingleInstance::acceptableFiles(const QStringList &paths)
{
    QStringList accepted;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Checked on the receiving side, whatever the sender did: a relative path would be
        // resolved against this process's working directory instead of the sender's.
        if (info.isAbsolute() && info.isFile() && info.suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
            accepted << info.absoluteFilePath();
    }
    return accepted;
}

std::optional<QStringList> SingleInstance::readMessage(const QByteArray &message)
{
    if (message.size() > kMaxMessageBytes)
        return std::nullopt;
    QStringList paths;
    for (const QByteArray &line : message.split('\n')) {
        // Each path ends with a newline, so splitting "/a/x.pdf\n" gives the path and an empty
        // last part, which is skipped here. An empty message gives no paths at all.
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    }
    // A launch without files asks only for the running instance to show itself.
    QStringList accepted = acceptableFiles(paths);
    // Tells two empty results apart: no paths sent returns an empty list, while paths that were
    // all refused return nothing. If one of three files is acceptable, the message counts with
    // that one.
    if (!paths.isEmpty() && accepted.isEmpty())
        return std::nullopt;
    return accepted;
}

bool SingleInstance::handOff(const QString &socket, const QStringList &paths)
{
    QLocalSocket client;
    client.connectToServer(socket);
    if (!client.waitForConnected(kConnectTimeoutMs))
        return false;
    QByteArray message;
    // Made absolute here because only this process knows the folder that relative arguments refer
    // to.
    for (const QString &path : paths)
        message += QFileInfo(path).absoluteFilePath().toUtf8() + '\n';
    client.write(message);
    // A launch without files writes nothing, and waiting for written bytes would then report
    // failure; the zero check makes such a launch count as handed off.
    const bool written = client.bytesToWrite() == 0 || client.waitForBytesWritten(kWriteTimeoutMs);
    client.disconnectFromServer();
    // The disconnect may finish only after pending data is sent. The wait gives it time before the
    // local socket object is destroyed, and is skipped when the connection is already closed.
    if (client.state() != QLocalSocket::UnconnectedState)
        client.waitForDisconnected(kWriteTimeoutMs);
    return written;
}

bool SingleInstance::claim(const QStringList &paths)
{
    const QString &socket = socket_;
    QLockFile lock(socket + QStringLiteral(".lock"));
    // The waits inside handOff() add up to at most 1 + 3 + 3 = 7 seconds, which stays below these
    // 10 seconds after which another launch may regard the lock as stale.
    lock.setStaleLockTime(10'000);
    lock.tryLock(5'000);
    if (handOff(socket, paths))
        return false;
    // Nobody answers: whatever socket file is there belongs to an instance that is gone.
    QLocalServer::removeServer(socket);
    server_ = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(8);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    // When listening fails the program still runs, alone, without taking files from others.
    server_->listen(socket);
    return true;
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

void SingleInstance::acceptConnection()
{
    // One newConnection signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *connection = server_->nextPendingConnection()) {
        connection->setParent(this);
        QPointer<QLocalSocket> socket(connection);
        struct Message {
            QByteArray bytes;
            bool dropped = false;
        };
        // Shared by both handlers below, so the bytes gathered by readyRead are still there at the
        // disconnect.
        auto message = std::make_shared<Message>();
        const auto take = [socket, message] {
            if (!socket || message->dropped)
                return;
            message->bytes.append(socket->readAll());
            if (message->bytes.size() > kMaxMessageBytes) {
                // Set before abort(), which can emit disconnected at once: the handler then finds
                // the mark, reads no more and passes nothing on. Exactly 1048576 bytes are still
                // accepted, one more is not.
                message->dropped = true;
                message->bytes.clear();
                socket->abort();
            }
        };
        connect(connection, &QLocalSocket::readyRead, this, take);
        connect(connection, &QLocalSocket::disconnected, this, [this, socket, message, take] {
            // The message has no length or end mark; the disconnect completes it. Bytes that
            // arrived without being read yet are fetched first.
            take();
            if (socket)
                socket->deleteLater();
            if (message->dropped)
                return;
            const std::optional<QStringList> accepted = readMessage(message->bytes);
            // Without a receiver the message is discarded, not kept for later.
            if (accepted && receiver_)
                receiver_(*accepted);
        });
    }
}

} // namespace qmd
