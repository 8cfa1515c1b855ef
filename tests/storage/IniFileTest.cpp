#include "storage/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected; // default is "DEF"
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FollowsProfileRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    writeBytes(path, GetParam().file);
    EXPECT_EQ(IniGet(path, QString::fromUtf8(GetParam().section), QString::fromUtf8(GetParam().key), QStringLiteral("DEF")),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"plain", "[General]\nA=1\n", "General", "A", "1"},
        ReadCase{"section_case", "[general]\nA=1\n", "GENERAL", "A", "1"},
        ReadCase{"key_case", "[General]\nlastFile=x\n", "General", "LASTFILE", "x"},
        ReadCase{"missing_key", "[General]\nA=1\n", "General", "B", "DEF"},
        ReadCase{"missing_section", "[General]\nA=1\n", "Format", "A", "DEF"},
        ReadCase{"empty_file", "", "General", "A", "DEF"},
        ReadCase{"key_in_other_section", "[Format]\nA=1\n[General]\nB=2\n", "General", "A", "DEF"},
        ReadCase{"first_key_wins", "[S]\nA=1\nA=2\n", "S", "A", "1"},
        ReadCase{"first_section_wins", "[S]\nB=1\n[T]\n[S]\nA=2\n", "S", "A", "DEF"},
        ReadCase{"crlf", "[S]\r\nA=crlf value\r\n", "S", "A", "crlf value"},
        ReadCase{"blanks_trimmed", "[ S ]\n  A  =   v w   \n", "S", "A", "v w"},
        ReadCase{"equals_in_value", "[S]\nA=x=y=z\n", "S", "A", "x=y=z"},
        ReadCase{"quotes_removed", "[S]\nA=\"quoted  value\"\n", "S", "A", "quoted  value"},
        ReadCase{"single_quotes_removed", "[S]\nA='v'\n", "S", "A", "v"},
        ReadCase{"unmatched_quote_kept", "[S]\nA=\"v\n", "S", "A", "\"v"},
        ReadCase{"empty_value", "[S]\nA=\n", "S", "A", ""},
        ReadCase{"comment_not_a_key", "[S]\n;A=1\nA=2\n", "S", "A", "2"},
        ReadCase{"foreign_line_skipped", "[S]\nno equals sign here\nA=3\n", "S", "A", "3"},
        ReadCase{"key_with_blank", "[Path]\nLast Wave Dir=/home/u/a b\n", "Path", "last wave dir", "/home/u/a b"},
        ReadCase{"long_value_whole",
                 "[S]\nA=0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789\n",
                 "S", "A",
                 "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
                 "0123456789012345678901234567890123456789"},
        ReadCase{"utf8", "[S]\nA=/home/ü/Töne.wav\n", "S", "A", "/home/ü/Töne.wav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, MissingFileReadsDefault)
{
    QTemporaryDir dir;
    EXPECT_EQ(IniGet(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("d")),
              QStringLiteral("d"));
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, KeepsOtherLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    if (GetParam().before)
        writeBytes(path, GetParam().before);
    ASSERT_TRUE(IniSet(path, QString::fromUtf8(GetParam().section), QString::fromUtf8(GetParam().key),
                       QString::fromUtf8(GetParam().value)));
    EXPECT_EQ(readBytes(path).toStdString(), std::string(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"new_file", nullptr, "General", "K", "1", "[General]\nK=1\n"},
        WriteCase{"replace_in_place", "; mine\n[S]\nA=1\nB=2\n", "S", "a", "9", "; mine\n[S]\na=9\nB=2\n"},
        WriteCase{"append_to_section", "[S]\nA=1\n\n[T]\nX=1\n", "s", "B", "2", "[S]\nA=1\nB=2\n\n[T]\nX=1\n"},
        WriteCase{"new_section_at_end", "[S]\nA=1\n", "T", "B", "2", "[S]\nA=1\n[T]\nB=2\n"},
        WriteCase{"keeps_crlf", "[S]\r\nA=1\r\n", "S", "B", "2", "[S]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"keeps_comments_and_foreign", "[S]\n# note\nweird line\nA=1\n", "S", "A", "x y",
                  "[S]\n# note\nweird line\nA=x y\n"},
        WriteCase{"first_section_only", "[S]\nA=1\n[S]\nA=2\n", "S", "A", "3", "[S]\nA=3\n[S]\nA=2\n"},
        WriteCase{"value_with_equals", "", "S", "A", "p=q", "[S]\nA=p=q\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, RefusesLineBreaksAndNul)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    ASSERT_TRUE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
    const QByteArray before = readBytes(path);
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("x\n[General]\nTmpDir0=/")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("x\ry")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A\nB"), QStringLiteral("1")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S]\n[T"), QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QString(QChar(0))));
    EXPECT_EQ(readBytes(path), before);
}

TEST(IniFile, UnwritableFolderReportsFailure)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QString path = dir.filePath(QStringLiteral("ro/t.ini"));
    QFile::setPermissions(dir.filePath(QStringLiteral("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(IniSet(path, QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1")));
}

TEST(IniFile, RandomWritesMatchMapModel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.ini"));
    std::mt19937 rng(12345);
    const QStringList sections = {QStringLiteral("General"), QStringLiteral("Format"), QStringLiteral("Path"),
                                  QStringLiteral("Mp3")};
    const QStringList keys = {QStringLiteral("A"), QStringLiteral("Bits"), QStringLiteral("Last Wave Dir"),
                              QStringLiteral("x1"), QStringLiteral("K=")};
    std::map<std::pair<QString, QString>, QString> model; // lower-cased names
    for (int step = 0; step < 600; ++step) {
        const QString s = sections[int(rng() % sections.size())];
        const QString k = keys[int(rng() % keys.size())];
        // Spell the names in a random letter case: the file must not care.
        auto randomCase = [&](QString t) {
            for (QChar& c : t)
                c = (rng() & 1) ? c.toUpper() : c.toLower();
            return t;
        };
        const auto modelKey = std::make_pair(s.toLower(), k.toLower());
        if (rng() % 3 == 0) {
            const auto it = model.find(modelKey);
            const QString want = it == model.end() ? QStringLiteral("<none>") : it->second;
            ASSERT_EQ(IniGet(path, randomCase(s), randomCase(k), QStringLiteral("<none>")), want) << "step " << step;
        } else {
            QString v = QStringLiteral("v%1 =\"%2").arg(rng() % 1000).arg(rng() % 7);
            if (rng() % 5 == 0)
                v.clear();
            if (k.contains(QLatin1Char('=')))
                continue; // a key containing "=" cannot be read back by any INI reader
            ASSERT_TRUE(IniSet(path, randomCase(s), randomCase(k), v));
            model[modelKey] = v.trimmed();
        }
    }
    for (const auto& [name, value] : model)
        EXPECT_EQ(IniGet(path, name.first, name.second, QStringLiteral("<none>")), value);
}

TEST(IniFile, TwoWritersInterleavedLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    constexpr int perWriter = 60;
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        kids[w] = fork();
        ASSERT_GE(kids[w], 0);
        if (kids[w] == 0) {
            for (int i = 0; i < perWriter; ++i)
                if (!IniSet(path, QStringLiteral("W%1").arg(w), QStringLiteral("K%1").arg(i), QString::number(i * 10 + w)))
                    _exit(1);
            _exit(0);
        }
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < perWriter; ++i)
            EXPECT_EQ(IniGet(path, QStringLiteral("W%1").arg(w), QStringLiteral("K%1").arg(i), QString()),
                      QString::number(i * 10 + w));
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
