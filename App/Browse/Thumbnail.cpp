/*
 * Draws a video's picture with its marks on top, both through a static paint() that needs no
 * widget and as a widget that keeps the marks current. setEntry() and refresh() build the marks
 * with ThumbnailMarks::of(); a changed badge goes to changeBadge(), which sets up the animation
 * values. These ask for a repaint as they move, and paintEvent() reads them along with marks_. A
 * picture that is not there yet is replaced by a plain fill and faded in once it has loaded.
 */
#include "Browse/Thumbnail.h"

#include "Browse/ThumbnailImages.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"
#include "Shell/Motion.h"
#include "Shell/MotionValue.h"
#include "Shell/RollingNumber.h"
#include "Shell/TextStyles.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace orvane {

namespace {

// The size is fixed in pixels, so the marks do not grow with the application font.
QFont markFont(QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(weight);
    return font;
}

// A frame of 320 x 200 gives 320 x 180, placed 10 down; one of 320 x 90 is too low for that and
// gives 160 x 90, placed 80 in.
QRectF pictureFrame(const QRectF& frame) {
    // 16:9 inside the offered space, centred.
    QSizeF size(frame.width(), frame.width() * 9 / 16);
    if (size.height() > frame.height())
        size = QSizeF(frame.height() * 16 / 9, frame.height());
    return QRectF(frame.left() + (frame.width() - size.width()) / 2,
                  frame.top() + (frame.height() - size.height()) / 2, size.width(), size.height());
}

} // namespace

ThumbnailMarks ThumbnailMarks::of(const LibraryEntry& entry, const PlayerModel& model,
                                  const Downloads* downloads, const Library& library) {
    ThumbnailMarks marks;
    marks.image = VideoKey::thumbURL(entry.meta.id, entry.meta.thumbnail);
    const double duration = entry.meta.duration;
    // Without a known duration there is neither a length nor a bar, which also keeps the division
    // from a zero. A position of 90 in 360 gives 0.25, and one past the end is held at 1.
    if (duration > 0) {
        marks.length = fmtTime(duration);
        if (!entry.finished && entry.position > 0)
            marks.watched = std::min(entry.position / duration, 1.0);
    }
    // Set for a paused video too: the mark tells that the entry is the player's current one, and
    // its text tells the state.
    if (model.entryID() && *model.entryID() == entry.id)
        marks.playing = model.isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
    marks.badge = OfflineBadge::of(entry.id, downloads, library);
    return marks;
}

void Thumbnail::paint(QPainter& painter, const QRectF& frame, const QImage& image,
                      const ThumbnailMarks& marks, const QPalette& palette,
                      const OfflineBadge::Change& badge) {
    const QRectF picture = pictureFrame(frame);
    // The clip, pen, brush and font set below must not reach the caller's painter; paintEvent()
    // runs this twice on the same one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, cornerRadius, cornerRadius);
    painter.setClipPath(rounded);
    painter.fillRect(picture, quaternaryColor(palette));
    if (!image.isNull()) {
        // Fill the frame exactly; another shape is stretched to it.
        painter.drawImage(picture, image);
    }

    if (!marks.length.isEmpty()) {
        painter.setFont(withMonospacedDigits(markFont(QFont::DemiBold)));
        const QFontMetricsF metrics(painter.font());
        // Room for the text plus 5 at each side and 1 above and below. The label ends 6 above the
        // picture's bottom edge, so it stays clear of the watched bar, which is 3 high.
        const QSizeF size(metrics.horizontalAdvance(marks.length) + 10, metrics.height() + 2);
        const QRectF label(picture.right() - 6 - size.width(), picture.bottom() - 6 - size.height(),
                           size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 184));
        painter.drawRoundedRect(label, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, marks.length);
    }

    marks.badge.paint(painter, picture, badge);

    if (marks.watched > 0) {
        // Inside the clip, so the bar follows the picture's rounded bottom.
        const QRectF track(picture.left(), picture.bottom() - 3, picture.width(), 3);
        painter.fillRect(track, QColor(255, 255, 255, 89));
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * marks.watched, 3),
                         QColor(0xff, 0x3b, 0x30));
    }

    if (marks.playing) {
        painter.setFont(markFont(QFont::Bold));
        const QFontMetricsF metrics(painter.font());
        const QSizeF size(metrics.horizontalAdvance(*marks.playing) + 12, metrics.height() + 4);
        const QRectF capsule(picture.left() + 6, picture.top() + 6, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0x3b, 0x30));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setPen(Qt::white);
        painter.drawText(capsule, Qt::AlignCenter, *marks.playing);
    }
    painter.restore();
}

