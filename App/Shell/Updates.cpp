/*
 * Connects the Pellmor updater to the application: it builds the configuration, holds the one
 * checker and supplies the menu action and the banner that use it. Showing a watched window or
 * choosing the menu action posts a check to the event loop, and both paths reach the checker
 * through checker(), which creates it on first use. enabled() decides whether the due check
 * starts, the menu action is enabled and the banner is wanted.
 */
#include "Shell/Updates.h"

#include "Pellmor/AppUpdater.h"
#include "Pellmor/BundleInfo.h"
#include "Pellmor/SystemVersion.h"
#include "PellmorUI/UpdateAlert.h"
#include "Platform/Async/NextEventLoopPass.h"
#include "Platform/Defaults/Defaults.h"
#include "Platform/Places/Places.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/UpdateGate.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QPalette>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace orvane::Updates {
namespace {

constexpr double checkInterval = 86400;
// In seconds, so this is the one day that checker() lets leftover staging stay.
constexpr double staleStagingAge = 86400;

// The watched window is the filter's parent, so the filter goes when the window does. It returns
// false so that the window still receives its events. Shows caused by the window system, such as
// restoring a minimised window, count too.
class ShowWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Show)
            startDueCheck();
        return false;
    }
};

} // namespace

QUrl makeManifestURL(const QString& host, const QString& feedOverride) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QLatin1String(feedPath));
    if (!feedOverride.isEmpty()) {
        // Only scheme, host and port are taken; the override's own path is dropped and feedPath
        // stays. An override on port 8080 gives port 8080, and one without a port gives -1, which
        // leaves the port unset.
        const QUrl feed(feedOverride);
        url.setScheme(feed.scheme());
        url.setHost(feed.host());
        url.setPort(feed.port());
    }
    return url;
}

const QUrl& manifestURL() {
    static const QUrl url =
        makeManifestURL(QStringLiteral(ORVANE_UPDATE_HOST), qEnvironmentVariable(testFeedVariable));
    return url;
}

pellmor::UpdaterConfiguration configuration() {
    // The values are matched by position, so their order must follow the fields of
    // UpdaterConfiguration.
    return {QStringLiteral("Orvane"),
            QLatin1String(bundleIdentifier),
            QStringLiteral(ORVANE_SIGNING_TEAM),
            manifestURL(),
            checkInterval,
            // The helper exchanges the bundles in one step; the shell
            // script's two moves leave no application between them.
            pellmor::SwapStrategy::helper(QLatin1String(swapHelper), {}),
            {QStringLiteral("bin/orvane"), QStringLiteral("Resources/engine/python/bin/python3"),
             QStringLiteral("Resources/engine/orvane-jsc"),
             QStringLiteral("libexec/TrelixService/Cinderjob"),
             QStringLiteral("libexec/orvane-pagescan"), QLatin1String(swapHelper)},
            &Defaults::standard(),
            QLatin1String(automaticChecksKey),
            QLatin1String(lastCheckKey)};
}

pellmor::UpdateChecker& checker() {
    // The static's initialiser runs once, even if several threads arrive together, so the clean-up
    // is queued once per process. Without a bundle the clean-up is skipped, but the checker is
    // still created.
    static pellmor::UpdateChecker* const shared = [] {
        const QString bundle = Places::bundleRoot();
        // On a worker: the window's thread never waits on the disk.
        if (!bundle.isEmpty())
            QThreadPool::globalInstance()->start([bundle] {
                pellmor::AppUpdater::finishInterruptedSwaps(bundle);
                pellmor::AppUpdater::sweepStaleStaging(
                    bundle, {QLatin1String(pellmor::AppUpdater::stagingPrefix)}, staleStagingAge,
                    QDateTime::currentDateTime());
            });
        // Never deleted: see the header.
        return new pellmor::UpdateChecker(configuration(),
                                          pellmor::BundleInfo::shortVersionString(bundle),
                                          pellmor::SystemVersion::current());
    }();
    return *shared;
}

bool isEnabled(const std::optional<QString>& identifier, const QStringList& arguments,
               const std::optional<QString>& tourDir) {
    // One rule for the whole application: the start-up's gate decides.
    const EnvironmentLookup env = [tourDir](const QString& name) -> std::optional<QString> {
        // Answers for the tour variable alone and reports other names as unset, so the result
        // depends on the values passed in and not on the process's environment.
        if (name == QLatin1String("ORVANE_TOUR_DIR"))
            return tourDir;
        return std::nullopt;
    };
    return UpdateGate::enabledFor(identifier.value_or(QString()), arguments, env);
}

