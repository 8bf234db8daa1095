/*
 * Puts the library through a fixed series of states while downloads are paused, and after a change
 * has the download manager work out its queue again, then compares the queue, the library and the
 * files on disk with what the rules promise. The steps build on one another: rules, Up Next and
 * fake entries set by one step are still in force in the next, so moving a step changes what later
 * ones see. The user's rules are copied before the first change and put back before downloads
 * resume.
 */
#include "SelfTest/OfflineRuleTests.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "SelfTest/SelfTestFiles.h"

#include <QFileInfo>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane::SelfTest {
namespace {

constexpr double secondsPerDay = 86400;

// Holds references to the caller's objects and copies none of them, so an instance must not
// outlive the call that made it. It is meant for a single run().
class RuleChecks {
public:
    RuleChecks(PlayerModel& model, Downloads& downloads, const VideoMeta& meta, const Check& check)
        : library_(model.library()), downloads_(downloads), meta_(meta), check_(check) {}

    void run();

private:
    // Finish dates come from the download manager's own clock, so both sides measure age against
    // the same time.
    Date now() const { return downloads_.clock().now(); }

    // Edits a copy of the whole organization and writes it back. The change function must touch
    // nothing but the rules it is given: anything it altered in the library directly would be
    // overwritten by this older copy.
    void changeRules(const std::function<void(OfflineRules&)>& change) {
        Organization org = library_.org();
        change(org.rules);
        library_.setOrg(std::move(org));
        library_.saveOrganize();
    }

    // Returns a copy of the queue item, so the result stays usable after the queue changes. No
    // value means the video is not queued at all, which differs from being queued and held.
    std::optional<Downloads::Queued> queued(const QString& id) const {
        for (const Downloads::Queued& item : downloads_.queue())
            if (item.id == id)
                return item;
        return std::nullopt;
    }

    // False both for a missing entry and for an entry without a download record; the file itself
    // is not looked at, so callers test the disk separately.
    bool hasDownload(const QString& id) const {
        const std::optional<LibraryEntry> entry = library_.entry(id);
        return entry && entry->download.has_value();
    }

    // Notes the id in created_, which is what the clean-up at the end of run() goes by. An entry
    // added some other way would stay in the user's library.
    void addPlain(const QString& id) {
        VideoMeta meta;
        meta.id = id;
        meta.title = QStringLiteral("Self-test ") + id;
        meta.channel = QStringLiteral("Orvane");
        meta.duration = 3600;
        library_.add(meta);
        created_.append(id);
    }

    // Writes the record without comparing it with the file, so bytes may claim far more than the
    // disk holds.
    void recordDownload(const QString& id, const QString& path, std::int64_t bytes) {
        DownloadInfo info;
        info.path = path;
        info.quality = DownloadQuality::compatible;
        info.bytes = bytes;
        info.date = now();
        library_.update(id, true, [&info](LibraryEntry& entry) { entry.download = info; });
    }

