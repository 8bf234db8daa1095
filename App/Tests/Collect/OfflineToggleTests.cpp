// The popover's offline switch on a real download manager whose scripted
// job runs until the test ends it: the status line through waiting,
// running and done, switching off while busy or downloaded, failures, and
// the estimate per quality rule.
#include "Collect/OfflineToggle.h"
#include "Models/Formatters.h"
#include "SaveFixture.h"
#include "TaskOutcome.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace orvane::testing {
namespace {

class OfflineToggleTest : public SaveFixture {
protected:
    // The button has to exist before the model's flag is set, because the popover belongs to it. A
    // failed assertion leaves only this helper; the calling test runs on.
    void openOn(const QString& id, double duration = 600) {
        load(id, QStringLiteral("Video ") + id, duration);
        button();
        model->setShowSave(true);
        settle(0);
        ASSERT_NE(offline(), nullptr);
    }
    // The click flips whatever state the switch is in, so the same call turns it on or off. The
    // downloads are settled afterwards because the tests then look at the manager's queue and
    // jobs.
    void switchOffline() {
        click(QStringLiteral("save-offline"));
        settleDownloads();
    }
    bool requested(const QString& id) const { return library->org().requested.contains(id); }
    bool declined(const QString& id) const { return library->org().declined.contains(id); }
    // Without a status label the colour is an invalid QColor, which equals neither the orange nor
    // a real palette colour.
    QColor statusColour() const {
        auto* status = control<QLabel>(QStringLiteral("offlineStatus"));
        return status ? status->palette().color(QPalette::WindowText) : QColor();
    }
};

TEST_F(OfflineToggleTest, EstimateFollowsTheQualityRule) {
    struct Case {
        DownloadQuality quality;
        double duration;
        QString label;
        std::int64_t bytes;
    };
    // 1800 seconds is half an hour, so the first two rows amount to 1 GB and 4 GB per hour. An
    // unknown length of 0 still gives a line, with an estimate of 0 bytes.
    const Case cases[] = {
        {DownloadQuality::compatible, 1800, QStringLiteral("1080p · plays anywhere"), 500'000'000},
        {DownloadQuality::best, 1800, QStringLiteral("Best · up to 4K"), 2'000'000'000},
        {DownloadQuality::compatible, 0, QStringLiteral("1080p · plays anywhere"), 0},
    };
    openOn(videoA, 1800);
    EXPECT_FALSE(offline()->isChecked());
    for (const Case& c : cases) {
        // Duration and quality change while the popover stays open, so the line has to follow the
        // library and not keep what it showed on opening.
        library->update(videoA, true,
                        [&](LibraryEntry& entry) { entry.meta.duration = c.duration; });
        Organization org = library->org();
        org.rules.quality = c.quality;
        library->setOrg(org);
        library->saveOrganize();
        settle(0);
        EXPECT_EQ(offlineStatus(), c.label + QStringLiteral(" · about ") + fmtBytes(c.bytes))
            << c.label.toStdString() << " " << c.duration;
    }
    // The loop formats its expectation with fmtBytes too, so this pins the formatter itself to
    // decimal units.
    EXPECT_EQ(fmtBytes(500'000'000), QStringLiteral("500 MB"));
}

TEST_F(OfflineToggleTest, SwitchedOnItWaitsRunsAndEndsDownloaded) {
    // Another video's download runs first, so this one waits behind it.
    store(videoB, QStringLiteral("Before"));
    downloads->request(videoB);
    settleDownloads();
    // Only the first job may have started; otherwise the video under test would not have to wait.
    ASSERT_EQ(started, QStringList{videoB});
    openOn(videoA);

    switchOffline();
    EXPECT_TRUE(requested(videoA));
    EXPECT_TRUE(offline()->isChecked());
    EXPECT_EQ(offlineStatus(), QStringLiteral("Waiting for the download before it"));

    finishJob(videoB);
    ASSERT_TRUE(waitUntil([&] { return started.contains(videoA); }));
    settle(0);
    EXPECT_TRUE(offline()->isChecked());
    EXPECT_EQ(offlineStatus(), QStringLiteral("0%"));
    auto* progress = control<QProgressBar>(QStringLiteral("offlineProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());

    struct Tick {
        double fraction;
        const char* shown;
    };
    // The percentage is cut, not rounded up: 0.999 stays at 99% until the download is done. As a
    // double, 0.29 times 100 falls just below 29, so plain truncation would show 28%.
    for (const Tick tick : {Tick{0.29, "29%"}, Tick{0.5, "50%"}, Tick{0.999, "99%"}}) {
        // Sets the progress directly in the manager, since the scripted job stays where it is
        // until the test ends it.
        downloads->setActive(videoA, Downloads::Active{tick.fraction, std::nullopt, nullptr,
                                                       Downloads::Quality::compatible, nullptr});
        settle(0);
        EXPECT_EQ(offlineStatus(), QString::fromLatin1(tick.shown));
        EXPECT_EQ(progress->value(), qRound(tick.fraction * progress->maximum()));
    }

    finishJob(videoA);
    EXPECT_TRUE(offline()->isChecked());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(offlineStatus(), QStringLiteral("On this computer · ") + fmtBytes(1000) +
                                   QStringLiteral(". Plays without internet."));
}

TEST_F(OfflineToggleTest, SwitchedOffWhileBusyItCancelsAndDeclines) {
    store(videoB, QStringLiteral("Before"));
    downloads->request(videoB);
    settleDownloads();
    openOn(videoA);

    // Queued behind another download.
    switchOffline();
    ASSERT_TRUE(downloads->isWaiting(videoA));
    switchOffline();
    EXPECT_FALSE(downloads->isWaiting(videoA));
    EXPECT_TRUE(declined(videoA));
    EXPECT_FALSE(requested(videoA));
    EXPECT_FALSE(offline()->isChecked());

    // Running.
    finishJob(videoB);
    // Switching on again takes back the earlier refusal, so a video is not both requested and
    // declined.
    switchOffline();
    EXPECT_FALSE(declined(videoA));
    // Waits for a running job; cancelling any sooner would only repeat the queued case above.
    ASSERT_TRUE(waitUntil([&] { return downloads->active().contains(videoA); }));
    settle(0);
    switchOffline();
    EXPECT_TRUE(downloads->isCancelled(videoA));
    EXPECT_TRUE(declined(videoA));
    EXPECT_FALSE(requested(videoA));
    // The video was declined twice in this test, yet the stored list holds it once.
    EXPECT_EQ(storedOrganization().declined, QStringList{videoA});
}

TEST_F(OfflineToggleTest, SwitchedOffWhenDownloadedItDisposesOfTheFile) {
    store(videoB, QStringLiteral("Other"));
    markDownloaded(videoB, 3'000'000);
    openOn(videoA);
    // Marked with the popover already open, so the switch must turn on from the library's change
    // alone.
    markDownloaded(videoA, 1'500'000'000);
    settle(0);
    // Copied now because the download record is gone after the switch, and the path is still
    // needed to check the disk.
    const QString path = library->entry(videoA)->download->path;
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(offline()->isChecked());
    EXPECT_EQ(offlineStatus(), QStringLiteral("On this computer · ") + fmtBytes(1'500'000'000) +
                                   QStringLiteral(". Plays without internet."));

    switchOffline();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(library->entry(videoA)->download.has_value());
    EXPECT_TRUE(declined(videoA));
    EXPECT_FALSE(offline()->isChecked());
    EXPECT_TRUE(started.isEmpty()) << "a declined video is not fetched again";
    // The other download stays.
    EXPECT_TRUE(library->entry(videoB)->download.has_value());

    // A record whose file is already gone is cleared all the same.
    markDownloaded(videoA, 10);
    settle(0);
    // Deletes the file behind the library's back; the record alone still keeps the switch on.
    QFile::remove(library->entry(videoA)->download->path);
    switchOffline();
    EXPECT_FALSE(library->entry(videoA)->download.has_value());
    EXPECT_FALSE(offline()->isChecked());
}

TEST_F(OfflineToggleTest, AFailureShowsInOrangeUntilSwitchedOnAgain) {
    openOn(videoA);
    // Taken before any failure, as the reference for the colour that must return at the end.
    const QColor secondary = statusColour();
    switchOffline();
    ASSERT_TRUE(waitUntil([&] { return started.contains(videoA); }));
    failJob(videoA, QStringLiteral("The site refused the download."));
    ASSERT_TRUE(waitUntil([&] { return downloads->failed().contains(videoA); }));
    settle(0);
    // A failure leaves the switch off, which is why the next click counts as switching on and
    // tries again.
    EXPECT_FALSE(offline()->isChecked());
    EXPECT_TRUE(offlineStatus().startsWith(QStringLiteral("Failed: ")))
        << offlineStatus().toStdString();
    EXPECT_TRUE(offlineStatus().contains(QStringLiteral("The site refused the download.")));
    EXPECT_EQ(statusColour(), QColor(0xff, 0x95, 0x00));

    switchOffline();
    EXPECT_FALSE(downloads->failed().contains(videoA));
    EXPECT_TRUE(requested(videoA));
    EXPECT_TRUE(offline()->isChecked());
    EXPECT_EQ(statusColour(), secondary);
    // The first start stays in the list, so a count of 2 proves that a new job ran and not just
    // that the failure was cleared.
    ASSERT_TRUE(waitUntil([&] { return started.count(videoA) == 2; }));
}

} // namespace
} // namespace orvane::testing
