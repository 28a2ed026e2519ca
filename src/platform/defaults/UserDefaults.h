#pragma once
// Typed user defaults over QSettings (organisation and application "quillmarkdesk").
// Keys are used verbatim. A read falls back to the registered default when nothing is
// stored; registered defaults live only in memory. Main thread only.
//
// Values are stored in a binary QSettings format that keeps their types, so data,
// numbers and lists of data read back exactly as written (the INI format turns numbers
// into strings and a one-element list into a scalar).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class QSettings;

namespace qmd {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide defaults. Under tests (QMD_TEST_SETTINGS=1) they live in a
    // temporary folder unless useStorageForTesting chose a file.
    static UserDefaults &standard();

    // Points the standard defaults at `filePath` and forgets registered defaults, so a
    // test starts from exactly what that file holds and never sees the user's settings.
    // An empty path points them back at their own file: a test whose file lives in a
    // folder of its own does so before the folder goes, or a later write recreates it.
    static void useStorageForTesting(const QString &filePath);

    // Defaults kept in the given file (used by tests and by standard()).
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    void registerDefaults(const QVariantMap &defaults);

    // Stored value, else registered default, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;

    // Numbers convert between each other; strings are read as numbers ("YES", "true"
    // and numbers other than 0 are true). Missing or unreadable values give false / 0.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // A string, or the text of a number; nothing for other values.
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    // Nothing unless the value is a list whose every element is data.
    std::optional<QList<QByteArray>> dataArrayForKey(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void setDataArray(const QString &key, const QList<QByteArray> &values);
    void removeObject(const QString &key);

    // Writes pending changes to disk now; false when the file cannot be written.
    bool synchronize();
    // The file these defaults are kept in.
    QString storageFileName() const;

signals:
    // The value read for `key` changed (a write, a removal or a new registered default).
    void changed(const QString &key);

private:
    void store(const QString &key, const QVariant &value);
    void openStorage(const QString &filePath);

    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};

} // namespace qmd
