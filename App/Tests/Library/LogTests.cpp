/*
 * Checks the log from inside the process and from outside it. The first tests write through
 * Log::info and Log::error, then read back with Log::tail and Log::lastErrorLine, using textOf to
 * strip the time stamp. The log is static and shared by the tests here, so each looks only at the
 * newest line or writes enough to push older ones out. The mirror tests start the probe program as
 * a child with one argument or none and inspect its standard error.
 */
#include "Library/Log.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

using orvane::Log;

namespace {

// The dot does not match a line break, so a message that spilled onto a second line would not
// match.
const QRegularExpression stampedLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (.*)$"));

// An unstamped line is reported here and gives an empty text, so the caller carries on and its own
// comparison shows the mismatch too.
QString textOf(const QString& line) {
    const auto match = stampedLine.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return match.captured(1);
}

} // namespace

TEST(Log, KeepsTheNewest200StampedLines) {
    for (int i = 1; i <= 201; ++i)
        Log::info(QStringLiteral("line %1").arg(i));
    const QStringList tail = Log::tail();
    ASSERT_EQ(tail.size(), 200);
    EXPECT_EQ(textOf(tail.front()), "line 2");
    EXPECT_EQ(textOf(tail.back()), "line 201");
}

TEST(Log, ErrorsArePrefixedAndRemembered) {
    Log::info(QStringLiteral("before"));
    Log::error(QStringLiteral("engine stopped"));
    EXPECT_EQ(textOf(Log::tail().back()), "ERROR engine stopped");
    // The remembered error has neither stamp nor "ERROR " prefix, unlike its line in the tail.
    EXPECT_EQ(Log::lastErrorLine(), QString("engine stopped"));
    Log::info(QStringLiteral("after"));
    EXPECT_EQ(Log::lastErrorLine(), QString("engine stopped"));
}

TEST(Log, ControlCharactersAreEscapedSoEveryMessageStaysOneLine) {
    const struct {
        const char* message;
        const char* logged;
    } cases[] = {
        {"plain text, 100% as is", "plain text, 100% as is"},
        {"Gr\u00FC\u00DFe \u65E5\u672C \U0001F3AC", "Gr\u00FC\u00DFe \u65E5\u672C \U0001F3AC"},
        {"done\nLOG 12:00:00 ERROR forged", "done\\nLOG 12:00:00 ERROR forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"C:\\n is a path", "C:\\\\n is a path"}, // a real backslash stays apart from \n
        {"\x1B[2J\x07\x7F", "\\x1B[2J\\x07\\x7F"},
        {"next\u0085line\u2028sep\u2029para", "next\\x85line\\u2028sep\\u2029para"},
        {"abc\u202Efed", "abc\\u202Efed"},
        {"\x01\x1F", "\\x01\\x1F"},
    };
    // Each message takes both routes, since the remembered error must be escaped just like the
    // line in the tail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const QString logged = QString::fromUtf8(c.logged);
        Log::info(QString::fromUtf8(c.message));
        EXPECT_EQ(textOf(Log::tail().back()), logged);
        Log::error(QString::fromUtf8(c.message));
        EXPECT_EQ(textOf(Log::tail().back()), "ERROR " + logged);
        EXPECT_EQ(Log::lastErrorLine(), logged);
    }
    // A NUL does not cut the line short.
    Log::info(QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after"));
    // The table cannot hold this case, because a C string ends at its first NUL.
    EXPECT_EQ(textOf(Log::tail().back()), "before\\x00after");
}

TEST(Log, StampIsUtcTimeOfDay) {
    const QString stamp = Log::stamp();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    const QTime stamped = QTime::fromString(stamp, QStringLiteral("HH:mm:ss"));
    const int apart = std::abs(stamped.secsTo(QDateTime::currentDateTimeUtc().time()));
    // The clock may pass midnight between the two readings: a stamp of 23:59:58 read at 00:00:01
    // is 86397 seconds apart, which the second bound accepts.
    EXPECT_TRUE(apart <= 5 || apart >= 86400 - 5) << stamp.toStdString();
}

TEST(Log, ConcurrentCallersKeepTheTailBounded) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Odd numbers log errors and even ones plain lines, so both routes compete for the
            // shared state.
            for (int i = 0; i < 500; ++i)
                (i % 2 ? Log::error : Log::info)(QStringLiteral("t%1 %2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    // The 2000 calls interleave in no fixed order, so only the size can be checked.
    EXPECT_EQ(Log::tail().size(), 200);
}

struct MirrorCase {
    const char* argument;
    bool mirrored;
};

class LogMirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(LogMirror, WritesToStandardErrorOnlyInTheTestModes) {
    QProcess probe;
    QStringList arguments;
    // An empty argument stands for starting the probe with none at all.
    if (*GetParam().argument)
        arguments << QString::fromUtf8(GetParam().argument);
    probe.start(QStringLiteral(LOG_PROBE_PATH), arguments);
    ASSERT_TRUE(probe.waitForFinished(10000));
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    if (!GetParam().mirrored) {
        EXPECT_EQ(err, "");
        return;
    }
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly three lines also shows that the breaks inside the third message started no new ones;
    // the lookups below rely on this count.
    ASSERT_EQ(lines.size(), 3) << err.toStdString();
    const QRegularExpression mirrored(QStringLiteral("^LOG \\d\\d:\\d\\d:\\d\\d (.*)$"));
    EXPECT_EQ(mirrored.match(lines[0]).captured(1), "probe info");
    EXPECT_EQ(mirrored.match(lines[1]).captured(1), "ERROR probe failure");
    EXPECT_EQ(mirrored.match(lines[2]).captured(1),
              "engine stderr: done\\nLOG 00:00:00 ERROR forged\\r\\n");
}

// The switch must match as a whole: "--selftest=1" does not turn mirroring on.
INSTANTIATE_TEST_SUITE_P(Modes, LogMirror,
                         ::testing::Values(MirrorCase{"--selftest", true},
                                           MirrorCase{"--uitour", true}, MirrorCase{"", false},
                                           MirrorCase{"--uitest", false},
                                           MirrorCase{"--selftest=1", false}));
