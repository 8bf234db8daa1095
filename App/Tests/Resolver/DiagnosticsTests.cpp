// The diagnostics text: its lines from the log, the engine, the DASH switch,
// the sandbox and the bundle, and the readers of the system's own descriptions.
#include "EngineFixture.h"
#include "Library/Log.h"
#include "Platform/Testing/QtPrinters.h"
#include "Posix/Sandbox.h"
#include "Resolver/Diagnostics.h"
#include "Resolver/ResolverSettings.h"
#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Empty parts are kept, so an index equals the line's place in the text: the blank line before the
// log is index 6 and the heading "Recent log:" is index 7.
QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

using fixtures::ScopedEnvironment;
using DiagnosticsTest = EngineFixture;

} // namespace

// The facts are filled by hand, so this test needs neither an engine, a log nor a particular
// machine.
TEST(DiagnosticsCompose, LinesInTheirOrder) {
    Diagnostics::Facts facts;
    facts.shortVersion = "1.4";
    facts.build = "88";
    facts.system = "Debian GNU/Linux 12 (bookworm) \u00b7 Linux 6.1.0";
    facts.processor = "AMD Ryzen 7 5800X 8-Core Processor";
    facts.memory = "31.3 GB memory";
    facts.engineVersion = QString("2023.03.04");
    facts.forceDASH = true;
    facts.sandboxABI = 4;
    // The last error is a fact of its own: compose prints what it is given here and need not
    // search the tail for it.
    facts.lastError = QString("engine exited (1)");
    facts.tail = {"10:00:00 one", "10:00:01 ERROR engine exited (1)"};
    // The whole text is compared, which fixes the separators too: the system, processor and memory
    // share one line with dots between them, and no line break follows the last log line.
    EXPECT_EQ(Diagnostics::compose(facts), "Orvane 1.4 (88)\n"
                                           "Debian GNU/Linux 12 (bookworm) \u00b7 Linux 6.1.0 "
                                           "\u00b7 AMD Ryzen 7 5800X 8-Core Processor "
                                           "\u00b7 31.3 GB memory\n"
                                           "Engine: yt-dlp 2023.03.04\n"
                                           "DASH fallback forced: true\n"
                                           "sandbox: landlock ABI 4\n"
                                           "Last error: engine exited (1)\n"
                                           "\n"
                                           "Recent log:\n"
                                           "10:00:00 one\n"
                                           "10:00:01 ERROR engine exited (1)");
}

