#include "support/FixturePdfs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qmd::test {

namespace {

// One folder for the whole test process, removed when the process ends.
QTemporaryDir &tempDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qmd-fixtures-XXXXXX"));
    return dir;
}

} // namespace

QString writeTemp(const QByteArray &bytes, const QString &name)
{
    QTemporaryDir &dir = tempDir();
    if (!dir.isValid() || name.isEmpty())
        return {};
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    return file.error() == QFile::NoError ? path : QString();
}

ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs)
{
    ToolResult result;
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        return result;
    result.available = true;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, args);
    if (!process.waitForStarted(timeoutMs))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = process.readAll();
        return result;
    }
    result.output = process.readAll();
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

} // namespace qmd::test
