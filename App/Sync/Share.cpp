/*
 * Turns a video id into a single URL and hands it to the presenter, by three separate routes. Two
 * ask the sync engine, for its public link or for a file on disk; the third builds the address
 * from the library entry and the player. No state is kept here. Where a route finds no address the
 * presenter is not called, and only the public link route reports that.
 */
#include "Sync/Share.h"

#include "Library/Library.h"
#include "Library/Log.h"
#include "Models/VideoKey.h"
#include "OrvaneSync/ShareChoice.h"
#include "Platform/Desktop/SharePresenter.h"
#include "Player/PlayerModel.h"
#include "Resolver/ResolverError.h"
#include "Shell/ViewEnvironment.h"
#include "Sync/Sync.h"

namespace orvane::Share {

namespace {

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

void iCloudLink(const ViewEnvironment& env, SharePresenter& presenter, Sync& sync,
                const QString& id) {
    try {
        presenter.present(sync.iCloudLink(id));
        return;
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("iCloud link ") + id + QStringLiteral(": ") +
                   QString::fromUtf8(error.what()));
        if (const auto video = sync.video(id)) {
            presenter.present(QUrl::fromLocalFile(
                QString::fromStdString(sync.folder().video(video->file).string())));
            return;
        }
        env.model.setError(Resolver::friendly(error));
    }
}

void copy(SharePresenter& presenter, const Sync& sync, const QString& id) {
    if (const auto file = sync.file(id))
        presenter.present(QUrl::fromLocalFile(*file));
}

std::optional<QUrl> webAddress(const ViewEnvironment& env, const QString& id) {
    const PlayerModel& model = env.model;
    const auto entry = env.library.entry(id);
    // The player's live time wins over the entry's stored position for the open video; with
    // neither at hand the time stays unset.
    std::optional<double> time;
    if (model.entryID() == id)
        time = model.currentTime();
    else if (entry)
        time = entry->position;
    if (!VideoKey::isYouTube(id)) {
        if (entry && entry->meta.page) {
            const QUrl page(*entry->meta.page, QUrl::StrictMode);
            if (isWebAddress(page))
                return page;
        }
        return std::nullopt;
    }
    return QUrl(QString::fromStdString(sync::share::youtubeLink(id.toStdString(), time)));
}

void webLink(const ViewEnvironment& env, SharePresenter& presenter, const QString& id) {
    if (const auto address = webAddress(env, id))
        presenter.present(*address);
}

} // namespace orvane::Share
