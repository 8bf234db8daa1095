// The run's device-sync stretch: the sync engine, steered through its rules,
// its test length and its operations, sends the run's video into the test
// sync folder as a short portable copy, exchanges playback positions both
// ways, publishes its summary and device record, answers the requests of a
// made-up phone (whose records the stretch writes itself, as the phone
// application would), keeps and drops videos by its rules, clears leftover
// metadata and removes what is no longer wanted. With a serve pause it also
// holds the folder open for a real phone.
#pragma once

#include "SelfTest/RunContext.h"
#include "Shell/StartModes.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace orvane {

class Downloads;

struct SyncTestInputs {
    // A short public video of the site, the queue download's fixture; the
    // phone sends its short link.
    QString fixtureID = QStringLiteral("jNQXAC9IVRw");
    QString fixtureLink() const;
    // Where the serve pause's switch is read.
    EnvironmentLookup environment = processEnvironment();
};

namespace SelfTest {

// Every copy the engine makes for the folder during the stretch holds at
// most this many seconds.
inline constexpr double syncTestLimit = 30;

// The made-up phone.
inline constexpr const char* testPhoneID = "selftest-phone";
inline constexpr const char* testPhoneName = "Test iPhone";

// "sync folder" … "remove from iPhone & iPad", in their order; the sequence
// goes on after a failed check. Needs the model's sync engine.
QCoro::Task<> syncTests(RunContext& run, Downloads& downloads, SyncTestInputs inputs = {});

// The sync stretch runs with ORVANE_TEST_SYNC exactly "1" and a sync folder
// named in ORVANE_SYNC_DIR.
bool syncSwitch(const EnvironmentLookup& environment);
// The serve pause's seconds from ORVANE_TEST_SYNC_SERVE: a finite number
// whose whole part fits a 64-bit whole number (the serving line shows it);
// none otherwise, and then there is no pause and no line.
std::optional<double> serveSwitch(const EnvironmentLookup& environment);

// What the send check weighs of the copy in the folder.
struct SentCopy {
    bool waited = false; // sent, and no send running, within the wait
    bool intact = false;
    double duration = 0;
    int frames = 0;
    float rms = 0;
};
// Within 3 s of the test length, at least 200 frames in 20 s and a sound
// level above 0.005.
bool sendPasses(const SentCopy& copy);
// "<codec> <height>p · <duration>s · <size> in <elapsed>s · <frames> frames,
// sound <level>".
QString sendDetail(const QString& codec, std::int64_t height, const SentCopy& copy,
                   std::int64_t bytes, double elapsed);
// The copy went into the folder as the site sent it: AV1 or H.264.
bool neverReEncoded(const QString& codec);
// "serving <folder> for <whole seconds>s".
QString servingLine(const QString& folder, double seconds);
// "served: <n> videos, ["name", …] devices seen".
QString servedLine(std::size_t videos, const QStringList& deviceNames);

} // namespace SelfTest
} // namespace orvane
