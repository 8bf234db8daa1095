/*
 * Builds one widget for each state that shows something, then leaves it to refresh() to decide
 * which is visible. Signals from the model, the library, the download manager and the palette all
 * lead there, and it works the state out afresh through currentState() instead of tracking what
 * changed. The click handlers only pass requests on; the look follows when a signal comes back.
 * state_ and phase_ remember what was last shown, so that refresh() can tell a move between parts
 * from a mere update.
 */
#include "PlayerScreen/DownloadControl.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/BarButton.h"
#include "PlayerScreen/ProgressRing.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "PlayerScreen/TintedSymbol.h"
#include "Shell/HoverTip.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/PaletteFollower.h"
#include "Shell/RollingNumber.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <cmath>
#include <cstdio>

namespace orvane {
namespace {

// The switch has no default, so a compiler can warn when a quality is added without a title.
QString qualityTitle(DownloadQuality quality) {
    switch (quality) {
    case DownloadQuality::compatible:
        return QStringLiteral("1080p (H.264, plays anywhere)");
    case DownloadQuality::best:
        return QStringLiteral("Best (up to 4K, VP9)");
    }
    return {};
}

} // namespace

int DownloadControl::wholePercent(double fraction) {
    const double clamped = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    return static_cast<int>(std::trunc(clamped * 100));
}

// A missing, infinite or NaN speed leaves the percentage alone: 0.375 with no speed gives "37%",
// with 11.6 it gives "37% · 12×".
QString DownloadControl::percentText(double fraction, std::optional<double> speed) {
    QString text = QString::number(wholePercent(fraction)) + QStringLiteral("%");
    if (speed && std::isfinite(*speed)) {
        // %.0f writes no decimal separator, so the locale cannot change it.
        char digits[64];
        // A finite double can need over 300 digits; snprintf cuts such a number to fit the buffer
        // instead of writing past it.
        std::snprintf(digits, sizeof digits, "%.0f", *speed);
        text += QStringLiteral(" · ") + QString::fromLatin1(digits) + QStringLiteral("×");
    }
    return text;
}

// env is kept by reference and must outlive the control. All the parts have to exist before the
// first refresh(), which uses them without null checks.
DownloadControl::DownloadControl(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("downloadControl"));
    // Fixed makes the bar give this control exactly its size hint, which changes with the visible
    // part; hence the updateGeometry() in refresh().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Clock& clock = env.clock;

    // Ring, percentage and cancel button share one holder, so that partOf() can name a single
    // widget and the three come and go together.
    active_ = new QWidget(this);
    active_->setObjectName(QStringLiteral("downloadActive"));
    auto* activeRow = new QHBoxLayout(active_);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeRow->setSpacing(6);
    ring_ = new ProgressRing(QStringLiteral("downloadProgress"), active_);
    activeRow->addWidget(ring_);
    percent_ = new RollingLabel(active_);
    percent_->setObjectName(QStringLiteral("downloadPercent"));
    applyTextStyle(*percent_, TextStyle::caption);
    applyMonospacedDigits(*percent_);
    activeRow->addWidget(percent_);
    cancel_ = makeBarButton(QStringLiteral("cancelDownload"), active_);
    HoverTip::attach(*cancel_, QStringLiteral("Cancel download"), clock);
    activeRow->addWidget(cancel_);
    row->addWidget(active_);

    // No tip is attached here, unlike for the other parts: the text includes the reason of the
    // failure, so refresh() sets it.
    retry_ = makeBarButton(QStringLiteral("retryDownload"), this);
    row->addWidget(retry_);
    waiting_ = makeBarButton(QStringLiteral("waitingDownload"), this);
    HoverTip::attach(*waiting_, QStringLiteral("Waiting to download. Click to cancel"), clock);
    row->addWidget(waiting_);
    // Both menu buttons must come with their menu already set, as menu() is dereferenced below
    // without a check.
    downloaded_ = makeBarMenuButton(QStringLiteral("downloadedMenu"),
                                    QStringLiteral("Downloaded — plays offline"), this);
    row->addWidget(downloaded_);
    download_ = makeBarMenuButton(QStringLiteral("downloadMenu"),
                                  QStringLiteral("Download for offline viewing"), this);
    row->addWidget(download_);

