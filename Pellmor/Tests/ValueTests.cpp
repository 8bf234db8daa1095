/*
 * Holds the updater's small value types to exact results, mainly through tables of inputs:
 * versions, the update manifest, size and progress texts, failure messages and configuration
 * names. Text that can't be read as a version gives an empty optional, while a malformed manifest
 * throws. Several expectations are user-visible strings compared in full, so a change of wording
 * in the library has to be made here too. Two tests set environment variables, which the whole
 * process shares, so the order of setting, checking and resetting matters inside them.
 */
#include "Pellmor/AppVersion.h"
#include "Pellmor/ByteCountFormat.h"
#include "Pellmor/InstallFailure.h"
#include "Pellmor/InstallStage.h"
#include "Pellmor/PellmorStrings.h"
#include "Pellmor/SystemVersion.h"
#include "Pellmor/UpdateManifest.h"
#include "Pellmor/UpdaterConfiguration.h"
#include "Platform/Testing/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::pellmor;

namespace {

// Turns a refused text into an empty optional, so one table can hold both accepted and refused
// inputs and compare them the same way.
std::optional<std::vector<std::int64_t>> componentsOf(const char* text) {
    const auto version = AppVersion::parse(QString::fromUtf8(text));
    if (!version)
        return std::nullopt;
    return version->components();
}

} // namespace