// The version and the missing flag are separate facts. With no version the line says "not
// started", and the flag adds "(missing)" to that.
TEST(DiagnosticsCompose, DefaultsForWhatIsNotKnown) {
    struct Case {
        const char* name;
        std::optional<QString> version;
        bool missing;
        QString engineLine;
    };
    const std::vector<Case> cases = {
        {"not started", std::nullopt, false, "Engine: yt-dlp not started"},
        {"no engine folder", std::nullopt, true, "Engine: yt-dlp not started (missing)"},
        {"version kept", QString("2024.01.01"), false, "Engine: yt-dlp 2024.01.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnostics::Facts facts;
        facts.system = "Linux";
        facts.engineVersion = c.version;
        facts.engineMissing = c.missing;
        const QString text = Diagnostics::compose(facts);
        const QStringList lines = linesOf(text);
        EXPECT_EQ(lines[0], "Orvane ? (?)");
        EXPECT_EQ(lines[1], "Linux") << "nothing appended for unknown parts";
        EXPECT_EQ(lines[2], c.engineLine);
        EXPECT_EQ(lines[3], "DASH fallback forced: false");
        EXPECT_EQ(lines[4], "sandbox: none (kernel without Landlock)");
        EXPECT_EQ(lines[5], "Last error: none");
        // The first line break closes the "Last error" line, the second makes the blank line and
        // the third ends the heading, after which an empty tail adds nothing.
        EXPECT_TRUE(text.endsWith("\n\nRecent log:\n")) << "an empty tail";
    }
}

// The readers take the text of the system's descriptions as an argument, so fixed samples can
// cover forms that the machine running the test does not have.
TEST(DiagnosticsReaders, SystemProcessorAndMemory) {
    // PRETTY_NAME wins although NAME and VERSION come first, and its quotes are removed.
    EXPECT_EQ(
        Diagnostics::systemName("NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                                "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
        "Debian GNU/Linux 12 (bookworm)");
    // Without PRETTY_NAME the name is put together from NAME and VERSION with a space between. The
    // value may be bare, as Fedora is here, or in single quotes.
    EXPECT_EQ(Diagnostics::systemName("NAME=Fedora\nVERSION='40 (Workstation)'\n"),
              "Fedora 40 (Workstation)");
    EXPECT_EQ(Diagnostics::systemName(""), "Linux");

    // Each processor has its own block, and the first model name is taken: the shorter one under
    // processor 1 must not replace it.
    EXPECT_EQ(Diagnostics::processorName("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                         "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz\n"
                                         "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i7\n"),
              "Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz");
    // Without a "model name" line the answer is empty, not a guess from another field.
    EXPECT_EQ(Diagnostics::processorName("processor\t: 0\nBogoMIPS\t: 48.00\n"), "");

    // The size is in binary units with one decimal: 16303412 kB / 1024 / 1024 = 15.548, shown as
    // 15.5.
    EXPECT_EQ(Diagnostics::memoryText("MemTotal:       16303412 kB\nMemFree: 1 kB\n"),
              "15.5 GB memory");
    EXPECT_EQ(Diagnostics::memoryText("MemFree: 1 kB\n"), "");
}

TEST_F(DiagnosticsTest, TheTextShowsTheLogTheEngineAndTheSwitch) {
    Engine& e = makeEngine();
    {
        // makeEngine launches nothing, so there is no version yet. The engine folder exists, so
        // "(missing)" must not appear either.
        const QStringList lines = linesOf(Diagnostics::text(e));
        EXPECT_EQ(lines[2], "Engine: yt-dlp not started");
    }
    e.start();
    // The version is known once the ready line has been read, and waiting for an answered request
    // makes sure of that before the text is built.
    ASSERT_TRUE(sendAndWait({{"op", "version"}}).result);
    // The error is logged before the plain line, so "Last error" has to find it behind a newer
    // entry.
    Log::error("diagnostics probe failure");
    Log::info("diagnostics probe after");
    const QString text = Diagnostics::text(e);
    const QStringList lines = linesOf(text);
    EXPECT_EQ(lines[2], "Engine: yt-dlp 2024.01.01");
    // The kernel's own answer: the sandbox the service and its tasks get.
    const int abi = posix::landlockABI();
    EXPECT_EQ(lines[4], abi > 0 ? "sandbox: landlock ABI " + QString::number(abi)
                                : QString("sandbox: none (kernel without Landlock)"));
    EXPECT_EQ(lines[5], "Last error: diagnostics probe failure");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Recent log:");
    // The tail is read a second time here, so this holds only while nothing is logged between
    // building the text and this line.
    EXPECT_TRUE(text.endsWith("\nRecent log:\n" + Log::tail().join('\n')));
    EXPECT_TRUE(text.endsWith(" diagnostics probe after"));
    // The system line depends on the machine, so the test asks only that there is one.
    EXPECT_FALSE(lines[1].isEmpty());
}

TEST_F(DiagnosticsTest, TheDashSwitchComesFromTheEnvironmentOrTheUserDefaults) {
    Engine& e = makeEngine();
    // This is the shared store, not the fixture's own defaults, so a value left in it would decide
    // the next check. That check also needs ORVANE_FORCE_DASH not to be "1" in the surrounding
    // environment.
    Defaults::standard().remove("forceDASH");
    EXPECT_FALSE(ResolverSettings::forceDASH());
    EXPECT_EQ(linesOf(Diagnostics::text(e))[3], "DASH fallback forced: false");
    Defaults::standard().set("forceDASH", true);
    EXPECT_TRUE(ResolverSettings::forceDASH());
    EXPECT_EQ(linesOf(Diagnostics::text(e))[3], "DASH fallback forced: true");
    // With false stored, a true answer in the next block can come only from the environment.
    Defaults::standard().set("forceDASH", false);
    {
        const ScopedEnvironment forced("ORVANE_FORCE_DASH", "1");
        EXPECT_TRUE(ResolverSettings::forceDASH());
    }
    {
        const ScopedEnvironment other("ORVANE_FORCE_DASH", "true");
        EXPECT_FALSE(ResolverSettings::forceDASH()) << "only \"1\" forces it";
    }
    // The store outlives this test, so the key is taken out again for those that run after it in
    // the same process.
    Defaults::standard().remove("forceDASH");
}

TEST_F(DiagnosticsTest, TheFirstLineNamesTheBundlesVersionAndBuild) {
    Engine& e = makeEngine();
    const QString bundle = root.filePath("bundle");
    ASSERT_TRUE(QDir().mkpath(bundle));
    const ScopedEnvironment bundleDir("ORVANE_BUNDLE_DIR", bundle.toStdString());
    // The folder exists but is still empty, so both the version and the build fall back to a
    // question mark.
    EXPECT_EQ(linesOf(Diagnostics::text(e))[0], "Orvane ? (?)") << "no Info.json";
    QFile info(bundle + "/Info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // The build is a JSON number here, while the text needs it as digits: 412 becomes "(412)".
    info.write(R"({"identifier": "app.orvane.app", "shortVersion": "2.3.1", "build": 412})");
    // Closing writes out the buffered bytes. The next text must then show them, so Info.json
    // cannot have been remembered as absent from the call before.
    info.close();
    EXPECT_EQ(linesOf(Diagnostics::text(e))[0], "Orvane 2.3.1 (412)");
}

TEST(DiagnosticsShared, WithoutAnEngineFolderTheEngineIsMissing) {
    // Tests run outside any bundle, so the application's engine has no folder.
    int argc = 0;
    // This is a plain TEST without the fixture, so it has to make the application object itself.
    QCoreApplication app(argc, nullptr);
    // Cleared before the shared engine is asked for, so that a value inherited from the shell
    // cannot name a bundle.
    qunsetenv("ORVANE_BUNDLE_DIR");
    EXPECT_FALSE(Engine::shared().isAvailable());
    EXPECT_EQ(linesOf(Diagnostics::text())[2], "Engine: yt-dlp not started (missing)");
}
