/*
 * Keeps typed settings in a binary file through QSettings and turns whatever is stored into the
 * type a caller asks for. The getters start from objectForKey, which puts the stored value before
 * the registered default, then convert by the type found. The setters end in store, which compares
 * the reading before the write with the new value and emits changed only on a difference. The
 * shared instance is made on the first call of standard(), which picks its file then;
 * useStorageForTesting swaps the file under that same instance, so references to it stay valid.
 */
#include "platform/defaults/UserDefaults.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

namespace qmd {

namespace {

const QString kName = QStringLiteral("quillmarkdesk");
constexpr quint32 kMagic = 0x514d4444; // "QMDD": refuses files that are not ours

bool readMap(QIODevice &device, QSettings::SettingsMap &map)
{
    // An empty file is a valid store without entries, so it succeeds before the magic number is
    // looked for.
    if (device.atEnd())
        return true;
    QDataStream in(&device);
    // Reader and writer must name the same stream version, or values written by one may not be
    // decoded by the other.
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    in >> magic;
    if (magic != kMagic)
        return false;
    // Decoding goes into a local map, so a truncated or corrupt stream leaves the caller's map as
    // it was.
    QSettings::SettingsMap read;
    in >> read;
    if (in.status() != QDataStream::Ok)
        return false;
    map = read;
    return true;
}

bool writeMap(QIODevice &device, const QSettings::SettingsMap &map)
{
    QDataStream out(&device);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << map;
    return out.status() == QDataStream::Ok;
}

QSettings::Format storageFormat()
{
    // Each registerFormat call adds another format, so the static makes the registration happen
    // once and gives all callers the same one.
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("defaults"), readMap, writeMap);
    return format;
}

QString userFilePath()
{
    // This temporary QSettings serves only to work out the platform's path for the user's file.
    return QSettings(storageFormat(), QSettings::UserScope, kName, kName).fileName();
}

struct Standard {
    // Declared first so that it outlives the defaults that write into it.
    std::unique_ptr<QTemporaryDir> testDir;
    // The instance's own file. It stays the same while a test points the storage elsewhere, so an
    // empty test path can lead back to it.
    QString path;
    std::unique_ptr<UserDefaults> defaults;
};

Standard &standardHolder()
{
    static Standard holder;
    return holder;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Drops the fraction towards zero (2.9 gives 2, -2.9 gives -2) and clamps what qint64 cannot hold.
// NaN is caught first because it fails both range comparisons and its cast would be undefined.
qint64 truncated(double d)
{
    if (std::isnan(d))
        return 0;
    // The maximum, 2^63 - 1, rounds up to 2^63 as a double, which is already out of range. Hence
    // >= and not >.
    if (d >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (d <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // QVariant's == converts between numeric types, so an int 1 equals a double 1.0. Comparing the
    // types too makes such a switch count as a change.
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

UserDefaults &UserDefaults::standard()
{
    Standard &holder = standardHolder();
    if (!holder.defaults) {
        // The variable is read only when the instance is first made; setting it later has no
        // effect.
        if (qEnvironmentVariable("QMD_TEST_SETTINGS") == QLatin1String("1")) {
            holder.testDir = std::make_unique<QTemporaryDir>();
            holder.path = holder.testDir->filePath(kName + QStringLiteral(".defaults"));
        } else {
            holder.path = userFilePath();
        }
        holder.defaults = std::make_unique<UserDefaults>(holder.path);
    }
    return *holder.defaults;
}

void UserDefaults::useStorageForTesting(const QString &filePath)
{
    UserDefaults &defaults = standard();
    defaults.openStorage(filePath.isEmpty() ? standardHolder().path : filePath);
    // Registered defaults are dropped without a changed signal, and so is the switch of file. Code
    // that keeps a value it read earlier has to read it again.
    defaults.registered_.clear();
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent) : QObject(parent)
{
    openStorage(filePath);
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the full
// type to delete it.
UserDefaults::~UserDefaults() = default;

void UserDefaults::openStorage(const QString &filePath)
{
    settings_.reset(); // writes what the previous file still owes
    settings_ = std::make_unique<QSettings>(filePath, storageFormat());
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        // The effective value is compared before and after, so a default hidden by a stored value
        // is silent: with 5 stored, registering 7 still reads 5 and emits nothing.
        const QVariant before = objectForKey(it.key());
        registered_.insert(it.key(), it.value());
        if (!sameValue(before, objectForKey(it.key())))
            emit changed(it.key());
    }
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    const QVariant stored = settings_->value(key);
    return stored.isValid() ? stored : registered_.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() != QMetaType::QString)
        return false;
    // Text reads as true when it starts with Y, T or a non-zero digit, after blanks,
    // a sign and leading zeros ("YES", "true", "1", "007").
    const QString text = v.toString().trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    // Nothing is left after the sign and zeros, as in "", "-" or "000".
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // Floating values are taken first because QVariant's own conversion would round 2.7 to 3 where
    // this gives 2.
    if (isFloating(v))
        return truncated(v.toDouble());
    if (isNumber(v))
        return v.toLongLong();
    if (v.typeId() != QMetaType::QString)
        return 0;
    const QString text = v.toString().trimmed();
    bool ok = false;
    // Whole numbers are parsed directly, since a detour through double loses digits above 2^53.
    // The fallback takes "2.9" as 2 and "1e3" as 1000, and clamps text too large for qint64.
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = text.toDouble(&ok);
    return ok ? truncated(d) : 0;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() != QMetaType::QString)
        return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // Bool also passes isNumber, whose branch would give "true" or "false", so it must be handled
    // before.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // The shortest text that reads back as the same double: 0.1 gives "0.1", 3.0 gives "3".
    if (isFloating(v))
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (isNumber(v))
        return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QList<QByteArray>> UserDefaults::dataArrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // A registered default may hold a QByteArrayList directly, while setDataArray stores a
    // QVariantList; both are accepted. An empty list gives an empty result, not nullopt.
    if (v.typeId() == QMetaType::QByteArrayList)
        return v.value<QByteArrayList>();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QByteArray> result;
    for (const QVariant &element : v.toList()) {
        if (element.typeId() != QMetaType::QByteArray)
            return std::nullopt;
        result.append(element.toByteArray());
    }
    return result;
}

void UserDefaults::setBool(const QString &key, bool value) { store(key, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, value); }
void UserDefaults::setDouble(const QString &key, double value) { store(key, value); }
void UserDefaults::setString(const QString &key, const QString &value) { store(key, value); }
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, value); }

void UserDefaults::setDataArray(const QString &key, const QList<QByteArray> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const QByteArray &value : values)
        list.append(value);
    store(key, list);
}

void UserDefaults::removeObject(const QString &key)
{
    // Removal uncovers the registered default. If that equals the removed value in type and
    // content, readers see no difference and no signal goes out.
    const QVariant before = objectForKey(key);
    settings_->remove(key);
    if (!sameValue(before, objectForKey(key)))
        emit changed(key);
}

bool UserDefaults::synchronize()
{
    // Besides writing, sync takes in changes other processes made to the file.
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString UserDefaults::storageFileName() const
{
    return settings_->fileName();
}

void UserDefaults::store(const QString &key, const QVariant &value)
{
    // The old reading may come from a registered default. Storing that same value still writes it,
    // so it outlasts a later change of the default, but emits nothing.
    const QVariant before = objectForKey(key);
    settings_->setValue(key, value);
    // Emitted after the write, so a slot that reads the key gets the new value.
    if (!sameValue(before, value))
        emit changed(key);
}

} // namespace qmd
