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
class NumberRoll;

struct OfflineBadge;

// A change of badge as it plays, from the badge shown before to the one
// drawn. A new kind springs: the capsule's width and opacity follow
// progress, the old content fades out as the new one fades in, the
// download mark also scaling from half its size unless motion is reduced.
// Within a kind the percentage rolls.
struct OfflineBadgeChange {
    const OfflineBadge* from = nullptr; // none: nothing is changing
    double progress = 1;                // may pass 1 on the spring
    bool reduced = false;
    const NumberRoll* percent = nullptr; // the percentage as it rolls
};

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

    using Change = OfflineBadgeChange;
    // Draws the capsule; nothing when hidden and not changing.
    void paint(QPainter& painter, const QRectF& picture, const Change& change = {}) const;

    bool operator==(const OfflineBadge&) const = default;

private:
    double width() const;
    void paintContent(QPainter& painter, const QRectF& capsule, double presence, bool reduced,
                      const NumberRoll* percent) const;
};

} // namespace orvane
