#pragma once
// Test helpers for the workspace's file operations: a person answering alerts and panels,
// user defaults of the test's own, and outside checks of written files with qpdf.

#include "platform/defaults/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"
#include "support/FixturePdfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace qmd::test {

inline AlertResponse pressButton(int index)
{
    AlertResponse response;
    response.button = index;
    return response;
}

// "Unlock" in the password prompt with `password` typed.
inline AlertResponse unlockWith(const QString &password)
{
    AlertResponse response = pressButton(0);
    AlertAccessory field = AlertAccessory::secureTextField();
    field.text = password;
    response.accessories = {field};
    return response;
}

// Answers alerts and panels in place of a person, in the order scripted, and records what
// was shown. An alert beyond the script gets its last button (its "Cancel", or "OK"); a
// panel beyond the script is cancelled.
class ScriptedUi {
public:
    ScriptedUi()
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            if (alerts.size() > 50) {
                ADD_FAILURE() << "alert loop: " << request.messageText.toStdString();
                alertAnswers.clear();
            }
            if (alertAnswers.empty())
                return pressButton(std::max<int>(0, int(request.buttons.size()) - 1));
            AlertResponse answer = alertAnswers.front();
            alertAnswers.pop_front();
            return answer;
        });
        SavePanel::setResponderForTesting([this](const SavePanelRequest &request) -> std::optional<QString> {
            savePanels.push_back(request);
            if (savePanelAnswers.empty())
                return std::nullopt;
            std::optional<QString> answer = savePanelAnswers.front();
            savePanelAnswers.pop_front();
            return answer;
        });
        OpenPanel::setResponderForTesting([this](const OpenPanelRequest &request) {
            openPanels.push_back(request);
            if (openPanelAnswers.empty())
                return QStringList();
            QStringList answer = openPanelAnswers.front();
            openPanelAnswers.pop_front();
            return answer;
        });
    }
    ~ScriptedUi()
    {
        Alert::setResponderForTesting({});
        SavePanel::setResponderForTesting({});
        OpenPanel::setResponderForTesting({});
    }
    ScriptedUi(const ScriptedUi &) = delete;
    ScriptedUi &operator=(const ScriptedUi &) = delete;

    QStringList alertTitles() const
    {
        QStringList titles;
        for (const AlertRequest &alert : alerts)
            titles << alert.messageText;
        return titles;
    }

    std::deque<AlertResponse> alertAnswers;
    std::deque<std::optional<QString>> savePanelAnswers;
    std::deque<QStringList> openPanelAnswers;
    std::vector<AlertRequest> alerts;
    std::vector<SavePanelRequest> savePanels;
    std::vector<OpenPanelRequest> openPanels;
};

// A temporary folder for documents, and user defaults of the test's own beside it; the
// standard defaults go back to their own file before that folder goes.
class WorkspaceFiles {
public:
    WorkspaceFiles() { UserDefaults::useStorageForTesting(defaultsDir.filePath(QStringLiteral("defaults.bin"))); }
    ~WorkspaceFiles() { UserDefaults::useStorageForTesting({}); }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path(name);
    }

    QTemporaryDir defaultsDir;
    QTemporaryDir dir;
};

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text pages "<prefix> page n" for n = 1...count.
inline QByteArray numberedPdf(int count, const QString &prefix = QStringLiteral("Fixture"))
{
    QList<PageSpec> pages;
    for (int i = 1; i <= count; ++i) {
        PageSpec page;
        page.lines = {QStringLiteral("%1 page %2").arg(prefix).arg(i)};
        pages << page;
    }
    return textPdf(pages);
}

// qpdf's structural check of a written file (with the password that opens it).
inline void expectQpdfCheckPasses(const QString &path, const QString &password = {})
{
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path;
    const ToolResult result = runTool(QStringLiteral("qpdf"), args);
    ASSERT_TRUE(result.available) << "qpdf is needed to check written files";
    EXPECT_EQ(result.exitCode, 0) << path.toStdString() << "\n" << result.output.toStdString();
}

// For files saved from damaged input, whose broken stream data is carried over as it was:
// qpdf finds a sound file structure (no repair needed) and counts `pages` pages.
inline void expectQpdfReadsStructure(const QString &path, int pages)
{
    const ToolResult result = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    ASSERT_TRUE(result.available) << "qpdf is needed to check written files";
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains("damaged") || result.output.contains("reconstruct"))
        << result.output.toStdString();
    EXPECT_TRUE(result.output.startsWith(QByteArray::number(pages) + '\n') || result.output.contains("\n" + QByteArray::number(pages) + '\n'))
        << result.output.toStdString();
}

// The files of a folder other than those named.
inline QStringList strayFiles(const QString &folder, const QStringList &expected)
{
    QStringList stray;
    for (const QString &name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!expected.contains(name))
            stray << name;
    }
    return stray;
}

} // namespace qmd::test
