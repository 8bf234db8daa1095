/*
 * Works out a video's badge as a plain value from the downloads and the library, and paints it in
 * a corner of the picture. The kind decides the width, the content and the texts. During a change,
 * paint draws a single capsule for both badges and lays the old content and the new over each
 * other, one fading as the other comes in. Nothing is remembered between paints: the caller brings
 * the earlier badge, the progress and the rolling number.
 */
#include "Browse/OfflineBadge.h"

#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Shell/RollingNumber.h"
#include "Shell/TextStyles.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr double padX = 5;
constexpr double padY = 3;
constexpr double margin = 6;
constexpr double glyph = 11; // the ring's and the symbols' size
constexpr double gap = 3;    // between the ring and the percentage

// Both the measuring in width() and the drawing in paintContent use this font; if they differed,
// the percentage might not fit its capsule.
QFont badgeFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return withMonospacedDigits(font);
}

void paintClock(QPainter& painter, const QRectF& box) {
    painter.setPen(QPen(Qt::white, 1.3));
    painter.setBrush(Qt::NoBrush);
    // The 1.3 pen reaches 0.65 to each side of its line, so an inset of 0.7 keeps the outline
    // within the box.
    painter.drawEllipse(box.adjusted(0.7, 0.7, -0.7, -0.7));
    const QPointF centre = box.center();
    painter.drawLine(centre, centre + QPointF(0, -box.height() * 0.32));
    painter.drawLine(centre, centre + QPointF(box.width() * 0.24, 0));
}

void paintDownloaded(QPainter& painter, const QRectF& box) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(box);
    // The arrow cut out of the disc, in the capsule's own dark colour.
    painter.setPen(QPen(QColor(40, 40, 40), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const double h = box.height() * 0.28;
    painter.drawLine(c + QPointF(0, -h), c + QPointF(0, h));
    QPainterPath head;
    head.moveTo(c + QPointF(-h * 0.8, h * 0.2));
    head.lineTo(c + QPointF(0, h));
    head.lineTo(c + QPointF(h * 0.8, h * 0.2));
    painter.drawPath(head);
}

void paintRing(QPainter& painter, const QRectF& box, double fraction) {
    const QRectF ring = box.adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 80), 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
    // therefore starts at the top and the minus sign runs clockwise: a fraction of 0.25 spans
    // -1440, a quarter turn.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
}

} // namespace

OfflineBadge OfflineBadge::of(const QString& id, const Downloads* downloads,
                              const Library& library) {
    OfflineBadge badge;
    // Without a download manager the library's record alone decides between downloaded and none.
    if (downloads) {
        const auto active = downloads->active().constFind(id);
        if (active != downloads->active().constEnd()) {
            badge.kind = Kind::running;
            // A fraction that is not a number (a job reporting before it
            // knows the length) shows as nothing done yet.
            const double fraction = std::isfinite(active->fraction) ? active->fraction : 0;
            badge.fraction = std::clamp(fraction, 0.0, 1.0);
            // Cutting off the decimals keeps 100% for a finished fraction: 0.999 still reads 99.
            badge.percent = static_cast<int>(std::trunc(badge.fraction * 100));
            return badge;
        }
        if (downloads->isWaiting(id)) {
            badge.kind = Kind::waiting;
            return badge;
        }
    }
    const auto entry = library.entries().constFind(id);
    // An entry may be in the library without a download record; the badge then stays hidden.
    if (entry != library.entries().constEnd() && entry->download)
        badge.kind = Kind::downloaded;
    return badge;
}

QString OfflineBadge::percentText() const {
    if (kind != Kind::running)
        return {};
    return QString::number(percent) + QLatin1Char('%');
}

QString OfflineBadge::symbol() const {
    switch (kind) {
    case Kind::waiting:
        return QStringLiteral("clock");
    case Kind::downloaded:
        return QStringLiteral("arrow.down.circle.fill");
    case Kind::none:
    case Kind::running:
        break;
    }
    return {};
}

QString OfflineBadge::toolTip() const {
    switch (kind) {
    case Kind::running:
        return QStringLiteral("Downloading");
    case Kind::waiting:
        return QStringLiteral("Waiting to download");
    case Kind::downloaded:
        return QStringLiteral("Downloaded: plays offline");
    case Kind::none:
        break;
    }
    return {};
}

