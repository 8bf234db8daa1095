// The player model's workbench: a library in a throwaway folder, the fake
// engine, a virtual clock, user defaults of the test's own, stream adapters
// on a loader of their own, a download manager on the library, and a model
// driving a player the test chooses (the scripted fake unless told
// otherwise). The clipboard is the text the test puts in `clipboard`; the
// alert sound counts in `alerts`.
#pragma once

#include "Downloads/DownloadJob.h"
#include "Downloads/Downloads.h"
#include "EngineFixture.h"
#include "FakePlayer.h"
#include "Library/Library.h"
#include "Platform/ResourceLoader/ResourceLoader.h"
#include "Player/PlayerModel.h"
#include "Streams/DASHSynth.h"
#include "Streams/HLSRewriter.h"

#include <memory>
#include <optional>

namespace orvane::testing {

// The ids of the videos the model tests open.
inline const QString videoA = QStringLiteral("wKq3Hn0Ra7E");
inline const QString videoB = QStringLiteral("Bq2Hn0Ra7EE");
inline const QString videoC = QStringLiteral("Cq2Hn0Ra7EE");

class ModelFixture : public EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A model on the fake player (fake stays pointing at it).
    PlayerModel& makeModel();
    PlayerModel& makeModel(std::unique_ptr<Player> player);
    // Runs model->open(link) to its end.
    void openAndWait(const QString& link);
    // Lets posted work run (queued signals, posted opens).
    void settle(int milliseconds = 50);
    // Moves the virtual clock on, letting woken work run.
    void advance(std::chrono::milliseconds step);

    // The engine's "resolve" answer for every link.
    void resolveTo(const json::Value& info);
    void resolveFails(const QString& message);

    // A main-site info whose HLS master is address.
    static json::Value mainSiteHLS(const QString& id, double duration, const QString& address,
                                   double expiresUnix);
    // A library entry with a stream of this lifetime (none without), known
    // to have no captions.
    LibraryEntry storedEntry(const QString& id, double duration, double position,
                             std::optional<double> streamLifetime);
    // Opens a stored video (stream valid for an hour) with these chapters on
    // the model (made when there is none), lets the fake player become
    // ready and play, and waits for its skip segments.
    PlayerModel& playStored(const QString& id, double duration,
                            const std::vector<Chapter>& chapters = {}, bool live = false);

    std::unique_ptr<Library> library;
    std::unique_ptr<ResourceLoader> loader;
    std::shared_ptr<DASHSynth> dash;
    std::shared_ptr<HLSRewriter> hls;
    std::shared_ptr<DownloadJob> downloadJob;
    std::unique_ptr<Downloads> downloads;
    std::unique_ptr<PlayerModel> model;
    QString clipboard;
    int alerts = 0;
    FakePlayer* fake = nullptr;
    std::vector<QString> skipSegmentRequests;
    std::vector<SkipSegment> skipSegmentsAnswer;
    std::chrono::milliseconds skipSegmentsDelay{0}; // on the virtual clock
};

} // namespace orvane::testing
