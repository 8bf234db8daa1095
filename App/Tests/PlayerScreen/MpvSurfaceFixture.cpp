#include "MpvSurfaceFixture.h"

#include "FixtureModelSetup.h"
#include "MediaFixtures.h"
#include "Models/DownloadInfo.h"
#include "TaskOutcome.h"

namespace orvane::testing {

void MpvSurfaceFixture::SetUp() {
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("libmpv"), .audioOutput = QStringLiteral("null")});
    mpv = player.get();
    PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
    mpvModel = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
    surface = std::make_unique<VideoSurface>(*mpvModel);
}

void MpvSurfaceFixture::TearDown() {
    window.reset();
    surface.reset();
    settle(0);
    mpvModel.reset();
    settle(0);
}

void MpvSurfaceFixture::playClip() {
    const QString file =
        QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string());
    VideoMeta meta;
    meta.id = QStringLiteral("clip0000001");
    meta.title = QStringLiteral("Clip");
    meta.duration = 10;
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
    entry.captions = std::vector<CaptionTrack>{};
    entry.translatable = QStringList{};
    entry.download = DownloadInfo{file, DownloadQuality::compatible, 0, clock.now()};
    library->upsert(entry);
    auto opening = mpvModel->open(meta.id);
    ASSERT_TRUE(waitUntil([&] { return mpvModel->meta().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return mpv->currentItem() && mpv->itemDuration(); }, 20000));
    mpvModel->togglePlay();
}

bool MpvSurfaceFixture::isLit(const QImage& image) {
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixelColor(x, y).lightness() > 40)
                return true;
    return false;
}

} // namespace orvane::testing
