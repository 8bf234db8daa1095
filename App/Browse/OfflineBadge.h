// The small dark capsule over a thumbnail's top-trailing corner that tells
// where a video stands with its offline copy: a ring and a percentage while
// it downloads, a clock while it waits, a download mark once it is on this
// computer, nothing otherwise. Painted by the thumbnail, so the cards and
// the rows that draw thumbnails in a delegate show the same badge.
#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace orvane {

class Downloads;
class Library;

struct OfflineBadge {
    enum class Kind { none, running, waiting, downloaded };

    Kind kind = Kind::none;
    double fraction = 0; // running: 0…1
    int percent = 0;     // running: the fraction in whole percent, rounded down

    // Running wins over waiting, waiting over downloaded; a failed download
    // and an id outside the library show nothing.
    static OfflineBadge of(const QString& id, const Downloads* downloads, const Library& library);

    bool isVisible() const { return kind != Kind::none; }
    // "42%" while running; empty otherwise.
    QString percentText() const;
    // The symbol shown: "clock" or "arrow.down.circle.fill"; empty otherwise.
    QString symbol() const;
    // The tip while the badge shows something; empty while it is hidden, so a
    // hidden badge never claims the video plays offline.
    QString toolTip() const;

    // The capsule's frame when placed in the picture's top-trailing corner.
    QRectF frame(const QRectF& picture) const;
    // Draws the capsule; nothing when hidden.
    void paint(QPainter& painter, const QRectF& picture) const;

    bool operator==(const OfflineBadge&) const = default;
};

} // namespace orvane