    // A fake entry with a one-byte download file; finished daysAgo days ago.
    QString fake(const QString& id, double gigabytes, std::optional<double> daysAgo) {
        addPlain(id);
        const QString path =
            SelfTestFiles::temporaryPath(QStringLiteral("orvane-") + id + QStringLiteral(".mp4"));
        SelfTestFiles::writeNew(path, QByteArray("x"));
        // The size is claimed in decimal gigabytes: 4.5 is recorded as 4,500,000,000 bytes for a
        // file of one byte, so the space limit can be exceeded without filling the disk.
        recordDownload(id, path, static_cast<std::int64_t>(gigabytes * 1'000'000'000));
        if (daysAgo) {
            // The flag and the date go in two updates, the date last, so the chosen date stands
            // whatever the first update leaves there. For example, 0.2 days gives a finish time
            // 17,280 seconds ago.
            library_.update(id, true, [](LibraryEntry& entry) { entry.finished = true; });
            const Date finishedAt = now().addingSeconds(-*daysAgo * secondsPerDay);
            library_.update(id, true,
                            [finishedAt](LibraryEntry& entry) { entry.finishedAt = finishedAt; });
        }
        return path;
    }

    Library& library_;
    Downloads& downloads_;
    const VideoMeta& meta_;
    const Check& check_;
    // Ids added by addPlain(). An id stays listed even when run() has already removed its entry,
    // so the final removal also names entries that are gone.
    QStringList created_;
};

void RuleChecks::run() {
    const QString video = meta_.id;
    // Pausing comes first: queued items then stay in the queue, where the checks can read their
    // reason and held state.
    downloads_.setPaused(true);
    const OfflineRules saved = library_.org().rules;

    // A known baseline replaces the user's settings, with the rules off and ample space, so that a
    // video found in the queue later is there because of the rule under test.
    changeRules([](OfflineRules& rules) {
        rules.upNextCount = 0;
        rules.removeFinished = false;
        rules.limitGB = 500;
        rules.quality = DownloadQuality::compatible;
    });
    changeRules([](OfflineRules& rules) { rules.upNextCount = 3; });

    library_.addToEnd({video});
    // The same pair follows the later changes too: reconcile() applies the rules, and waiting for
    // disposals makes sure removed files are gone before a check looks at the disk.
    downloads_.reconcile();
    downloads_.waitForDisposals();
    {
        const std::optional<Downloads::Queued> item = queued(video);
        // The reason is compared word for word, so rewording it in the download manager fails this
        // check.
        check_(QStringLiteral("rule: Up Next"),
               item && item->reason == QStringLiteral("because it's in Up Next"),
               item ? item->reason : QStringLiteral("not queued"));
    }

    // Takes away both grounds for queueing the video, leaving the collection as the rule tested
    // next.
    library_.removeFromUpNext({video});
    changeRules([](OfflineRules& rules) { rules.upNextCount = 0; });

    const QString plain = QStringLiteral("SelfTestB01");
    addPlain(plain);
    const QUuid collection = library_.createCollection(QStringLiteral("Self-test rules"));
    library_.addToCollection({plain}, collection);
    library_.setDownloadAll(collection, true);
    downloads_.reconcile();
    downloads_.waitForDisposals();
    {
        const std::optional<Downloads::Queued> item = queued(plain);
        check_(QStringLiteral("rule: collection"),
               item && item->reason == QStringLiteral("because it's in Self-test rules"),
               item ? item->reason : QStringLiteral("not queued"));
    }

    // Deleting the collection is how its rule ends here; the next reconcile has to drop the queued
    // video by itself.
    library_.deleteCollection(collection);
    downloads_.reconcile();
    downloads_.waitForDisposals();
    check_(QStringLiteral("rule off: dequeued"), !queued(plain).has_value(), {});

    const QString kept = QStringLiteral("SelfTestK01");
    const QString watched = QStringLiteral("SelfTestF01");
    // The two claim 7.5 GB against the limit of 5 set below. Without the watched one 4.5 GB
    // remain, which leaves 0.5 GB, and the Up Next video is expected to wait.
    const QString keptFile = fake(kept, 4.5, std::nullopt);
    const QString watchedFile = fake(watched, 3, 0.0);

    // removeFinished is still off, so the watched download has to go because of the limit and not
    // because of its age.
    changeRules([](OfflineRules& rules) {
        rules.limitGB = 5;
        rules.upNextCount = 1;
    });
    library_.addToEnd({video});
    downloads_.reconcile();
    downloads_.waitForDisposals();
    {
        const bool watchedRemoved = !hasDownload(watched) && !QFileInfo::exists(watchedFile);
        const std::optional<Downloads::Queued> item = queued(video);
        const bool held = item && item->held.has_value();
        check_(QStringLiteral("space limit"), watchedRemoved && held && hasDownload(kept),
               QStringLiteral("watched one removed: ") +
                   (watchedRemoved ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(", Up Next waits: ") +
                   (held ? *item->held : QStringLiteral("no")));
    }

    // The limit and the stored downloads are unchanged, so the same video loses its hold purely
    // because it was asked for.
    library_.request(video);
    downloads_.reconcile();
    downloads_.waitForDisposals();
    {
        const std::optional<Downloads::Queued> item = queued(video);
        check_(QStringLiteral("asked-for download not held"),
               item && item->manual && !item->held.has_value(),
               item ? item->reason : QStringLiteral("not queued"));
    }

    // Clears the request and the Up Next place, so that the video does not weigh on the remaining
    // checks.
    library_.fulfilled(video);
    library_.removeFromUpNext({video});

    const QString old = QStringLiteral("SelfTestG01");
    const QString recent = QStringLiteral("SelfTestH01");
    const QString oldFile = fake(old, 1, 2.0);
    fake(recent, 1, 0.2);
    // The limit is raised again so that lack of space cannot explain a removal. Finish times of 2
    // days and 0.2 days ago lie on either side of the age at which finished downloads go.
    changeRules([](OfflineRules& rules) {
        rules.limitGB = 500;
        rules.removeFinished = true;
    });
    downloads_.reconcile();
    downloads_.waitForDisposals();
    check_(QStringLiteral("rule: remove finished"),
           !hasDownload(old) && !QFileInfo::exists(oldFile) && hasDownload(recent),
           QStringLiteral("2 days ago removed, today kept"));

    // The entry is first placed in both lists, so its removal has references to clear as well as a
    // file.
    library_.addToCollection({kept}, Library::watchLaterID());
    library_.addToEnd({kept});
    library_.remove(kept);
    check_(QStringLiteral("remove from library"),
           !library_.contains(kept) && !QFileInfo::exists(keptFile) &&
               !library_.watchLater().videos.contains(kept) &&
               !library_.org().upNext.contains(kept),
           {});

    const QString damaged = QStringLiteral("SelfTestR01");
    const QString damagedFile =
        SelfTestFiles::temporaryPath(QStringLiteral("orvane-") + damaged + QStringLiteral(".mp4"));
    const QByteArray bytes = damagedDownload();
    SelfTestFiles::writeNew(damagedFile, bytes);
    addPlain(damaged);
    // The recorded size is the file's true size, so the damage shows in the contents and not as a
    // size mismatch.
    recordDownload(damaged, damagedFile, bytes.size());
    downloads_.repairBroken();
    downloads_.waitForDisposals();
    check_(QStringLiteral("damaged download repaired"),
           !hasDownload(damaged) && !QFileInfo::exists(damagedFile) &&
               library_.org().requested.contains(damaged),
           QStringLiteral("removed and queued again"));

    // The repair left a request for this video; it is cleared before the entries are removed.
    library_.fulfilled(damaged);
    library_.remove(created_);
    // The rules go back before the pause ends, so no download can start under the test's settings.
    changeRules([&saved](OfflineRules& rules) { rules = saved; });
    downloads_.setPaused(false);
    downloads_.reconcile();
    downloads_.waitForDisposals();
    bool testLeftInQueue = false;
    for (const Downloads::Queued& item : downloads_.queue())
        testLeftInQueue = testLeftInQueue || item.id.startsWith(QStringLiteral("SelfTest"));
    check_(QStringLiteral("rules restored"), library_.org().rules == saved && !testLeftInQueue, {});
}

} // namespace

QByteArray damagedDownload() {
    QByteArray bytes;
    // A box starts with its length in four big-endian bytes, here 16, which counts the length and
    // the name too. Two such boxes and 64 filler bytes make 96. The parts with zero bytes are
    // appended as byte arrays, because a plain C string would end at the first zero.
    bytes.append(QByteArray::fromHex("00000010"));
    bytes.append("ftypisom");
    bytes.append(QByteArray::fromHex("00000000"));
    bytes.append(QByteArray::fromHex("00000010"));
    bytes.append("moov");
    bytes.append(8, '\0');
    // The filler is computed, so it is the same in every run: it starts 201, 238, 19.
    for (int i = 0; i < 64; ++i)
        bytes.append(static_cast<char>((37 * i + 201) % 256));
    return bytes;
}

void offlineRules(PlayerModel& model, Downloads& downloads, const VideoMeta& meta,
                  const Check& check) {
    // The temporary lives until run() returns, which covers its references because nothing here
    // suspends.
    RuleChecks(model, downloads, meta, check).run();
}

} // namespace orvane::SelfTest