bool enabled() {
    const QString bundle = Places::bundleRoot();
    const std::optional<QString> identifier =
        bundle.isEmpty() ? std::nullopt : pellmor::BundleInfo::text(bundle, "identifier");
    // qEnvironmentVariable() returns an empty string both for an unset variable and for one set to
    // nothing; the test keeps the two apart for the gate.
    const std::optional<QString> tourDir =
        qEnvironmentVariableIsSet("ORVANE_TOUR_DIR")
            ? std::optional<QString>(qEnvironmentVariable("ORVANE_TOUR_DIR"))
            : std::nullopt;
    return isEnabled(identifier, QCoreApplication::arguments(), tourDir);
}

void startDueCheck() {
    // Returning before checker() is reached means that a show with updating off neither creates
    // the checker nor starts its disk clean-up.
    if (!enabled())
        return;
    // A task start is posted, never run inside the show that asked for it.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { checker().checkIfDue(Date::now()); });
}

// Each call installs another filter, so call it once per window; a second call would start two due
// checks on every show.
void checkOnEveryShow(QWidget& window) {
    window.installEventFilter(new ShowWatcher(&window));
}

QAction* makeCheckForUpdatesAction(QObject* parent) {
    auto* action = new QAction(QStringLiteral("Check for Updates…"), parent);
    action->setObjectName(QStringLiteral("checkForUpdates"));
    action->setMenuRole(QAction::ApplicationSpecificRole);
    action->setEnabled(enabled());
    QObject::connect(action, &QAction::triggered, action, [] {
        // Posted, so the check starts after the click has been handled. The application is the
        // context, so it runs even if the action is gone by then. The returned task is dropped,
        // and the coroutine carries on without it.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { checkForUpdatesNow(); });
    });
    return action;
}

// The opener is taken by value because it is used after the coroutine has been suspended, when a
// caller's reference could have expired.
QCoro::Task<void> checkForUpdatesNow(pellmor::UpdateAlert::Opener open) {
    pellmor::UpdateChecker& updates = checker();
    auto checking = updates.check(Date::now());
    co_await checking;
    // The alert nests a modal loop: leave the fetch's completion first.
    co_await nextEventLoopPass();
    // The outcome is read from the checker's state, not from the awaited result.
    pellmor::UpdateAlert::present(updates, open);
}

bool showsBanner(bool fullScreen) {
    return enabled() && !fullScreen;
}

pellmor::UpdateBanner* makeBanner(const QPalette& palette,
                                  pellmor::UpdateBanner::Transition transition, QWidget* parent) {
    QColor hairline = palette.color(QPalette::WindowText);
    hairline.setAlphaF(0.1f);
    return new pellmor::UpdateBanner(checker(), palette.color(QPalette::Highlight), hairline,
                                     std::move(transition), pellmor::UpdateAlert::openInBrowser,
                                     parent);
}

pellmor::UpdateBanner::Transition bannerTransition(std::function<bool()> reduceMotion) {
    return [reduceMotion = std::move(reduceMotion)](QWidget& banner, bool entering) {
        // Asked at each transition, so a changed setting applies from the next one. An empty
        // function counts as motion allowed.
        const bool reduce = reduceMotion && reduceMotion();
        const MotionAnimation quick = Motion::animation(Motion::quick(), reduce);
        const ViewChange fromTop = Motion::change({.edge = Qt::TopEdge}, reduce);
        QWidget* slot = banner.parentWidget();
        // The stage is the slot's parent, so the drawing is not confined to a slot that shrinks.
        // Without that parent it is the slot itself, and null for a banner with no parent.
        const PresenceScene scene{.stage = slot && slot->parentWidget() ? slot->parentWidget()
                                                                          : slot};
        // Leaving calls remove() before the banner is hidden, and entering calls insert() after it
        // is shown, so both begin with the banner set visible. Keep this order around
        // setVisible().
        if (!entering)
            Motion::remove(banner, fromTop, quick, scene);
        banner.setVisible(entering);
        if (entering)
            Motion::insert(banner, fromTop, quick, scene);
    };
}

QWidget* makeBannerSlot(const QPalette& palette, pellmor::UpdateBanner::Transition transition,
                        QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(QStringLiteral("updateBannerSlot"));
    // The slot may not grow beyond its content's height. With margins and spacing at zero, a
    // hidden banner leaves it no height at all.
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeBanner(palette, std::move(transition), slot));
    return slot;
}

} // namespace orvane::Updates

#include "Updates.moc"
