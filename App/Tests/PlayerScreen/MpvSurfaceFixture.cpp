/*
 * Plays a short generated clip through a real libmpv player, so that tests can look at what the
 * video surface draws. The clip is stored in the library as a finished download and then opened
 * through the model like any other video. The model owns the player and the surface refers to the
 * model, which fixes the order of building and of taking down. Playback runs in real time, so each
 * stage is waited for.
 */
#include "MpvSurfaceFixture.h"

#include "FixtureModelSetup.h"
#include "MediaFixtures.h"
#include "Models/DownloadInfo.h"
#include "TaskOutcome.h"

namespace orvane::testing {

void MpvSurfaceFixture::SetUp() {
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{
        .videoOutput = QStringLiteral("libmpv"), .audioOutput = QStringLiteral("null")});
    // Taken before the player is moved into the model. It stays valid only until mpvModel is
    // reset.
    mpv = player.get();
    PlayerModelSetup setup = fixtureModelSetup(clock, *defaults, *engine, *dash, *hls);
    mpvModel = std::make_unique<PlayerModel>(*library, std::move(player), std::move(setup));
    surface = rendering ? std::make_unique<VideoSurface>(*mpvModel, *rendering)
                        : std::make_unique<VideoSurface>(*mpvModel);
}

void MpvSurfaceFixture::TearDown() {
    window.reset();
    // The surface holds a reference to the model, so it must go first; settling in between lets
    // pending events run while the model still exists.
    surface.reset();
    settle(0);
    mpvModel.reset();
    settle(0);
}

void MpvSurfaceFixture::playClip(const QString& caption) {
    const QString file =
        QString::fromStdString(fixtures::MediaFixtures::get().path("progressive").string());
    VideoMeta meta;
    meta.id = QStringLiteral("clip0000001");
    meta.title = QStringLiteral("Clip");
    meta.duration = 10;
    LibraryEntry entry = LibraryEntry::create(meta.id, meta, clock.now());
    const CaptionTrack english{QStringLiteral("en"), QStringLiteral("English"), false,
                               QStringLiteral("https://captions.invalid/en"), std::nullopt};
    entry.captions =
        caption.isEmpty() ? std::vector<CaptionTrack>{} : std::vector<CaptionTrack>{english};
    entry.translatable = QStringList{};
    entry.download = DownloadInfo{file, DownloadQuality::compatible, 0, clock.now()};
    library->upsert(entry);
    if (!caption.isEmpty())
        library->storeCues(meta.id, english.id(), {{0, 60, caption}});
    auto opening = mpvModel->open(meta.id);
    ASSERT_TRUE(waitUntil([&] { return mpvModel->meta().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return mpv->currentItem() && mpv->itemDuration(); }, 20000));
    if (!caption.isEmpty())
        mpvModel->selectCaptionTrack(english);
    // The model follows the player's own state in from the event loop; a
    // toggle before it has would pause what already plays.
    ASSERT_TRUE(waitUntil([&] { return mpvModel->isPlaying() == mpv->isPlaying(); }));
    if (!mpvModel->isPlaying())
        mpvModel->togglePlay();
    // The clip counts as playing only once the time has moved past this point, since the playing
    // flag alone may come before the first frame.
    const double start = mpv->currentTime();
    ASSERT_TRUE(waitUntil([&] { return mpv->isPlaying() && mpv->currentTime() > start; }, 20000))
        << "the clip does not play";
}

bool MpvSurfaceFixture::isLit(const QImage& image) {
    // Looks at every seventh pixel of every fifth row, which is enough for a picture lit over wide
    // areas.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixelColor(x, y).lightness() > 40)
                return true;
    return false;
}

} // namespace orvane::testing