Thumbnail::Thumbnail(PlayerModel& model, const Library& library, const Downloads* downloads,
                     QWidget* parent, std::function<bool()> reduceMotion)
    : QWidget(parent), model_(model), library_(library), downloads_(downloads),
      reduceMotion_(std::move(reduceMotion)),
      badgeIn_(new MotionValue(*this, 1, [this](double) { update(); })),
      percent_(std::make_unique<NumberRoll>(*this)) {
    setObjectName(QStringLiteral("thumbnail"));
    pictureIn_ = new MotionValue(*this, 1, [this](double) { update(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&model_, &PlayerModel::videoChanged, this, &Thumbnail::refresh);
    connect(&model_, &PlayerModel::playingChanged, this, &Thumbnail::refresh);
    // The image store is shared, so loads for other pictures arrive here as well and are ignored.
    // The repaint fetches the image and starts its fade.
    connect(&ThumbnailImages::shared(), &ThumbnailImages::loaded, this, [this](const QUrl& url) {
        if (marks_.image == url)
            update();
    });
}

Thumbnail::~Thumbnail() = default;

void Thumbnail::setEntry(const LibraryEntry& entry) {
    // Another video's badge is not a change of this one's.
    const bool sameVideo = entry.id == entry_.id;
    entry_ = entry;
    // For another video the marks are set without changeBadge(), and badge and percentage jump to
    // their final state, so nothing animates from the previous video's values.
    if (!sameVideo) {
        marks_ = ThumbnailMarks::of(entry_, model_, downloads_, library_);
        badgeIn_->jumpTo(1);
        percent_->jumpTo(marks_.badge.percent, marks_.badge.percentText());
        update();
        return;
    }
    refresh();
}

// Equal marks end it here, so player signals that concern another video cost no repaint. The old
// badge is copied before marks_ is replaced, because changeBadge() needs both.
void Thumbnail::refresh() {
    ThumbnailMarks marks = ThumbnailMarks::of(entry_, model_, downloads_, library_);
    if (marks == marks_)
        return;
    const OfflineBadge before = marks_.badge;
    marks_ = std::move(marks);
    changeBadge(before, marks_.badge);
    update();
}

void Thumbnail::changeBadge(const OfflineBadge& from, const OfflineBadge& to) {
    const bool reduce = reduceMotion_ && reduceMotion_();
    // The badge itself does not change here; at most its percentage rolls on. A change of kind,
    // further down, sets the percentage at once and animates the badge.
    if (from.kind == to.kind) {
        if (to.kind == OfflineBadge::Kind::running)
            percent_->rollTo(to.percent, to.percentText(),
                             Motion::animation(Motion::spring(0.3, 0.85), reduce), reduce);
        return;
    }
    percent_->jumpTo(to.percent, to.percentText());
    // Back to the badge it is leaving: the change turns round from where
    // it is. Any other badge starts a change from the one more in sight, so
    // two changes in one go (the running entry dropped, then the download
    // recorded) play as one.
    const bool changing = badgeIn_->isRunning();
    const bool turning = changing && badgeFrom_.kind == to.kind;
    // Say A is turning into B and has reached 0.3 when A comes back: the new change runs from B to
    // A and starts at 0.7, which is the same mix. If C comes instead, the change starts at 0 from
    // A when below 0.5, else from B.
    const double start = turning ? 1 - badgeIn_->value() : 0;
    if (turning || !changing || badgeIn_->value() >= 0.5)
        badgeFrom_ = from;
    badgeReduced_ = reduce;
    badgeIn_->jumpTo(start);
    badgeIn_->animateTo(1, Motion::animation(Motion::bouncy(), reduce));
}

// The result points into this thumbnail, so it is meant for the paint at hand and not to be kept.
// Without a running change there is no badge to leave.
OfflineBadge::Change Thumbnail::badgeChange() const {
    return {.from = badgeIn_->isRunning() ? &badgeFrom_ : nullptr,
            .progress = badgeIn_->value(),
            .reduced = badgeReduced_,
            .percent = percent_.get()};
}

void Thumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage image = marks_.image ? ThumbnailImages::shared().image(*marks_.image) : QImage();
    // Remembers which image was missing, so that only a picture whose placeholder was on screen
    // fades in. One that is there at the first paint shows at once, and a running fade is not cut
    // short by repaints.
    if (image.isNull()) {
        placeholderFor_ = marks_.image;
        pictureIn_->jumpTo(0);
    } else if (placeholderFor_ && placeholderFor_ == marks_.image) {
        // Loaded since the placeholder showed: an ease-out of 0.2 s.
        placeholderFor_.reset();
        pictureIn_->animateTo(1, Motion::easeOut(0.2));
    } else if (!pictureIn_->isRunning()) {
        pictureIn_->jumpTo(1);
    }
    const double in = std::clamp(pictureIn_->value(), 0.0, 1.0);
    const OfflineBadge::Change badge = badgeChange();
    // During the fade the placeholder is painted in full first and the picture laid over it at the
    // opacity reached. The marks are part of both passes, so they do not fade with the picture.
    if (in < 1) {
        paint(painter, rect(), QImage(), marks_, palette(), badge);
        painter.setOpacity(in);
    }
    paint(painter, rect(), image, marks_, palette(), badge);
}

bool Thumbnail::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Only the badge has a tip of its own, and only while it shows.
        const auto* help = static_cast<QHelpEvent*>(event);
        // Uses the same pictureFrame() as paint(), so the tip's area is where the badge is drawn.
        // Elsewhere the base class handles the event.
        const QRectF badge = marks_.badge.frame(pictureFrame(rect()));
        if (marks_.badge.isVisible() && badge.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), marks_.badge.toolTip(), this);
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace orvane
