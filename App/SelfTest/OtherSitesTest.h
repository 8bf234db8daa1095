// The self-test's checks of sites other than the main one: link kinds and
// keys, the scan of an ordinary web page and of a talk site's listing, a
// site that demands a sign-in, another site's direct file (playing, stored,
// reopened by its key, downloaded, clipped and copied for a phone), a file
// whose length only the stream tells, and a talk over HLS with a WebVTT
// transcript. Entries the group adds to the library are taken away again;
// entries that were there before stay.
#pragma once

#include "SelfTest/CheckReporter.h"
#include "SelfTest/SelfTestFixtures.h"
#include "Shell/StartModes.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace trelix {
class FFmpeg;
}

namespace orvane {

class Clock;
class Downloads;
class Engine;
class PlayerModel;

namespace Resolver {
struct Listing;
}

struct OtherSitesServices {
    Engine* engine = nullptr;
    Downloads* downloads = nullptr;
    Clock* clock = nullptr;
    std::shared_ptr<trelix::FFmpeg> ffmpeg; // reads lengths and decodes the downloads
    EnvironmentLookup environment = processEnvironment();
};

namespace SelfTest {

// Up to 13 checks through check, in their fixed order; the three download
// checks only when ORVANE_TEST_DOWNLOAD gives a length in seconds. Never
// throws: every failure becomes a failed check.
QCoro::Task<> otherSites(PlayerModel& model, SelfTestFixtures fixtures, OtherSitesServices services,
                         Check check);

// ---- The group's pieces ----------------------------------------------------

// The six link and key rules of "link kinds: other sites"; true when all hold.
bool linkKindsHold(const SelfTestFixtures& fixtures);
// The UTF-8 test page: its title, two main-site links, an embed, the talk
// link with an image and one word, the page file, two links that are no
// videos and the first link again with a fragment.
QByteArray testPage(const SelfTestFixtures& fixtures);
// Whether the scan of the test page found exactly its five videos.
bool pageScanHolds(const Resolver::Listing& listing, const SelfTestFixtures& fixtures);
// "<count> videos: <page or id>, …".
QString pageScanDetail(const Resolver::Listing& listing);
// The listing's videos whose page lies under the talk site's talks path.
QStringList talkPages(const Resolver::Listing& listing, const SelfTestFixtures& fixtures);
// A download of limit seconds came out with length seconds.
bool downloadLengthHolds(double length, double limit);
// A 20 s clip came out with length seconds.
bool clipLengthHolds(double length);
// The length the stream gave is the file's known length.
bool streamLengthHolds(double length, double expected);

} // namespace SelfTest
} // namespace orvane
