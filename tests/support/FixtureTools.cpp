/*
 * Puts fixture bytes on disk and runs outside programs for tests. Paths from writeTemp share one
 * temporary folder that lasts until the process ends, so they can be handed to runTool at any
 * later point. In runTool's result, available tells a tool that can't be run from one that ran
 * badly.
 */
#include "support/FixturePdfs.h"
#include "support/SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    const std::optional<SystemFile> tool = systemFile(program);
    if (!tool)
        return result;
    const QString executable = tool->path;
    if (!QFileInfo(executable).isExecutable()) {
        ADD_FAILURE() << "the tool " << missingSystemFiles({program}).toStdString() << " is not installed";
        return result;
    }
    result.available = true;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, args);
    // The limit counts for starting and for finishing separately, so a call may take longer than
    // timeoutMs.
    if (!process.waitForStarted(timeoutMs))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waiting again lets the killed process end, so what it printed before the timeout is
        // still collected; exitCode stays -1.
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