    // Looked up at each click and not stored, so the connections below serve whichever video is
    // loaded at that moment.
    const auto id = [this] {
        return env_.model.entryID().value_or(QString());
    };
    connect(cancel_, &QToolButton::clicked, this, [this, id] {
        if (env_.downloads)
            env_.downloads->cancel(id());
    });
    // A waiting download is withdrawn through the same cancel() as a running one.
    connect(waiting_, &QToolButton::clicked, this, [this, id] {
        if (env_.downloads)
            env_.downloads->cancel(id());
    });
    connect(retry_, &QToolButton::clicked, this, [this, id] {
        if (env_.downloads)
            env_.downloads->retry(id());
    });
    QMenu& offline = *downloaded_->menu();
    QAction* show = offline.addAction(QStringLiteral("Show in Folder"));
    show->setObjectName(QStringLiteral("showDownload"));
    // The file is looked up when the action is triggered, as it may have gone since the menu was
    // built. Nothing happens without a file or without a revealFile handler.
    connect(show, &QAction::triggered, this, [this, id] {
        if (const auto file = Downloads::localFile(env_.library, id()); file && env_.revealFile)
            env_.revealFile(*file);
    });
    QAction* remove = offline.addAction(QStringLiteral("Delete Download"));
    remove->setObjectName(QStringLiteral("deleteDownload"));
    connect(remove, &QAction::triggered, this, &DownloadControl::deleteDownload);
    for (const DownloadQuality quality : allDownloadQualities) {
        QAction* item = download_->menu()->addAction(qualityTitle(quality));
        // Named by the quality's raw value, so rewording the title does not change the object
        // name.
        item->setObjectName(QStringLiteral("download-") + rawValue(quality));
        connect(item, &QAction::triggered, this, [this, quality] { requestDownload(quality); });
    }

    connect(&env.model, &PlayerModel::videoChanged, this, &DownloadControl::refresh);
    connect(&env.library, &Library::entriesChanged, this, &DownloadControl::refresh);
    connect(&env.library, &Library::orgChanged, this, &DownloadControl::refresh);
    // Without a manager the control still works from the library alone, showing the downloaded or
    // not-downloaded part. The loop over signals compiles only while the three share one
    // signature.
    if (Downloads* downloads = env.downloads)
        for (auto signal :
             {&Downloads::activeChanged, &Downloads::queueChanged, &Downloads::failedChanged})
            connect(downloads, signal, this, &DownloadControl::refresh);
    // The symbols are drawn in the palette's colours: again in a new one
    // (leaving full screen, a change of scheme).
    new PaletteFollower(*this, {QEvent::PaletteChange, QEvent::ApplicationPaletteChange},
                        [this](QWidget&) { refresh(); });
    // The signals report only later changes, so the first state is read here. state_ is still
    // hidden, so nothing springs.
    refresh();
}

// The order of the tests settles overlaps: the manager is asked before the library, so a video
// that is being fetched while a local file exists shows its progress. Within the manager, active
// wins over failed and failed over waiting.
DownloadControl::State DownloadControl::currentState() const {
    const auto& entry = env_.model.entryID();
    if (!entry)
        return State::hidden;
    const QString& id = *entry;
    if (const Downloads* downloads = env_.downloads) {
        if (downloads->active().contains(id))
            return State::active;
        if (downloads->failed().contains(id))
            return State::failed;
        if (downloads->isWaiting(id))
            return State::waiting;
    }
    if (Downloads::localFile(env_.library, id))
        return State::downloaded;
    return State::notDownloaded;
}

