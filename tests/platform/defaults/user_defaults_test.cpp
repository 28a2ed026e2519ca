/*
 * Exercises the settings store through its public interface: typed writes and reads, conversion
 * between types, registered fallback values, change signals and the choice of storage file.
 * googletest builds a new fixture object for each test, so each one gets its own temporary folder
 * and starts without a stored file. Persistence is checked by synchronizing, copying the file and
 * opening the copy under a second name. The last test works on the shared standard() instance,
 * which outlives a test, so it must point that instance back at its own file before the folder is
 * deleted.
 */
#include "platform/defaults/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Just builds a name inside the temporary folder and creates nothing there.
    QString path(const QString &name = QStringLiteral("defaults.bin")) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(UserDefaultsTest, EveryTypeReadsBackExactlyFromAFreshFile)
{
    // Covers plain text, bytes that start with a zero, and an empty entry. The explicit length 3
    // is needed because the constructor without one would stop at the first zero byte.
    const QList<QByteArray> three = {QByteArray("one"), QByteArray("\0\1\2", 3), QByteArray()};
    {
        UserDefaults writer(path());
        writer.setBool("quillmarkdesk.flag", true);
        // Too large for 32 bits, so a narrowing step in the write or the read would show.
        writer.setInteger("quillmarkdesk.count", -1234567890123);
        // 0.1 has no exact binary form, so the exact comparison below fails if the stored form
        // drops digits.
        writer.setDouble("quillmarkdesk.ratio", 0.1);
        writer.setString("quillmarkdesk.name", "Zoë");
        // Six bytes with 0xff, which is not valid UTF-8, and an embedded zero: treating the data
        // as text would damage it.
        writer.setData("quillmarkdesk.protection.text.v2", QByteArray("\xff\0data", 6));
        writer.setDataArray("quillmarkdesk.list.three", three);
        // A list with one entry must still come back as a list and not as a bare value.
        writer.setDataArray("quillmarkdesk.list.one", {QByteArray("only")});
        writer.setDataArray("quillmarkdesk.list.none", {});
        ASSERT_TRUE(writer.synchronize());
    }
    // A copy under another name is read from disk, not from a cache of the writer.
    ASSERT_TRUE(QFile::copy(path(), path("copy.bin")));
    UserDefaults reader(path("copy.bin"));
    EXPECT_TRUE(reader.boolForKey("quillmarkdesk.flag"));
    EXPECT_EQ(reader.integerForKey("quillmarkdesk.count"), -1234567890123);
    EXPECT_EQ(reader.doubleForKey("quillmarkdesk.ratio"), 0.1);
    EXPECT_EQ(reader.stringForKey("quillmarkdesk.name"), QString("Zoë"));
    EXPECT_EQ(reader.dataForKey("quillmarkdesk.protection.text.v2"), QByteArray("\xff\0data", 6));
    EXPECT_EQ(reader.dataArrayForKey("quillmarkdesk.list.three"), three);
    EXPECT_EQ(reader.dataArrayForKey("quillmarkdesk.list.one"), QList<QByteArray>{"only"});
    EXPECT_EQ(reader.dataArrayForKey("quillmarkdesk.list.none"), QList<QByteArray>{});
    // Data is not text and text is not data.
    EXPECT_EQ(reader.stringForKey("quillmarkdesk.protection.text.v2"), std::nullopt);
    EXPECT_EQ(reader.dataForKey("quillmarkdesk.name"), std::nullopt);
}

