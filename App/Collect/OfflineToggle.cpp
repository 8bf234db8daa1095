/*
 * Joins a check box and a status line to two sources: the library's entries, which tell whether
 * the video is on disk, and the download manager, which may be absent. Signals from either lead to
 * refresh(), which works out the whole display anew. A change of the switch goes to switched(),
 * which passes an order to the models and then calls refresh() as well, so the box ends up showing
 * their state and not the click. Both paths judge the current state through isOn().
 */
#include "Collect/OfflineToggle.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Shell/TextStyles.h"
#include "Shell/ToggleBox.h"
#include "Shell/ViewEnvironment.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The bar moves in tenths of a percent, finer than the whole percentages written beside it.
constexpr int progressSteps = 1000;

// The size is worked out from the quality in the rules now, so a change of that rule changes the
// text at the next refresh. A video without a library entry counts as 0 long.
QString estimateText(const Library& library, const QString& id) {
    const DownloadQuality quality = library.org().rules.quality;
    const auto entry = library.entries().constFind(id);
    const double duration = entry == library.entries().cend() ? 0.0 : entry->meta.duration;
    const QString label = quality == DownloadQuality::best
                              ? QStringLiteral("Best · up to 4K")
                              : QStringLiteral("1080p · plays anywhere");
    return label + QStringLiteral(" · about ") + fmtBytes(Downloads::estimate(duration, quality));
}

// The whole percentage, truncated; a hair of slack keeps 0.29 from reading
// 28 through the binary fraction's rounding.
int wholePercent(double fraction) {
    // A NaN would pass through clamp() unchanged, and turning it into an int is undefined, so it
    // is caught first. Infinity also reads 0 here, not 100.
    if (!std::isfinite(fraction))
        return 0;
    // 0.29 * 100.0 comes out just under 29, and the added 1e-9 lifts it over before floor(). 0.999
    // still gives 99, so 100 is kept for a download that is practically complete.
    return static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0 + 1e-9));
}

} // namespace