// May be called at any time and any number of times. The order inside matters: the outgoing part
// is handled while state_ still holds the old state, then the new state is stored and shown, and
// the incoming part is animated last, once it has its symbol and contents.
void DownloadControl::refresh() {
    const State state = currentState();
    const auto& entry = env_.model.entryID();
    const DownloadPhase phase =
        entry ? downloadPhase(*entry, env_.downloads, env_.library) : DownloadPhase::none;
    // Coming from hidden does not spring, so a video loaded into an empty player shows its part at
    // once; neither does a change while the control is out of sight.
    const bool springs = entry && phase != phase_ && state_ != State::hidden && isVisible();
    const bool reduce = env_.reduceMotion && env_.reduceMotion();
    // A move to another phase springs: each part goes and comes with its
    // own transition, the downloaded menu shrinking to 0.6 about its centre
    // as it fades, the others fading. The pictures play over the bar, so
    // one going out is not cut off by the control's new size.
    QWidget* const going = partOf(state_);
    QWidget* const coming = partOf(state);
    // A new phase alone is not enough: when the old and new states share a widget, there is
    // nothing to swap and it is updated in place.
    const bool swaps = springs && going != coming;
    const MotionAnimation spring = Motion::animation(Motion::bouncy(), reduce);
    const PresenceScene scene{.stage = parentWidget() ? parentWidget() : this};
    if (swaps && going)
        Motion::remove(*going, Motion::change(changeOf(state_), reduce), spring, scene);
    // Stored before the early return for hidden, so that the next video loaded is seen as coming
    // from hidden.
    phase_ = phase;
    state_ = state;

    // At most one of the five tests below holds, so the row is as wide as a single part.
    setVisible(state != State::hidden);
    active_->setVisible(state == State::active);
    retry_->setVisible(state == State::failed);
    waiting_->setVisible(state == State::waiting);
    downloaded_->setVisible(state == State::downloaded);
    download_->setVisible(state == State::notDownloaded);

    const QColor ink = palette().color(QPalette::ButtonText);
    switch (state) {
    case State::hidden:
        // No insertion is lost by returning here: hidden means no video is loaded, which already
        // makes springs and swaps false.
        return;
    // currentState() gives active, and likewise failed, only with a loaded video and a manager, so
    // entry and env_.downloads can be dereferenced in those cases.
    case State::active: {
        const Downloads::Active& running = env_.downloads->active().value(*entry);
        ring_->setValue(running.fraction);
        // The digits roll on their own spring as the percentage changes.
        percent_->roll(wholePercent(running.fraction), percentText(running.fraction, running.speed),
                       Motion::animation(Motion::spring(0.3, 0.85), reduce), reduce);
        setTintedSymbol(*cancel_, QStringLiteral("xmark.circle.fill"), ink);
        break;
    }
    case State::failed:
        setTintedSymbol(*retry_, QStringLiteral("exclamationmark.arrow.circlepath"),
                        canvasColor(CanvasColor::orange, palette()));
        // Attached on each refresh in this state, because the message belongs to the current
        // failure and may differ from the last one.
        HoverTip::attach(*retry_,
                         QStringLiteral("Download failed: ") +
                             env_.downloads->failed().value(*entry) +
                             QStringLiteral(" Click to try again"),
                         env_.clock);
        break;
    case State::waiting:
        setTintedSymbol(*waiting_, QStringLiteral("clock.arrow.circlepath"), ink);
        break;
    case State::downloaded:
        setTintedSymbol(*downloaded_, QStringLiteral("arrow.down.circle.fill"),
                        canvasColor(CanvasColor::green, palette()));
        break;
    case State::notDownloaded:
        setTintedSymbol(*download_, QStringLiteral("arrow.down.circle"), ink);
        break;
    }
    updateGeometry();
    if (swaps && coming)
        Motion::insert(*coming, Motion::change(changeOf(state), reduce), spring, scene);
}

// Takes the state as an argument, not from state_, because refresh() asks for both the old and the
// new part.
QWidget* DownloadControl::partOf(State state) const {
    switch (state) {
    case State::hidden:
        return nullptr;
    case State::active:
        return active_;
    case State::failed:
        return retry_;
    case State::waiting:
        return waiting_;
    case State::downloaded:
        return downloaded_;
    case State::notDownloaded:
        return download_;
    }
    return nullptr;
}

// Used for leaving and for arriving alike. Going from active to downloaded, the progress fades out
// with the plain change while the menu comes in from 0.6 of its size.
ViewChange DownloadControl::changeOf(State state) {
    if (state == State::downloaded)
        return ViewChange{.scale = 0.6, .anchor = QPointF(0.5, 0.5)};
    return ViewChange{};
}

// No outcome is awaited: progress or failure arrives later through the manager's signals.
void DownloadControl::requestDownload(DownloadQuality quality) {
    const auto& id = env_.model.entryID();
    if (!id || !env_.downloads)
        return;
    env_.downloads->request(*id, quality);
    env_.model.show(QStringLiteral("Downloading. It plays offline when it’s done"));
}

void DownloadControl::deleteDownload() {
    const auto entry = env_.model.entryID();
    if (!entry)
        return;
    // A copy, so the calls below all concern the same video even if the model moves to another
    // meanwhile.
    const QString id = *entry;
    Library& library = env_.library;
    // A file that vanished since the menu opened leaves only the record; a
    // file that could not be removed keeps it, so it is not left behind
    // unseen.
    if (const auto file = Downloads::localFile(library, id);
        file && !DownloadFiles::discardRecorded(*file, id)) {
        env_.model.show(QStringLiteral("The download couldn’t be moved to the Trash."));
        return;
    }
    // Reached only when no file was found or it was discarded. Redrawing is left to the library
    // signals connected in the constructor.
    library.update(id, true, [](LibraryEntry& stored) { stored.download.reset(); });
    library.decline(id);
}

} // namespace orvane