TEST_F(UserDefaultsTest, KeysAreVerbatimAndDistinct)
{
    UserDefaults defaults(path());
    // The first key is a prefix of the second, the third differs from the first in case, and the
    // fourth has a space in place of the dot. The writes finish before the reads start, so keys
    // that fell together would show: if case were ignored, the first would read 3 and not 1.
    const QStringList keys = {"quillmarkdesk.a", "quillmarkdesk.a.b", "quillmarkdesk.A", "quillmarkdesk a"};
    for (int i = 0; i < keys.size(); ++i)
        defaults.setInteger(keys[i], i + 1);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(defaults.integerForKey(keys[i]), i + 1) << keys[i].toStdString();
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeTheDesktop)
{
    struct Case {
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    // Numbers lose their fraction toward zero (-2.5 gives -2) and count as true unless zero. Text
    // is parsed for numbers with surrounding blanks ignored, yet read back as text unchanged.
    // "YES" is true but has no numeric value, so it reads as 0. Raw bytes convert to nothing, even
    // when they hold the digit 1.
    const Case cases[] = {
        {QVariant(), false, 0, 0, std::nullopt},
        {true, true, 1, 1, "1"},
        {3.9, true, 3, 3.9, "3.9"},
        {-2.5, true, -2, -2.5, "-2.5"},
        {qint64(0), false, 0, 0, "0"},
        {QString("YES"), true, 0, 0, "YES"},
        {QString("true"), true, 0, 0, "true"},
        {QString("no"), false, 0, 0, "no"},
        {QString(" 42 "), true, 42, 42, " 42 "},
        {QString("007"), true, 7, 7, "007"},
        {QString("-0"), false, 0, 0, "-0"},
        {QString("1.75"), true, 1, 1.75, "1.75"},
        {QByteArray("1"), false, 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        // A new store for each row, so the previous row's registration is gone. Registering the
        // value avoids choosing a typed setter and lets the invalid variant through as well.
        UserDefaults defaults(path());
        defaults.registerDefaults({{"k", c.value}});
        // An invalid variant has no type name to append, so it gets a fixed label.
        const std::string label = c.value.isValid()
                                      ? c.value.toString().toStdString() + " (" + c.value.typeName() + ")"
                                      : std::string("nothing");
        EXPECT_EQ(defaults.boolForKey("k"), c.asBool) << label;
        EXPECT_EQ(defaults.integerForKey("k"), c.asInteger) << label;
        EXPECT_EQ(defaults.doubleForKey("k"), c.asDouble) << label;
        EXPECT_EQ(defaults.stringForKey("k"), c.asString) << label;
    }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsFillGapsWithoutBeingStored)
{
    {
        UserDefaults defaults(path());
        defaults.registerDefaults({{"quillmarkdesk.zoom", 1.5}, {"quillmarkdesk.sidebar", true}});
        // The stored 2.0 hides the registered 1.5 until removeObject uncovers it again.
        defaults.setDouble("quillmarkdesk.zoom", 2.0);
        EXPECT_EQ(defaults.doubleForKey("quillmarkdesk.zoom"), 2.0);
        EXPECT_TRUE(defaults.boolForKey("quillmarkdesk.sidebar"));
        defaults.removeObject("quillmarkdesk.zoom");
        EXPECT_EQ(defaults.doubleForKey("quillmarkdesk.zoom"), 1.5);
        // A stored false has to win over the registered true, so it must be kept as a value and
        // not taken for a missing one.
        defaults.setBool("quillmarkdesk.sidebar", false);
        ASSERT_TRUE(defaults.synchronize());
    }
    ASSERT_TRUE(QFile::copy(path(), path("copy.bin")));
    UserDefaults reopened(path("copy.bin"));
    // This store has no registrations. The stored zoom was removed before the file was written, so
    // a valid value here would mean that the registered 1.5 had leaked into the file.
    EXPECT_FALSE(reopened.objectForKey("quillmarkdesk.zoom").isValid());
    EXPECT_EQ(reopened.objectForKey("quillmarkdesk.sidebar"), QVariant(false));
}

TEST_F(UserDefaultsTest, ChangeNoticeFollowsTheValueRead)
{
    UserDefaults defaults(path());
    QSignalSpy changed(&defaults, &UserDefaults::changed);
    // Gathers the key carried by each recorded signal and then empties the spy, so a call reports
    // just what happened since the previous call.
    auto keysSince = [&] {
        QStringList keys;
        for (const QList<QVariant> &args : changed)
            keys << args.at(0).toString();
        changed.clear();
        return keys;
    };

    defaults.setInteger("quillmarkdesk.count", 3);
    EXPECT_EQ(keysSince(), QStringList{"quillmarkdesk.count"});
    defaults.setInteger("quillmarkdesk.count", 3);
    EXPECT_EQ(keysSince(), QStringList{}) << "an equal write changes nothing";

    // count still reads as the stored 3, so registering 9 is silent; other goes from nothing to 1
    // and is announced.
    defaults.registerDefaults({{"quillmarkdesk.count", 9}, {"quillmarkdesk.other", 1}});
    EXPECT_EQ(keysSince(), QStringList{"quillmarkdesk.other"}) << "the stored value still wins";

    // The value read drops from the stored 3 to the registered 9, which counts as a change.
    defaults.removeObject("quillmarkdesk.count");
    EXPECT_EQ(keysSince(), QStringList{"quillmarkdesk.count"});
    EXPECT_EQ(defaults.integerForKey("quillmarkdesk.count"), 9);
    defaults.removeObject("quillmarkdesk.missing");
    EXPECT_EQ(keysSince(), QStringList{});
}

TEST_F(UserDefaultsTest, AForeignFileReadsAsEmptyAndIsNotTrusted)
{
    QFile foreign(path());
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // INI text with a plausible setting in it; the store must not pick up the flag from a file in
    // this format.
    foreign.write("[General]\nquillmarkdesk.flag=true\n");
    // Closing flushes the buffered text, so it is on disk before the store opens the same path.
    foreign.close();

    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.objectForKey("quillmarkdesk.flag").isValid());
    EXPECT_FALSE(defaults.boolForKey("quillmarkdesk.flag"));
}

TEST_F(UserDefaultsTest, StandardDefaultsStayAwayFromTheUserFilesInTests)
{
    // The test runner sets this for every test; set it here as well so the check also
    // holds when the executable is run by hand. standard() is first used below.
    qputenv("QMD_TEST_SETTINGS", "1");
    const QString userConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Kept to check at the end that the shared instance is back on the same file.
    const QString own = UserDefaults::standard().storageFileName();
    EXPECT_FALSE(own.startsWith(userConfig));

    UserDefaults::standard().registerDefaults({{"quillmarkdesk.t", 5}});
    UserDefaults::useStorageForTesting(path("standard.bin"));
    EXPECT_EQ(UserDefaults::standard().integerForKey("quillmarkdesk.t"), 0) << "registrations are forgotten";
    UserDefaults::standard().setString("quillmarkdesk.t", "x");
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_TRUE(QFile::exists(path("standard.bin")));
    // The key was stored in standard.bin, so finding nothing after the switch shows that values do
    // not follow the instance to another file.
    UserDefaults::useStorageForTesting(path("other.bin"));
    EXPECT_EQ(UserDefaults::standard().stringForKey("quillmarkdesk.t"), std::nullopt);

    // Back to their own file before this test's folder goes: nothing written later lands
    // in (and recreates) a folder that is gone.
    UserDefaults::standard().setString("quillmarkdesk.t", "y");
    // The empty name returns the instance to its own file. "y" was not synchronized by the test,
    // so other.bin can exist afterwards only if pending values are written out on the way.
    UserDefaults::useStorageForTesting({});
    EXPECT_EQ(UserDefaults::standard().storageFileName(), own);
    EXPECT_EQ(UserDefaults::standard().stringForKey("quillmarkdesk.t"), std::nullopt);
    EXPECT_TRUE(QFile::exists(path("other.bin"))) << "what the test's file still owed was written there";
}
