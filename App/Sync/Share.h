// The three ways to share one video, each handing one address to the share
// presenter: the public link to the copy in the sync
// folder, the video file itself, and the video's web link.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace orvane {

class SharePresenter;
class Sync;
struct ViewEnvironment;

namespace Share {

// The public link of the copy in the folder. Where it cannot be had the
// failure is logged and the copy's own file is shared; without a copy the
// error banner says why.
void iCloudLink(const ViewEnvironment& env, SharePresenter& presenter, Sync& sync,
                const QString& id);
// The playable file (the download, else the copy); nothing without one.
void copy(SharePresenter& presenter, const Sync& sync, const QString& id);
// The web link, from where the video is being played or was left off.
void webLink(const ViewEnvironment& env, SharePresenter& presenter, const QString& id);

// The web link to share; none for a video of another site without an
// http or https page (a main-site short link of its key leads nowhere).
std::optional<QUrl> webAddress(const ViewEnvironment& env, const QString& id);

} // namespace Share

} // namespace orvane