// Surrounding white space, leading zeros and a plus sign are accepted, but each dot needs digits
// on both sides. The largest signed 64-bit number still fits; a longer one is refused rather than
// wrapped or cut, since a wrapped value could make an old version look new.
TEST(AppVersion, ReadsOnlyWholeDottedNumbers) {
    using V = std::vector<std::int64_t>;
    const struct {
        const char* text;
        std::optional<V> components;
    } cases[] = {
        {"1.4.2", V{1, 4, 2}},
        {" 2.0\n", V{2, 0}},
        {"01.002", V{1, 2}},
        {"+3", V{3}},
        {"9223372036854775807", V{9223372036854775807LL}},
        {"99999999999999999999", std::nullopt},
        {"1.2b", std::nullopt},
        {"1.2 beta", std::nullopt},
        {"v1.2", std::nullopt},
        {"1,2", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1..2", std::nullopt},
        {".1", std::nullopt},
        {"1.", std::nullopt},
        {"1.2-beta", std::nullopt},
        {"1.2 (45)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(componentsOf(c.text), c.components) << c.text;
    // The description is rebuilt from the numbers, not kept from the input, so the leading zero is
    // gone.
    EXPECT_EQ(AppVersion::parse("01.2")->description(), "1.2");
}

// Components are compared as numbers, not text: 1.2.10 beats 1.2.9 because 10 is greater than 9,
// though as text it would sort lower.
TEST(AppVersion, ComparesComponentByComponentWithMissingAsZero) {
    const auto v = [](const char* text) {
        return *AppVersion::parse(text);
    };
    EXPECT_GT(v("1.2.10"), v("1.2.9"));
    EXPECT_GT(v("1.10"), v("1.9"));
    EXPECT_GT(v("2"), v("1.99.99"));
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_EQ(v("1.2"), v("1.2.0.0"));
    // Ordering has to agree with equality. With the missing third component read as zero, neither
    // version may be less than the other, or code that asks only for less-than would see an update
    // where there is none.
    EXPECT_FALSE(v("1.2") < v("1.2.0"));
    EXPECT_FALSE(v("1.2.0") < v("1.2"));
    EXPECT_LE(v("1.2"), v("1.2.0"));
    EXPECT_GE(v("1.2"), v("1.2.0"));
    EXPECT_LT(v("1.2"), v("1.2.0.1"));
}

TEST(UpdateManifest, DecodesRequiredAndOptionalKeys) {
    // The unknown key is ignored, so a feed can gain keys without breaking apps that are already
    // installed.
    const auto minimal = json::decode<UpdateManifest>(
        QByteArray(R"({"version": "2.0", "url": "https://example.org/Orvane.dmg", "extra": 1})"));
    EXPECT_EQ(minimal.version, "2.0");
    EXPECT_EQ(minimal.url, QUrl("https://example.org/Orvane.dmg"));
    EXPECT_FALSE(minimal.archive || minimal.sha256 || minimal.archiveSize || minimal.notes ||
                 minimal.minimumSystemVersion);
    // A manifest with no archive and digest is still valid; it can announce a version but has
    // nothing to install.
    EXPECT_FALSE(minimal.installableArchive());

    // A null optional key counts as absent, not as a value of the wrong type.
    const auto nulls = json::decode<UpdateManifest>(QByteArray(
        R"({"version": "2.0", "url": "https://e.org/", "archiveSize": null, "notes": null})"));
    EXPECT_FALSE(nulls.archiveSize);

    // A missing required key, a value of the wrong type, even in an optional key, and text that
    // isn't a JSON object all throw the same error type. Numbers aren't converted to strings or
    // strings to numbers.
    for (const char* bad :
         {R"({"url": "https://e.org/"})", R"({"version": "2.0"})",
          R"({"version": 2, "url": "https://e.org/"})",
          R"({"version": "2", "url": "https://e.org/", "archiveSize": "12"})",
          R"({"version": "2", "url": "https://e.org/", "sha256": 5})", "not json", "[]"})
        EXPECT_THROW(json::decode<UpdateManifest>(QByteArray(bad)), json::DecodeError) << bad;
}

TEST(UpdateManifest, EncodesPresentFieldsInOrderAndRoundTrips) {
    UpdateManifest manifest{"2.1", QUrl("https://e.org/d")};
    manifest.archive = QUrl("https://e.org/a.zip");
    manifest.archiveSize = 42;
    const std::string text = json::serialize(json::encode(manifest));
    // Absent fields are left out rather than written as null, and the text is compared whole, so
    // key order and spacing are part of the expectation.
    EXPECT_EQ(
        text,
        R"({"version":"2.1","url":"https://e.org/d","archive":"https://e.org/a.zip","archiveSize":42})");
    EXPECT_EQ(json::decode<UpdateManifest>(json::parse(text)), manifest);
}

// The feed variable relaxes the address rule, so it is cleared first; a value inherited from the
// shell would otherwise let the loopback case through and fail the table.
TEST(UpdateManifest, InstallableOnlyWithA64CharacterDigestAndAnHttpsArchive) {
    ::unsetenv("ORVANE_UPDATE_FEED");
    const QString digest64(64, QLatin1Char('a'));
    const struct {
        const char* archive;
        QString sha256;
        bool installable;
    } cases[] = {
        {"https://e.org/a.zip", digest64, true},
        {"https://e.org/a.zip", QString(64, QLatin1Char('z')), true}, // judged later
        {"https://e.org/a.zip", QString(63, QLatin1Char('a')), false},
        {"https://e.org/a.zip", QString(65, QLatin1Char('a')), false},
        {"https://e.org/a.zip", QString(63, QLatin1Char('a')) + QLatin1Char('\n'), true},
        {"http://e.org/a.zip", digest64, false},
        {"http://127.0.0.1:8000/a.zip", digest64, false},
        {"file:///tmp/a.zip", digest64, false},
    };
    for (const auto& c : cases) {
        UpdateManifest manifest{"2", QUrl("https://e.org/")};
        manifest.archive = QUrl(c.archive);
        manifest.sha256 = c.sha256;
        EXPECT_EQ(manifest.installableArchive().has_value(), c.installable)
            << c.archive << " " << c.sha256.size();
    }
    // The test feed override lets loopback http through, and nothing else.
    ::setenv("ORVANE_UPDATE_FEED", "http://127.0.0.1:1/feed.json", 1);
    // Only literal loopback addresses count: the whole IPv4 loopback block, the IPv6 one, and an
    // IPv4 loopback address mapped into IPv6. The name localhost is refused, as are the nearest
    // addresses outside those ranges.
    const struct {
        const char* archive;
        bool allowed;
    } loopback[] = {
        {"http://127.0.0.1:8000/a.zip", true},
        {"http://127.8.9.10/a.zip", true},
        {"http://[::1]:8000/a.zip", true},
        {"http://[::ffff:127.0.0.1]/a.zip", true},
        {"http://e.org/a.zip", false},
        {"http://localhost/a.zip", false},
        {"http://128.0.0.1/a.zip", false},
        {"http://[::2]/a.zip", false},
        {"http://[::ffff:10.0.0.1]/a.zip", false},
    };
    for (const auto& c : loopback)
        EXPECT_EQ(isArchiveAddressAllowed(QUrl(c.archive)), c.allowed) << c.archive;
    ::unsetenv("ORVANE_UPDATE_FEED");

    // The page address follows its own rule: plain http can't be opened, https can.
    UpdateManifest page{"2", QUrl("http://e.org/")};
    EXPECT_FALSE(page.openableURL());
    page.url = QUrl("https://e.org/");
    EXPECT_TRUE(page.openableURL());
}

// Units are decimal, so 5,242,880 bytes, which is 5 times 1024 squared, reads 5.2 MB and not 5 MB.
// KB values have no decimals, MB up to one and GB up to two, with trailing zeros dropped. Rounding
// can move up a unit: 999,999 bytes would be 1000 KB and is shown as 1 MB.
TEST(ByteCountFormat, FileStyleAndExactBytes) {
    const struct {
        std::int64_t bytes;
        const char* file;
        const char* exact;
    } cases[] = {
        {0, "Zero KB", "0 bytes"},
        {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1,000 bytes"},
        {12'345, "12 KB", "12,345 bytes"},
        {999'999, "1 MB", "999,999 bytes"},
        {1'200'000, "1.2 MB", "1,200,000 bytes"},
        {5'000'000, "5 MB", "5,000,000 bytes"},
        {5'242'880, "5.2 MB", "5,242,880 bytes"},
        {1'234'567'890, "1.23 GB", "1,234,567,890 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCountFormat::file(c.bytes), c.file) << c.bytes;
        EXPECT_EQ(ByteCountFormat::exactBytes(c.bytes), c.exact) << c.bytes;
    }
}

// The fraction is received over total: 1,200,000 of 5,000,000 is 0.24. A total of zero is treated
// as unknown, which avoids dividing by it, and a download larger than announced is capped at 1.0,
// though the text still shows 6 MB of 5 MB.
TEST(InstallStage, TextsAndFractions) {
    const struct {
        InstallStage stage;
        const char* text;
        std::optional<double> fraction;
    } cases[] = {
        {InstallStage::downloading(1'200'000, std::nullopt), "Downloading — 1.2 MB", std::nullopt},
        {InstallStage::downloading(1'200'000, 0), "Downloading — 1.2 MB", std::nullopt},
        {InstallStage::downloading(1'200'000, 5'000'000), "Downloading — 1.2 MB of 5 MB", 0.24},
        {InstallStage::downloading(0, 5'000'000), "Downloading — Zero KB of 5 MB", 0.0},
        {InstallStage::downloading(6'000'000, 5'000'000), "Downloading — 6 MB of 5 MB", 1.0},
        {InstallStage::verifying(), "Verifying the download…", std::nullopt},
        {InstallStage::relaunching(), "Relaunching…", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.stage.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.stage.fraction(), c.fraction) << c.text;
    }
}

// Cancelling has no description, since the user asked for it and there is nothing to explain. The
// other kinds give a sentence, some with the detail built in.
TEST(InstallFailure, Descriptions) {
    const struct {
        InstallFailure failure;
        std::optional<const char*> text;
    } cases[] = {
        {InstallFailure::notEligible("Move it."), "Move it."},
        {InstallFailure::download("the server returned 404"),
         "Couldn't download the update: the server returned 404"},
        {InstallFailure::signature("it isn't signed"),
         "The download isn't correctly signed: it isn't signed"},
        {InstallFailure::notNewer("1.4.2"), "The download is version 1.4.2, which isn't newer."},
        {InstallFailure::install("the download has no bin/orvane"),
         "Couldn't replace the installed app: the download has no bin/orvane"},
        {InstallFailure::cancelled(), std::nullopt},
        {InstallFailure::hashMismatch(),
         "The download didn't match its published checksum, so it wasn't installed."},
        {InstallFailure::unreadableArchive(), "The downloaded archive couldn't be expanded."},
        {InstallFailure::noAppInArchive(), "The download didn't contain an app."},
    };
    for (const auto& c : cases) {
        const auto description = c.failure.description();
        if (c.text)
            EXPECT_EQ(description, QString::fromUtf8(*c.text));
        else
            EXPECT_FALSE(description);
    }
}

TEST(PellmorStrings, FillsPlaceholdersInOrderAndFindsTheBundle) {
    // Arguments are used strictly in order, whatever the placeholder's type. A percent sign that
    // starts no placeholder stays as it is.
    EXPECT_EQ(fillPlaceholders("a %@ b %lld c %d", {"1", "2", "3"}), "a 1 b 2 c 3");
    EXPECT_EQ(fillPlaceholders("100%", {}), "100%");
    EXPECT_TRUE(resourceBundlePath().endsWith("/Resources/Pellmor_Pellmor.bundle"));
    // A text missing from the string table comes back unchanged, so the key itself has to be
    // readable.
    EXPECT_EQ(localized("no such text", "test"), "no such text");
}

// A helper's path is relative to the bundle and joined to it on request, while the built-in
// strategy has no helper. Equality covers both path and arguments.
TEST(SwapStrategy, HelperUrlAndEquality) {
    EXPECT_FALSE(SwapStrategy::builtIn().helperURL("/opt/Orvane"));
    EXPECT_EQ(SwapStrategy::helper("libexec/swap/tool", {}).helperURL("/opt/Orvane"),
              QString("/opt/Orvane/libexec/swap/tool"));
    EXPECT_EQ(SwapStrategy::builtIn(), SwapStrategy::builtIn());
    EXPECT_EQ(SwapStrategy::helper("a", {"x"}), SwapStrategy::helper("a", {"x"}));
    EXPECT_NE(SwapStrategy::helper("a", {"x"}), SwapStrategy::helper("a", {"x", "y"}));
    EXPECT_NE(SwapStrategy::helper("a", {}), SwapStrategy::builtIn());
}

// The value may be in double quotes, single quotes or none. Missing parts become zero and parts
// are numbers, so 22.04 reads as 22.4.0. A code name or an absent key gives no version.
TEST(SystemVersion, ReadsVersionIdFromOsRelease) {
    const struct {
        const char* text;
        std::optional<const char*> dotted;
    } cases[] = {
        {"NAME=\"Debian\"\nVERSION_ID=\"12\"\n", "12.0.0"},
        {"VERSION_ID=22.04\n", "22.4.0"},
        {"VERSION_ID='1.2.3'", "1.2.3"},
        {"VERSION_ID=\"trixie\"", std::nullopt},
        {"NAME=Arch", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto version = SystemVersion::fromOsRelease(c.text);
        if (c.dotted)
            EXPECT_EQ(version ? version->dottedText() : QString(), *c.dotted) << c.text;
        else
            EXPECT_FALSE(version) << c.text;
    }
}

// A value that isn't a string is skipped like a missing one: a numeric displayName falls back to
// name, and an array as name falls back to the process. The last two cases therefore depend on the
// test executable being called PellmorValueTests.
TEST(UpdaterConfiguration, MainBundleNameFallsBackFromDisplayNameToNameToTheProcess) {
    resourceBundlePath(); // the string table is found before the bundle is moved
    const QByteArray previous = qgetenv("ORVANE_BUNDLE_DIR");
    QTemporaryDir dir;
    ::setenv("ORVANE_BUNDLE_DIR", dir.path().toLocal8Bit().constData(), 1);
    const struct {
        const char* info;
        const char* name;
    } cases[] = {
        {R"({"displayName": "Orvane Player", "name": "Orvane"})", "Orvane Player"},
        {R"({"displayName": 3, "name": "Orvane"})", "Orvane"},
        {R"({"name": ["Orvane"]})", "PellmorValueTests"},
        {"{}", "PellmorValueTests"},
    };
    for (const auto& c : cases) {
        QFile info(dir.filePath("Info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write(c.info);
        // Closing flushes the text to disk before it is read back. The file is rewritten for each
        // case, so a name cached from an earlier call would fail here.
        info.close();
        EXPECT_EQ(UpdaterConfiguration::mainBundleName(), c.name) << c.info;
    }
    ::setenv("ORVANE_BUNDLE_DIR", previous.constData(), 1);
}
