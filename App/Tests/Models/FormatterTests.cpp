// The display formatters, run in the C locale and again under German
// settings (decimal comma, "." grouping), where nothing may change.
#include "FixtureFiles.h"
#include "Models/Formatters.h"
#include "Models/LibraryEntry.h"
#include "Platform/Testing/QtPrinters.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

using namespace orvane;

namespace {

// NaN compares false with every number, so a formatter's plain range check such as "less than
// zero" does not catch it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Switches the C library and Qt to German for one test. Machines set up for
// the tests have de_DE.UTF-8; elsewhere it is compiled into the test's own
// temporary folder and found through LOCPATH.
class GermanLocale {
public:
    // The C library and Qt keep separate locales, so both are saved and switched.
    GermanLocale() : savedQt_(QLocale()) {
        // A null locale only asks for the current one. The answer is copied because later
        // setlocale calls may overwrite the returned text.
        if (const char* current = std::setlocale(LC_ALL, nullptr))
            savedC_ = current;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Compiling is tried only when the system does not have the locale already.
        active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || compileIntoTemp();
    }
    ~GermanLocale() {
        std::setlocale(LC_ALL, savedC_.c_str());
        QLocale::setDefault(savedQt_);
    }
    // Looks at the decimal point in force, so a locale that loads under the German name but
    // formats differently is not accepted.
    bool cLibraryIsGerman() const {
        return active_ && std::localeconv()->decimal_point == std::string(",");
    }

private:
    static bool compileIntoTemp() {
        const QString dir = QDir::tempPath() + QStringLiteral("/orvane-locales");
        // A locale compiled by an earlier run is used again.
        if (!QDir(dir + QStringLiteral("/de_DE.UTF-8")).exists()) {
            QDir().mkpath(dir);
            QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), dir + QStringLiteral("/de_DE.UTF-8")});
        }
        ::setenv("LOCPATH", dir.toLocal8Bit().constData(), 1);
        // This second try can succeed because LOCPATH now names the folder; it also tells whether
        // localedef did its work.
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    // "C" is the locale a program starts in, and stays as the value to restore if the query gives
    // nothing.
    std::string savedC_ = "C";
    QLocale savedQt_;
    bool active_ = false;
};

enum class Setting { plain, german };

class Formatters : public ::testing::TestWithParam<Setting> {
protected:
    // A failed assertion here keeps the test body from running, so a machine without German
    // settings gives a failure and not a pass that proved nothing.
    void SetUp() override {
        if (GetParam() == Setting::german) {
            german_.emplace();
            ASSERT_TRUE(german_->cLibraryIsGerman())
                << "could not switch the C library to de_DE.UTF-8";
            ASSERT_EQ(QLocale().decimalPoint(), ",");
        }
    }
    // Destroying the object restores both locales, so the next test does not inherit German
    // settings.
    void TearDown() override { german_.reset(); }

private:
    std::optional<GermanLocale> german_;
};

// Only the duration varies, as it is what the count tests need from an entry.
LibraryEntry entryOf(double duration) {
    VideoMeta meta;
    meta.id = "web.x";
    meta.duration = duration;
    return LibraryEntry::create("web.x", meta, Date());
}

} // namespace

