// The picture of one video wherever the library shows videos as pictures:
// the thumbnail in a 16:9 frame with rounded corners and its four marks
// (length, offline badge, watched bar, playing mark). One paint function
// draws it, for the widget and for the delegates of rows that draw it
// themselves; the picture comes from the shared ThumbnailImages.
#pragma once

#include "Browse/OfflineBadge.h"
#include "Models/LibraryEntry.h"

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace orvane {

class Downloads;
class Library;
class PlayerModel;

// What a thumbnail shows over its picture; a pure function of the entry,
// the player and the download state.
struct ThumbnailMarks {
    std::optional<QUrl> image;      // the picture's address
    QString length;                 // empty when the duration is unknown
    double watched = 0;             // the watched bar's fraction; 0: no bar
    std::optional<QString> playing; // "Playing" or "Paused" on the loaded video
    OfflineBadge badge;

    static ThumbnailMarks of(const LibraryEntry& entry, const PlayerModel& model,
                             const Downloads* downloads, const Library& library);
    bool operator==(const ThumbnailMarks&) const = default;
};

class MotionValue;
class NumberRoll;

class Thumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8;

    // The whole thumbnail in frame (the picture fills it at 16:9 and is cut,
    // never letterboxed; a null image draws the faint placeholder).
    // badge: the offline badge's change as it plays, for a thumbnail that
    // animates it.
    static void paint(QPainter& painter, const QRectF& frame, const QImage& image,
                      const ThumbnailMarks& marks, const QPalette& palette,
                      const OfflineBadge::Change& badge = {});

    // reduceMotion: asked when the offline badge changes.
    Thumbnail(PlayerModel& model, const Library& library, const Downloads* downloads,
              QWidget* parent = nullptr, std::function<bool()> reduceMotion = {});
    ~Thumbnail() override;

    void setEntry(const LibraryEntry& entry);
    const LibraryEntry& entry() const { return entry_; }
    // Reads the marks again; repaints only when they changed.
    void refresh();
    const ThumbnailMarks& marks() const { return marks_; }
    // The offline badge's change as it stands now.
    OfflineBadge::Change badgeChange() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {240, 135}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void changeBadge(const OfflineBadge& from, const OfflineBadge& to);

    PlayerModel& model_;
    const Library& library_;
    const Downloads* downloads_;
    LibraryEntry entry_;
    ThumbnailMarks marks_;
    // The picture fades in over its placeholder when it arrives after the
    // placeholder was drawn.
    MotionValue* pictureIn_;
    std::optional<QUrl> placeholderFor_; // the picture a placeholder stood for
    std::function<bool()> reduceMotion_;
    // The offline badge: the one it changes from, how far the change is
    // (0 the old badge, 1 the new) and the percentage's roll.
    OfflineBadge badgeFrom_;
    MotionValue* badgeIn_;
    bool badgeReduced_ = false;
    std::unique_ptr<NumberRoll> percent_;
};

} // namespace orvane
