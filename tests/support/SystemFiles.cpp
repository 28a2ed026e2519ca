/*
 * Reads the tab-separated list of allowed system files once and answers lookups by key from it;
 * the path helpers all go through systemFile, so an unlisted key fails the test whichever one is
 * called.
 */
#include "support/SystemFiles.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace qmd::test {

QList<SystemFile> systemFiles()
{
    // Read on the first call and kept for the life of the process. If the list can't be opened, it
    // stays empty and every key counts as unlisted.
    static const QList<SystemFile> files = [] {
        QList<SystemFile> out;
        QFile list(QStringLiteral(QMD_SYSTEM_FILES));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // Key, package, path, in that order; further fields are ignored and shorter lines
            // skipped.
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() >= 3)
                out.append({fields[0], fields[1], fields[2]});
        }
        return out;
    }();
    return files;
}

std::optional<SystemFile> systemFile(const QString &key)
{
    for (const SystemFile &file : systemFiles()) {
        if (file.key == key)
            return file;
    }
    ADD_FAILURE() << "\"" << key.toStdString() << "\" is not in scripts/system-files: a test may only use files "
                  << "whose package the bootstrap installs";
    return std::nullopt;
}

QString systemFilePath(const QString &key)
{
    const std::optional<SystemFile> file = systemFile(key);
    return file ? file->path : QString();
}

QString presentSystemFilePath(const QString &key)
{
    const QString path = systemFilePath(key);
    return QFileInfo::exists(path) ? path : QString();
}

QString missingSystemFiles(const QStringList &keys)
{
    QStringList missing;
    for (const QString &key : keys) {
        const std::optional<SystemFile> file = systemFile(key);
        // An unlisted key is left out of the returned text, since systemFile has already recorded
        // a failure for it.
        if (file && !QFileInfo::exists(file->path))
            missing << file->path + QStringLiteral(" (Debian package ") + file->package + QLatin1Char(')');
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace qmd::test
