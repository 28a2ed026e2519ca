// The single-instance hand-over: which files the running instance takes, that its socket
// is the user's alone, that exactly one of two instances listens, and that a stale socket
// or an oversized message does no harm.
#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

QString touch(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("%PDF-1.4\n");
    return path;
}

TEST(SingleInstance, AcceptsOnlyAbsolutePathsOfExistingPdfFiles)
{
    QTemporaryDir dir;
    const QString plain = touch(dir, QStringLiteral("a.pdf"));
    const QString upper = touch(dir, QStringLiteral("B.PdF"));
    const QString text = touch(dir, QStringLiteral("c.txt"));
    const QString noDot = touch(dir, QStringLiteral("reportpdf"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    const QStringList offered = {
        plain, upper, text, noDot, dir.filePath(QStringLiteral("folder.pdf")), dir.filePath(QStringLiteral("gone.pdf")),
        QStringLiteral("relative.pdf"),
    };
    EXPECT_EQ(SingleInstance::acceptableFiles(offered), (QStringList{plain, upper}));
}

// What arrives on the socket is read as it comes: any bytes, not only what a launch sends.
TEST(SingleInstance, MessageGivesItsAcceptableFilesOrIsDropped)
{
    QTemporaryDir dir;
    const QByteArray wanted = touch(dir, QStringLiteral("wanted.pdf")).toUtf8();
    const QByteArray other = touch(dir, QStringLiteral("other.PDF")).toUtf8();
    const QByteArray text = touch(dir, QStringLiteral("notes.txt")).toUtf8();
    const struct {
        const char *what;
        QByteArray message;
        std::optional<QStringList> files;
    } cases[] = {
        {"one file", wanted + '\n', QStringList{QString::fromUtf8(wanted)}},
        {"no final newline", wanted + '\n' + other, QStringList{QString::fromUtf8(wanted), QString::fromUtf8(other)}},
        {"refused files left out", "relative.pdf\n" + text + '\n' + wanted + "\n\n", QStringList{QString::fromUtf8(wanted)}},
        {"a launch without files", "", QStringList{}},
        {"only empty lines", "\n\n\n", QStringList{}},
        {"every file refused", text + "\nrelative.pdf\n", std::nullopt},
        {"not UTF-8", wanted + "\xff\xfe\n", std::nullopt},
        {"a NUL in a path", wanted + QByteArray("\0.pdf\n", 6), std::nullopt},
        {"too large", wanted + '\n' + QByteArray(SingleInstance::kMaxMessageBytes, '\n'), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SingleInstance::readMessage(c.message), c.files) << c.what;
}

TEST(SingleInstance, SocketLivesInTheRuntimeFolderAndOnlyItsUserMayUseIt)
{
    EXPECT_TRUE(SingleInstance::socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(QStringLiteral("s")));
    ASSERT_TRUE(instance.claim({}));
    ASSERT_TRUE(instance.isListening());
    const QFileInfo socket(instance.socket());
    ASSERT_TRUE(socket.exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(socket.permissions() & others, QFileDevice::Permissions());
}

TEST(SingleInstance, SecondClaimHandsItsFilesToTheFirst)
{
    QTemporaryDir dir;
    const QString wanted = touch(dir, QStringLiteral("wanted.pdf"));
    const QString other = touch(dir, QStringLiteral("other.pdf"));
    const QString refused = touch(dir, QStringLiteral("notes.txt"));
    SingleInstance running(dir.filePath(QStringLiteral("s")));
    QList<QStringList> received;
    running.setReceiver([&](const QStringList &files) { received << files; });
    ASSERT_TRUE(running.claim({}));

    SingleInstance second(running.socket());
    EXPECT_FALSE(second.claim({wanted, refused}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>{{wanted}});

    // Only refused files: nothing reaches the running instance. The launch after it is
    // read after it, so its file is the next thing received.
    SingleInstance third(running.socket());
    EXPECT_FALSE(third.claim({refused}));
    SingleInstance fourth(running.socket());
    EXPECT_FALSE(fourth.claim({other}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, (QList<QStringList>{{wanted}, {other}}));

    // Without files: the running instance is asked to show itself.
    SingleInstance fifth(running.socket());
    EXPECT_FALSE(fifth.claim({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, (QList<QStringList>{{wanted}, {other}, {}}));
}

TEST(SingleInstance, StaleSocketFileIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s"));
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(path);
    EXPECT_TRUE(instance.claim({}));
    EXPECT_TRUE(instance.isListening());
}

TEST(SingleInstance, AMessageOfUpToOneMebibyteIsTakenALargerOneIsDroppedUnread)
{
    QTemporaryDir dir;
    const QString wanted = touch(dir, QStringLiteral("wanted.pdf"));
    SingleInstance running(dir.filePath(QStringLiteral("s")));
    QList<QStringList> received;
    running.setReceiver([&](const QStringList &files) { received << files; });
    ASSERT_TRUE(running.claim({}));

    // The wanted file's line, then one line of filler (a refused name) up to `size` bytes.
    const auto message = [&](qint64 size) {
        QByteArray bytes = wanted.toUtf8() + '\n';
        return bytes + QByteArray(size - bytes.size(), 'x');
    };
    constexpr qint64 kOneMebibyte = 1048576;

    QLocalSocket whole;
    whole.connectToServer(running.socket());
    ASSERT_TRUE(whole.waitForConnected(1000));
    whole.write(message(kOneMebibyte));
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole.bytesToWrite() == 0; }));
    whole.disconnectFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>{{wanted}});

    // One byte more: the running instance cuts the connection while the sender still holds it.
    received.clear();
    QLocalSocket oversized;
    oversized.connectToServer(running.socket());
    ASSERT_TRUE(oversized.waitForConnected(1000));
    oversized.write(message(kOneMebibyte + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return oversized.state() == QLocalSocket::UnconnectedState; }));
    // A launch without files after it is received; the dropped message never is.
    SingleInstance later(running.socket());
    EXPECT_FALSE(later.claim({}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>{{}});
}

} // namespace