TEST_P(Formatters, Time) {
    // Fractions are cut, not rounded: 3723.7 is one hour, two minutes and 3.7 seconds, shown as
    // "1:02:03". Hours do not roll over into days. Negative zero counts as zero, while -0.001 is
    // already negative and gives the dashes.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},          {-0.0, "0:00"},      {7, "0:07"},           {59.99, "0:59"},
        {61, "1:01"},         {599, "9:59"},       {3599, "59:59"},       {3599.999, "59:59"},
        {3600, "1:00:00"},    {3723.7, "1:02:03"}, {36123, "10:02:03"},   {360000, "100:00:00"},
        {-1, "--:--"},        {-0.001, "--:--"},   {notANumber, "--:--"}, {infinity, "--:--"},
        {-infinity, "--:--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(fmtTime(seconds), text) << seconds;
    EXPECT_FALSE(fmtTime(1e300).isEmpty()) << "beyond the range: some text, no crash";
}

TEST_P(Formatters, Duration) {
    // Whole minutes are cut down, so 119 gives "1m", but anything above zero and below a minute is
    // raised to "1m". 7559.9 is two hours and 359.9 seconds, which leaves five whole minutes.
    const std::pair<double, const char*> cases[] = {
        {0, "0m"},          {0.5, "1m"},       {30, "1m"},          {119, "1m"},
        {120, "2m"},        {3599, "59m"},     {3600, "1h 0m"},     {5400, "1h 30m"},
        {7500, "2h 5m"},    {7559.9, "2h 5m"}, {360000, "100h 0m"}, {-5, "0m"},
        {notANumber, "0m"}, {infinity, "0m"},  {-infinity, "0m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(fmtDuration(seconds), text) << seconds;
}

TEST_P(Formatters, Bytes) {
    // Units step by 1000. KB shows no decimals, MB at most one and GB at most two, with trailing
    // zeros dropped: 734003200 is 734.0 MB, shown as "734 MB". The smallest int64 matters because
    // its positive counterpart does not fit in an int64.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"}, // rounding reaches the next unit
        {1500000, "1.5 MB"},
        {2000000, "2 MB"},
        {12345678, "12.3 MB"},
        {734003200, "734 MB"},
        {1234567890, "1.23 GB"},
        {20000000000, "20 GB"},
        {1500000000000, "1.5 TB"},
        {-1500000, "-1.5 MB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(fmtBytes(bytes), text) << bytes;
}

TEST_P(Formatters, Count) {
    EXPECT_EQ(fmtCount({}), "0 videos");
    const std::vector<LibraryEntry> one{entryOf(0)};
    EXPECT_EQ(fmtCount(one), "1 video");
    // The lengths are summed before formatting: 3700 seconds is one hour and 100 seconds, hence
    // "1h 1m".
    const std::vector<LibraryEntry> two{entryOf(100), entryOf(3600)};
    EXPECT_EQ(fmtCount(two), QString::fromUtf8("2 videos \u00B7 1h 1m"));
    const std::vector<LibraryEntry> three{entryOf(1800), entryOf(1800), entryOf(300)};
    EXPECT_EQ(fmtCount(three), QString::fromUtf8("3 videos \u00B7 1h 5m"));
    // One unknown length drops the total altogether, rather than showing the 10 seconds that are
    // known.
    const std::vector<LibraryEntry> unknown{entryOf(notANumber), entryOf(10)};
    EXPECT_EQ(fmtCount(unknown), "2 videos");
}

TEST_P(Formatters, RecordNumbersAreWrittenAndReadTheSame) {
    const LibraryEntry e =
        json::decode<LibraryEntry>(orvane::testing::fixture("library-entry.json"));
    const std::string text = json::serialize(json::encode(e));
    // A decimal comma taken from the locale would break the JSON, so the text itself is checked as
    // well as the round trip.
    EXPECT_NE(text.find(R"("position":412.75)"), std::string::npos) << text;
    // The ".0" keeps a whole frame rate a floating number in the file.
    EXPECT_NE(text.find(R"("fps":30.0)"), std::string::npos) << text;
    EXPECT_EQ(json::decode<LibraryEntry>(std::string_view(text)), e);
    EXPECT_EQ(json::decode<double>(std::string_view("1312.5")), 1312.5);
}

INSTANTIATE_TEST_SUITE_P(Locales, Formatters, ::testing::Values(Setting::plain, Setting::german),
                         [](const auto& info) {
                             // These names become part of the test names, where only letters,
                             // digits and underscores are allowed.
                             return info.param == Setting::german ? std::string("German")
                                                                  : std::string("C");
                         });