double OfflineBadge::width() const {
    double content = glyph;
    // Room is kept for the longest text, so the capsule does not change width between 0% and 100%.
    if (kind == Kind::running)
        content += gap + QFontMetricsF(badgeFont()).horizontalAdvance(QStringLiteral("100%"));
    return content + 2 * padX;
}

QRectF OfflineBadge::frame(const QRectF& picture) const {
    const QSizeF size(width(), glyph + 2 * padY);
    // Placed from the right edge, so a wider capsule grows to the left. A clock badge is 21 by 17;
    // on a picture whose right edge is 320 and top 0 it starts at x 293, y 6.
    return QRectF(picture.right() - margin - size.width(), picture.top() + margin, size.width(),
                  size.height());
}

void OfflineBadge::paint(QPainter& painter, const QRectF& picture, const Change& change) const {
    const OfflineBadge* from = change.from;
    // A hidden badge still has to paint while a visible one is fading out.
    if (!isVisible() && !(from && from->isVisible()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF capsule = frame(picture);
    double capsuleOpacity = 1;
    const double p = change.progress;
    if (from) {
        // The capsule keeps the width of the side that shows something and
        // springs between two that both do.
        const double fromWidth = from->isVisible() ? from->width() : width();
        const double toWidth = isVisible() ? width() : from->width();
        // Progress beyond 1 carries the width past its goal: from 21 to 61 at 1.05 gives 63. The
        // floor of both paddings keeps a spring from making the capsule negative or thinner than
        // that.
        const double wide = std::max(fromWidth + (toWidth - fromWidth) * p, 2 * padX);
        capsule.setLeft(capsule.right() - wide);
        const double fromOpacity = from->isVisible() ? 1 : 0;
        const double toOpacity = isVisible() ? 1 : 0;
        capsuleOpacity = std::clamp(fromOpacity + (toOpacity - fromOpacity) * p, 0.0, 1.0);
    }
    // Multiplied into the painter's opacity, so a fade the caller has already set still holds.
    painter.setOpacity(painter.opacity() * capsuleOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    if (from) {
        // The old badge draws its percentage as plain text, since the roll belongs to the new one.
        // Once p reaches 1 its presence is 0 or less and it draws nothing.
        from->paintContent(painter, capsule, 1 - p, change.reduced, nullptr);
        paintContent(painter, capsule, p, change.reduced, change.percent);
    } else {
        paintContent(painter, capsule, 1, change.reduced, change.percent);
    }
    painter.restore();
}

void OfflineBadge::paintContent(QPainter& painter, const QRectF& capsule, double presence,
                                bool reduced, const NumberRoll* percent) const {
    if (presence <= 0 || !isVisible())
        return;
    painter.save();
    // Opacity stops at 1 when the spring overshoots, while the download mark's scale below uses
    // the raw presence and may briefly exceed full size.
    painter.setOpacity(painter.opacity() * std::min(presence, 1.0));
    const QRectF box(capsule.left() + padX, capsule.top() + padY, glyph, glyph);
    switch (kind) {
    case Kind::running: {
        paintRing(painter, box, fraction);
        painter.setPen(Qt::white);
        painter.setFont(badgeFont());
        // While the capsule is still narrow there may be no room left for text; the width then
        // stops at 0 instead of turning negative.
        const QRectF text(box.right() + gap, capsule.top(),
                          std::max(capsule.right() - padX - box.right() - gap, 0.0),
                          capsule.height());
        const Qt::Alignment alignment = Qt::AlignVCenter | Qt::AlignLeft;
        // The roll is used only when it stands for this badge's own number; otherwise the badge's
        // percentage is written directly.
        if (percent && percent->number() == this->percent)
            percent->paint(painter, text, alignment);
        else
            painter.drawText(text, static_cast<int>(alignment), percentText());
        break;
    }
    case Kind::waiting:
        paintClock(painter, box);
        break;
    case Kind::downloaded: {
        // The mark grows in from half its size about its centre.
        const double scale = reduced ? 1 : 0.5 + 0.5 * presence;
        painter.translate(box.center());
        painter.scale(scale, scale);
        painter.translate(-box.center());
        paintDownloaded(painter, box);
        break;
    }
    case Kind::none:
        break;
    }
    painter.restore();
}

} // namespace orvane
