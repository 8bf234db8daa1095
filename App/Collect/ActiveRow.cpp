/*
 * Shows one running download as a line of text, a bar and a Cancel button. The constructor builds
 * the widgets and then calls update(), which is also the way in for each later report: it rewrites
 * the text and hands the new fraction to the glide that drives the bar.
 */
#include "Collect/ActiveRow.h"

#include "Models/Formatters.h"
#include "Shell/ProgressGlide.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane {

QString ActiveRow::qualityName(DownloadQuality quality) {
    return quality == DownloadQuality::best ? QStringLiteral("Best") : QStringLiteral("1080p");
}

QString ActiveRow::detailText(const LibraryEntry& entry, const Downloads::Active& active) {
    // Non-finite fractions become 0 before the cast to int below, which would be undefined for
    // NaN.
    const double fraction =
        std::clamp(std::isfinite(active.fraction) ? active.fraction : 0.0, 0.0, 1.0);
    QString text = QString::number(static_cast<int>(fraction * 100)) + QStringLiteral("% · ") +
                   qualityName(active.quality);
    if (active.speed && std::isfinite(*active.speed) && *active.speed > 0) {
        // Speed counts seconds of video per second: at 0.4 of a 600 second video and speed 2, 360
        // seconds remain and take 180.
        const double left = (1 - fraction) * entry.meta.duration / *active.speed;
        text += QStringLiteral(" · about ") + fmtDuration(left) + QStringLiteral(" left");
    }
    return text;
}

ActiveRow::ActiveRow(const ViewEnvironment& env, const LibraryEntry& entry,
                     const Downloads::Active& active, QWidget* parent)
    : OfflineRow(env, entry, parent), progress_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("offline-active-") + entry.id);
    progress_->setObjectName(QStringLiteral("offline-progress"));
    progress_->setTextVisible(false);
    glide_ = std::make_unique<ProgressGlide>(*progress_, env.reduceMotion);
    progress_->setFixedWidth(120);
    progress_->setMaximumHeight(8);
    addTrailing(progress_);
    QPushButton* cancel = addButton(QStringLiteral("Cancel"), QStringLiteral("offline-cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (env_.downloads)
            env_.downloads->cancel(id());
    });
    // Has to come last, because update() uses glide_.
    update(entry, active);
}

// Defined here because the header only declares ProgressGlide, and unique_ptr needs the complete
// type to delete it.
ActiveRow::~ActiveRow() = default;

void ActiveRow::update(const LibraryEntry& entry, const Downloads::Active& active) {
    show(entry, detailText(entry, active), secondaryColor(palette()));
    // Reads the old flag and sets it in one step, so the first update jumps and later ones glide.
    if (std::exchange(shown_, true))
        glide_->moveTo(active.fraction);
    else
        glide_->jumpTo(active.fraction);
}

} // namespace orvane
