#pragma once
// One running instance per user. A second launch hands the files it was given to the
// running instance over a local socket in the user's runtime folder and exits. The socket
// is reachable by the user only, and the running instance takes only absolute paths of
// existing files whose extension is "pdf" (any case). Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;

namespace qmd {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // A message larger than this is dropped unread.
    static constexpr qint64 kMaxMessageBytes = 1 << 20;

    // `socket` defaults to socketPath().
    explicit SingleInstance(QString socket = socketPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: in the user's runtime folder.
    static QString socketPath();
    // The files of `paths` the running instance accepts.
    static QStringList acceptableFiles(const QStringList &paths);
    // What a received message asks for: its acceptable files, one path a line; an empty list
    // for a launch that gave no files. Nothing when the message is dropped: larger than
    // kMaxMessageBytes, or every file it names is refused.
    static std::optional<QStringList> readMessage(const QByteArray &message);

    // Becomes the running instance unless one answers at the socket: then `paths` (made
    // absolute) are handed to it and false is returned. A stale socket left by a crashed
    // instance is replaced. Concurrent launches are serialised by a lock file beside the
    // socket, so exactly one of them becomes the running instance.
    bool claim(const QStringList &paths);
    bool isListening() const;
    const QString &socket() const { return socket_; }

    // Receives the acceptable files of every message; an empty list for a launch that
    // gave no files. A message whose files are all refused is dropped.
    void setReceiver(std::function<void(const QStringList &)> receiver) { receiver_ = std::move(receiver); }

private:
    void acceptConnection();
    static bool handOff(const QString &socket, const QStringList &paths);

    QString socket_;
    QLocalServer *server_ = nullptr;
    std::function<void(const QStringList &)> receiver_;
};

} // namespace qmd
