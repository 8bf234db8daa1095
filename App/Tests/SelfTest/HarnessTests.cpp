// The self-test's result lines, requested link, polling wait (in virtual
// time), fixture table and throwaway data root.
#include "Platform/Async/Clock.h"
#include "QStringPrinter.h"
#include "SelfTest/CheckReporter.h"
#include "SelfTest/EnvironmentNumber.h"
#include "SelfTest/SelfTestFixtures.h"
#include "SelfTest/SelfTestRoot.h"
#include "SelfTest/SelfTestRun.h"
#include "SelfTest/SelfTestWait.h"
#include "TaskOutcome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// What a reporter printed, read back from a memory stream.
class CapturedOutput {
public:
    // Hands out the addresses of buffer_ and size_, which is why both are declared before stream_:
    // initialised after it, they would wipe what the call had stored.
    CapturedOutput() : stream_(open_memstream(&buffer_, &size_)) {}
    // Closing still flushes into the buffer and may move it, so the free comes second. The buffer
    // belongs to the caller of open_memstream.
    ~CapturedOutput() {
        std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* stream() const { return stream_; }
    QString text() const {
        // The buffer pointer and size are brought up to date on a flush or close; without this
        // flush they could be old or short.
        std::fflush(stream_);
        return QString::fromUtf8(buffer_, static_cast<qsizetype>(size_));
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

TEST(SelfTestLines, ResultLineForms) {
    struct Case {
        QString name;
        bool pass;
        QString detail;
        QString line;
    };
    // The dash appears for a non-empty detail, even a lone space: the third row ends in the dash's
    // own space plus that one.
    const std::vector<Case> cases = {
        {"rule: collection", true, "because it's in Self-test rules",
         "SELFTEST PASS rule: collection \u2014 because it's in Self-test rules"},
        {"rule off: dequeued", false, "", "SELFTEST FAIL rule off: dequeued"},
        {"x", true, " ", "SELFTEST PASS x \u2014  "},
        {"caf\u00e9", false, "\u201cT\u201d", "SELFTEST FAIL caf\u00e9 \u2014 \u201cT\u201d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckReporter::resultLine(c.name, c.pass, c.detail), c.line)
            << c.name.toStdString();
}

TEST(SelfTestLines, PrintsEachLineInUtf8AndCountsFailures) {
    CapturedOutput output;
    CheckReporter reporter(output.stream());
    const SelfTest::Check check = reporter.callback();
    // i % 7 is 3 for i = 3, 10 and 17, giving three failures. c10 is also the one with a detail,
    // so it shows a failure with a dash and c3 one without.
    for (int i = 0; i < 20; ++i)
        check(QStringLiteral("c%1").arg(i), i % 7 != 3, i == 10 ? QStringLiteral("d") : QString());
    EXPECT_EQ(reporter.failures(), 3);
    const QStringList lines = output.text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 21); // the last line feed ends the text
    EXPECT_EQ(lines[3], "SELFTEST FAIL c3");
    EXPECT_EQ(lines[10], "SELFTEST FAIL c10 \u2014 d");
    EXPECT_EQ(lines[20], "");
    reporter.summary();
    EXPECT_TRUE(output.text().endsWith("SELFTEST 3 FAILED\n"));
    EXPECT_EQ(CheckReporter::summaryLine(0), "SELFTEST ALL PASS");
}

TEST(SelfTestRequest, LinkAfterTheFirstSelfTestOption) {
    struct Case {
        QStringList arguments;
        std::optional<QString> link;
    };
    // The link is the argument after the first "--selftest", even one that looks like an option.
    // In the third row "a" is taken and the second "--selftest" is not looked at. Case matters,
    // and nothing after the option means no link.
    const std::vector<Case> cases = {
        {{"/bin/orvane", "--selftest"}, std::nullopt},
        {{"/bin/orvane", "--selftest", "--uitest", "x"}, QString("--uitest")},
        {{"/bin/orvane", "x", "--selftest", "a", "--selftest", "b"}, QString("a")},
        {{"/bin/orvane", "https://example.com"}, std::nullopt},
        {{"/bin/orvane", "--SELFTEST", "a"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelfTest::requestedURL(c.arguments), c.link)
            << c.arguments.join(' ').toStdString();
}

class SelfTestWaitTest : public ::testing::Test {
protected:
    // Runs the wait while moving the clock on in 50 ms steps; gives its
    // result and how many times the condition was tested.
    std::pair<bool, int> waitFor(double seconds, std::function<bool(double elapsed)> condition) {
        const Date start = clock.now();
        int tests = 0;
        std::optional<bool> result;
        // A named local, because the body reaches its captures through the lambda object after
        // each suspension; a temporary would be gone by the first resume.
        auto run = [&]() -> QCoro::Task<> {
            result = co_await SelfTest::wait(clock, seconds, [&] {
                ++tests;
                return condition(clock.now().secondsSince(start));
            });
        };
        run();
        // 400 steps of 50 ms limit the wait to 20 s of virtual time, so one that never finishes
        // fails the expectation below and does not hang. Events run on both sides of the clock's
        // move, so work queued by one step is handled before the next.
        for (int step = 0; step < 400 && !result; ++step) {
            QCoreApplication::processEvents();
            clock.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(result.has_value());
        return {result.value_or(false), tests};
    }

    // QCoreApplication keeps a reference to argc, so argc has to be a member that is declared
    // before app and lives as long as it.
    int argc = 0;
    QCoreApplication app{argc, nullptr};
    VirtualClock clock;
};

// With zero or negative time the condition is still tested once, and that single answer is the
// result.
TEST_F(SelfTestWaitTest, ZeroSecondsTestsOnce) {
    EXPECT_EQ(waitFor(0, [](double) { return false; }), std::make_pair(false, 1));
    EXPECT_EQ(waitFor(-1, [](double) { return true; }), std::make_pair(true, 1));
}

TEST_F(SelfTestWaitTest, SeesAConditionAtTheNextTest) {
    double seenAt = -1;
    const Date start = clock.now();
    const auto [held, tests] = waitFor(2, [&](double elapsed) {
        // -1 marks "not seen yet", so seenAt keeps the time of the first test that held. Tests
        // fall 0.1 s apart, so a condition that turns true at 0.35 is seen at 0.4, within the
        // bound below.
        if (elapsed >= 0.35 && seenAt < 0)
            seenAt = clock.now().secondsSince(start);
        return elapsed >= 0.35;
    });
    EXPECT_TRUE(held);
    EXPECT_GE(seenAt, 0.35);
    EXPECT_LT(seenAt, 0.35 + 0.11);
    EXPECT_EQ(tests, 5); // 0, 0.1, 0.2, 0.3, 0.4
}

TEST_F(SelfTestWaitTest, TestsOnceMoreAfterTheDeadline) {
    // False at every test before the deadline, true at the last one.
    const auto [held, tests] = waitFor(1, [](double elapsed) { return elapsed >= 1; });
    EXPECT_TRUE(held);
    // Ten intervals of 0.1 s give tests at 0, 0.1 and so on to 1.0, eleven with the first. The
    // half-second wait below gives six in the same way.
    EXPECT_EQ(tests, 11);
    const auto [never, count] = waitFor(0.5, [](double) { return false; });
    EXPECT_FALSE(never);
    EXPECT_EQ(count, 6);
}

// The root is made under a folder of the test's own, on a copy of the
// environment; the process's own environment is not touched.
class SelfTestRootTest : public ::testing::Test {
protected:
    // The lookup reads environment when it is called, not when it is made, so a test can change
    // the map between runs. The function holds this and must not outlive the fixture.
    EnvironmentLookup lookup() const {
        return [this](const QString& name) -> std::optional<QString> {
            const auto it = environment.find(name);
            if (it == environment.end())
                return std::nullopt;
            return it->second;
        };
    }
    // Values go into set and not back into environment, so a second prepare in the same test
    // starts from the same input as the first and does not nest its root in the earlier one.
    SelfTestRoot::SetEnvironment setter() {
        return [this](const QString& name, const QString& value) {
            set[name] = value;
        };
    }

    QTemporaryDir home;
    // home is declared first because this initialiser uses its path.
    std::map<QString, QString> environment{{"HOME", home.path()}};
    std::map<QString, QString> set;
};

TEST_F(SelfTestRootTest, PointsEveryPlaceIntoAFreshPrivateFolder) {
    environment["XDG_CACHE_HOME"] = home.filePath("cache");
    environment["XDG_RUNTIME_DIR"] = "/run/user/1";
    QString error;
    const std::optional<QString> root = SelfTestRoot::prepare(lookup(), setter(), &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_TRUE(root->startsWith(home.filePath("cache/Orvane/tmp/selftest-")));
    struct stat info {};
    // lstat looks at the entry itself, so a link would not pass for the folder it points to. The
    // mask 0777 drops the file type bits; 0700 is access for the owner alone.
    ASSERT_EQ(::lstat(QFile::encodeName(*root).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(home.filePath("cache/Orvane/tmp")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(set["XDG_DATA_HOME"], *root + "/data");
    EXPECT_EQ(set["XDG_CONFIG_HOME"], *root + "/config");
    EXPECT_EQ(set["XDG_CACHE_HOME"], *root + "/cache");
    EXPECT_EQ(set["XDG_STATE_HOME"], *root + "/state");
    EXPECT_EQ(set["TMPDIR"], *root + "/tmp");
    EXPECT_EQ(set["ORVANE_SYNC_DIR"], *root + "/no-sync-folder");
    EXPECT_FALSE(set.contains("XDG_RUNTIME_DIR"));
    for (const char* folder : {"data", "config", "cache", "state", "tmp", "Videos"})
        EXPECT_TRUE(QFileInfo(*root + "/" + folder).isDir()) << folder;
    // Qt looks up the Videos folder in this file of the config folder. The absolute path in it
    // keeps that place inside the root as well.
    QFile dirs(*root + "/config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(dirs.readAll(), QStringLiteral("XDG_VIDEOS_DIR=\"%1/Videos\"\n").arg(*root).toUtf8());
    EXPECT_EQ(SelfTestRoot::logLine(*root), "self-test data: " + *root);

    // Every run gets a folder of its own.
    const std::optional<QString> second = SelfTestRoot::prepare(lookup(), setter());
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *root);
}

// Roots no longer pile up: a run removes the roots of finished runs, and
// leaves alone one that a run still going holds.
TEST_F(SelfTestRootTest, ARunRemovesTheRootsOfFinishedRunsOnly) {
    const std::optional<QString> first = SelfTestRoot::prepare(lookup(), setter());
    ASSERT_TRUE(first);
    const QString base = QFileInfo(*first).absolutePath();
    ASSERT_TRUE(QDir().mkpath(base + "/selftest-finished/data/Orvane"));
    ASSERT_TRUE(QDir().mkpath(base + "/selftest-running/data"));
    ASSERT_TRUE(QDir().mkpath(base + "/unrelated"));
    // The test plays the running process itself. An flock lock belongs to the open file
    // description, so it conflicts with a lock taken through another descriptor even within one
    // process.
    const int held = ::open(QFile::encodeName(base + "/selftest-running").constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const std::optional<QString> next = SelfTestRoot::prepare(lookup(), setter());
    ASSERT_TRUE(next);
    EXPECT_FALSE(QFileInfo::exists(base + "/selftest-finished"));
    EXPECT_TRUE(QFileInfo::exists(base + "/selftest-running/data"));
    EXPECT_TRUE(QFileInfo::exists(base + "/unrelated"));
    EXPECT_TRUE(QFileInfo(*first).isDir()) << "this process's own root stays held for its run";

    ::close(held);
    // Closing the descriptor gave up the lock, so the folder now counts as a finished run's.
    ASSERT_TRUE(SelfTestRoot::prepare(lookup(), setter()));
    EXPECT_FALSE(QFileInfo::exists(base + "/selftest-running"));
}

TEST_F(SelfTestRootTest, KeepsTheSyncFolderOnlyForTheSyncTests) {
    struct Case {
        std::optional<QString> testSync;
        std::optional<QString> syncDir;
        bool kept;
    };
    // The folder is kept when ORVANE_TEST_SYNC is exactly "1" and ORVANE_SYNC_DIR is not empty.
    // Kept means the setter is not called for it, so the inherited value stands.
    const std::vector<Case> cases = {
        {QString("1"), QString("/srv/sync"), true},  {QString("1"), std::nullopt, false},
        {QString("1"), QString(""), false},          {QString("true"), QString("/srv/sync"), false},
        {std::nullopt, QString("/srv/sync"), false},
    };
    for (const Case& c : cases) {
        environment.erase("ORVANE_TEST_SYNC");
        environment.erase("ORVANE_SYNC_DIR");
        set.clear();
        if (c.testSync)
            environment["ORVANE_TEST_SYNC"] = *c.testSync;
        if (c.syncDir)
            environment["ORVANE_SYNC_DIR"] = *c.syncDir;
        const std::optional<QString> root = SelfTestRoot::prepare(lookup(), setter());
        ASSERT_TRUE(root);
        EXPECT_EQ(set.contains("ORVANE_SYNC_DIR"), !c.kept)
            << c.testSync.value_or("-").toStdString();
        if (!c.kept) {
            EXPECT_FALSE(QFileInfo::exists(set["ORVANE_SYNC_DIR"]));
        }
    }
}

TEST_F(SelfTestRootTest, RefusesAPlantedTemporaryFolder) {
    // Without XDG_CACHE_HOME the folder is found under HOME/.cache.
    ASSERT_TRUE(QDir().mkpath(home.filePath(".cache/Orvane")));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.filePath(".cache/Orvane/tmp")));
    QString error;
    // A link in place of the tmp folder is refused before the first variable is set, so the caller
    // is not left with half an environment, and nothing is created in the folder the link points
    // to.
    EXPECT_FALSE(SelfTestRoot::prepare(lookup(), setter(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(SelfTestRootRequest, OnlyARunningSelfTestGetsARoot) {
    const EnvironmentLookup none = [](const QString&) {
        return std::optional<QString>();
    };
    // The lookup knows no variable, so the arguments alone decide. The last row has a link after
    // "--selftest", yet the "--uitest" ahead of it means no root.
    EXPECT_TRUE(SelfTestRoot::requested({"orvane", "--selftest", "x"}, none));
    EXPECT_FALSE(SelfTestRoot::requested({"orvane", "--selftest"}, none));
    EXPECT_FALSE(SelfTestRoot::requested({"orvane", "x"}, none));
    EXPECT_FALSE(SelfTestRoot::requested({"orvane", "--uitest", "a", "--selftest", "x"}, none));
}

TEST(SelfTestFixtureTable, AKitFileReplacesTheLinksItNames) {
    QTemporaryDir folder;
    const QString file = folder.filePath("fixtures.json");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"playlist": "http://127.0.0.1:9/list", "talkNumericID": "7",
                  "archiveFileLength": 12.5})");
    out.close();
    std::map<QString, QString> environment{{"ORVANE_SELFTEST_FIXTURES", file}};
    const EnvironmentLookup lookup = [&](const QString& name) -> std::optional<QString> {
        const auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    QString error;
    const SelfTestFixtures fixtures = SelfTestFixtures::load(lookup, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(fixtures.playlist, "http://127.0.0.1:9/list");
    EXPECT_EQ(fixtures.talkKey(), "tedtalk.7");
    EXPECT_EQ(fixtures.archiveFileLength, 12.5);
    EXPECT_EQ(fixtures.archiveKey, SelfTestFixtures{}.archiveKey);

    // A wrong top-level type, a wrong type for a key and cut-off JSON each give the built-in links
    // and an error. The error is cleared in each round so that the load has to set it anew.
    for (const QByteArray& bad :
         {QByteArray("[1]"), QByteArray("{\"playlist\": 3}"), QByteArray("{")}) {
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bad);
        out.close();
        error.clear();
        const SelfTestFixtures fallback = SelfTestFixtures::load(lookup, &error);
        EXPECT_FALSE(error.isEmpty()) << bad.constData();
        EXPECT_EQ(fallback.playlist, SelfTestFixtures{}.playlist);
    }
    environment["ORVANE_SELFTEST_FIXTURES"] = folder.filePath("missing.json");
    EXPECT_EQ(SelfTestFixtures::load(lookup, &error).playlist, SelfTestFixtures{}.playlist);
    EXPECT_FALSE(error.isEmpty());
}

TEST(SelfTestSwitches, OnlyAWholeFiniteNumberCounts) {
    // The whole text must be the number: a unit, a space on either side or a decimal comma gives
    // none. A value that is not finite, such as 1e999, which overflows a double, counts as none
    // too.
    const std::vector<std::pair<QString, std::optional<double>>> cases = {
        {"30", 30},
        {"27.5", 27.5},
        {"1e2", 100},
        {"-4", -4},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"30s", std::nullopt},
        {" 30", std::nullopt},
        {"30 ", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"3,5", std::nullopt},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(SelfTest::wholeNumber(text), number) << text.toStdString();
    const EnvironmentLookup lookup = [](const QString& name) -> std::optional<QString> {
        return name == "SET" ? std::optional<QString>("12") : std::nullopt;
    };
    EXPECT_EQ(SelfTest::environmentNumber(lookup, "SET"), 12);
    EXPECT_EQ(SelfTest::environmentNumber(lookup, "UNSET"), std::nullopt);
}

} // namespace
} // namespace orvane