OfflineToggle::OfflineToggle(const ViewEnvironment& env, QString id, QWidget* parent)
    : QWidget(parent), env_(env), id_(std::move(id)) {
    setObjectName(QStringLiteral("offlineToggle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    toggle_ = new ToggleBox(QStringLiteral("Download for offline"), this);
    toggle_->setObjectName(QStringLiteral("save-offline"));
    column->addWidget(toggle_);

    auto* statusLine = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(statusLine);
    statusLayout->setContentsMargins(20, 0, 0, 0);
    statusLayout->setSpacing(0);

    progressRow_ = new QWidget(statusLine);
    progressRow_->setObjectName(QStringLiteral("offlineProgressRow"));
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressRow_);
    progress_->setObjectName(QStringLiteral("offlineProgress"));
    progress_->setRange(0, progressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progressLayout->addWidget(progress_, 1);
    percent_ = new QLabel(progressRow_);
    percent_->setObjectName(QStringLiteral("offlinePercent"));
    percent_->setTextFormat(Qt::PlainText);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits of one width, so the percentage does not jitter as it counts.
    const QFont digits = withMonospacedDigits(styledFont(percent_->font(), TextStyle::caption));
    percent_->setFont(digits);
    // Room for the widest text is reserved from the start, so the bar beside it keeps its length
    // when the percentage gains a digit.
    percent_->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("100%")));
    applyTextLevel(*percent_, TextLevel::secondary);
    progressLayout->addWidget(percent_);
    statusLayout->addWidget(progressRow_);

    status_ = new QLabel(statusLine);
    status_->setObjectName(QStringLiteral("offlineStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    applyTextStyle(*status_, TextStyle::caption);
    statusLayout->addWidget(status_);
    column->addWidget(statusLine);

    // The new value is not used: the models say what the switch shows, and
    // the switch acts on what it showed. Any change by the user counts, by
    // a click, a key or assistive technology's Toggle.
    connect(toggle_, &QCheckBox::toggled, this, [this] { switched(); });
    Library& library = env_.library;
    connect(&library, &Library::entriesChanged, this, &OfflineToggle::refresh);
    connect(&library, &Library::orgChanged, this, &OfflineToggle::refresh);
    // This signal names one entry, so changes to other videos are passed over; the other signals
    // carry no such filter and always refresh.
    connect(&library, &Library::entryChanged, this, [this](const QString& changed) {
        if (changed == id_)
            refresh();
    });
    // Without a manager there is nothing to follow here, and refresh() disables the switch.
    if (Downloads* downloads = env_.downloads) {
        connect(downloads, &Downloads::activeChanged, this, &OfflineToggle::refresh);
        connect(downloads, &Downloads::queueChanged, this, &OfflineToggle::refresh);
        connect(downloads, &Downloads::failedChanged, this, &OfflineToggle::refresh);
    }
    refresh();
}

bool OfflineToggle::downloaded() const {
    const auto entry = env_.library.entries().constFind(id_);
    return entry != env_.library.entries().cend() && entry->download.has_value();
}

// Waiting and running count alike, which is why the switch shows on from the moment the video is
// queued. Without a manager the answer is false.
bool OfflineToggle::busy() const {
    const Downloads* downloads = env_.downloads;
    return downloads && (downloads->active().contains(id_) || downloads->isWaiting(id_));
}

// isVisibleTo() asks whether the row would show if this widget did, so the right text is given
// even while the popover around it is hidden.
QString OfflineToggle::statusText() const {
    return progressRow_->isVisibleTo(this) ? percent_->text() : status_->text();
}

// By the time this runs the box has already flipped, but isOn() reads the models, which still hold
// the state from before the user acted. Off therefore means a wish to download, and on a wish to
// stop or remove.
void OfflineToggle::switched() {
    Downloads* downloads = env_.downloads;
    if (!downloads)
        return;
    if (!isOn()) {
        // Asking anew forgets an earlier failure; the library's organise
        // hook then has the manager queue the video.
        downloads->request(id_);
    } else if (busy()) {
        downloads->cancel(id_);
    } else {
        // Only a finished download gets here, since a waiting or running one was cancelled above.
        downloads->trash(id_);
        env_.library.decline(id_);
    }
    // Sets the box back to what the models say, also when the order changed nothing in them.
    refresh();
}

// Goes through the states in order of precedence and stops at the first that fits: running,
// waiting, on disk, failed, else the estimate. A failure is thus shown only when the video is
// neither under way nor downloaded.
void OfflineToggle::refresh() {
    {
        // Otherwise setChecked() would emit toggled, and switched() would take the update for an
        // order by the user.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(isOn());
    }
    // Nothing can download without a manager.
    toggle_->setEnabled(env_.downloads != nullptr);

    const Downloads* downloads = env_.downloads;
    // Without a manager this is an empty iterator that must not be read; the test of downloads in
    // running comes first and keeps it from being compared or followed.
    const auto active = downloads ? downloads->active().constFind(id_)
                                  : QHash<QString, Downloads::Active>::const_iterator();
    const bool running = downloads && active != downloads->active().cend();
    progressRow_->setVisible(running);
    status_->setVisible(!running);
    // One label serves several states, so the colour set for a failure has to be undone on each
    // pass before another text is shown.
    applyTextLevel(*status_, TextLevel::secondary);
    if (running) {
        const double fraction = active->fraction;
        // The bar rounds where the label truncates: at 0.9996 the bar is full with 1000 steps
        // while the label still reads 99%.
        progress_->setValue(static_cast<int>(std::lround(
            std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * progressSteps)));
        percent_->setText(QString::number(wholePercent(fraction)) + QStringLiteral("%"));
        return;
    }
    if (downloads && downloads->isWaiting(id_)) {
        status_->setText(QStringLiteral("Waiting for the download before it"));
        return;
    }
    if (const auto entry = env_.library.entries().constFind(id_);
        entry != env_.library.entries().cend() && entry->download) {
        status_->setText(QStringLiteral("On this computer · ") + fmtBytes(entry->download->bytes) +
                         QStringLiteral(". Plays without internet."));
        return;
    }
    if (downloads) {
        if (const auto failure = downloads->failed().constFind(id_);
            failure != downloads->failed().cend()) {
            status_->setText(QStringLiteral("Failed: ") + *failure);
            applyTextColor(*status_, QColor(0xff, 0x95, 0x00));
            return;
        }
    }
    status_->setText(estimateText(env_.library, id_));
}

} // namespace orvane
