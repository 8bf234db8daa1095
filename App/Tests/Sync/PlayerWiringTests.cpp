// The player model takes the sync engine, starts its polling and answers its
// playing query: only for the loaded video, only while it plays.
#include "Downloads/Downloads.h"
#include "ModelFixture.h"
#include "OrvaneSync/SyncIO.h"
#include "SyncPolling.h"
#include "Player/PlayerModel.h"
#include "Sync/Sync.h"
#include "Sync/SyncTimes.h"
#include "TaskOutcome.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

class SyncPlayerWiringTest : public testing::ModelFixture {};

TEST_F(SyncPlayerWiringTest, TheModelStartsTheEngineAndAnswersItsPlayingQuery) {
    QTemporaryDir syncRoot;
    Downloads downloads(*library, clock,
                        [](QString, Downloads::Quality, std::optional<double>,
                           std::optional<QString>) -> QCoro::Task<QString> {
                            throw std::runtime_error("no downloads here");
                            co_return QString();
                        });
    // The model (and the engine it owns) goes before the download manager.
    const auto dropModel = qScopeGuard([this] { model.reset(); });
    SyncSetup setup;
    setup.clock = &clock;
    setup.defaults = defaults.get();
    setup.engine = engine.get();
    auto owned = std::make_unique<Sync>(*library, downloads,
                                        sync::SyncFolder(syncRoot.path().toStdString()), setup);
    Sync* sync = owned.get();
    PlayerModel& player = playStored("aaaaaaaaaaa", 600);
    player.adoptSync(std::move(owned));
    ASSERT_EQ(player.sync(), sync);
    // Polling: the first poll runs at once and makes the areas.
    ASSERT_TRUE(testing::waitUntil([&] { return sync->available(); }));
    EXPECT_TRUE(std::filesystem::is_directory(syncRoot.path().toStdString() + "/Meta"));

    // A phone's newer position for the playing video is not taken over.
    sync::SyncPositions phone;
    phone.device = "phone-1";
    phone.name = "Phone";
    phone.items["aaaaaaaaaaa"] = {300, false, SyncTimes::toSyncTime(clock.now().addingSeconds(60))};
    phone.updated = phone.items["aaaaaaaaaaa"].at;
    sync::SyncIO::write(phone, sync->folder().positionsFile("phone-1"));
    testing::pollAndWait(*sync);
    EXPECT_NE(library->entry("aaaaaaaaaaa")->position, 300);

    // Paused, it is.
    fake->pause();
    settle();
    ASSERT_FALSE(player.isPlaying());
    testing::pollAndWait(*sync);
    EXPECT_EQ(library->entry("aaaaaaaaaaa")->position, 300);
}

} // namespace
} // namespace orvane
