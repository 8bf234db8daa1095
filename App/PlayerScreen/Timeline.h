// The ordinary timeline of a video of known length: click or drag to seek,
// hover to see the time, the chapter and a preview picture of that moment.
// The bar is TimelineCanvas; the bubble over the hovered point is
// TimelineBubble. A preview is loaded when the hovered point needs another
// picture (previewKey()); a load that is overtaken by a newer key, by
// another video or by the pointer leaving never shows its picture. Tab
// reaches it; assistive technology reads it as a slider of the position.
#pragma once

#include "PlayerScreen/TimelinePreviews.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <stop_token>

namespace orvane {

class PlayerModel;
class TimelineBubble;
class TimelineCanvas;
struct ViewEnvironment;

class Timeline : public QWidget {
    Q_OBJECT
public:
    static constexpr double bubbleInset = 98; // half the picture and 2 more
    static constexpr std::chrono::milliseconds frameWait{60};

    Timeline(const ViewEnvironment& env, PreviewSource previews, QWidget* parent = nullptr);
    ~Timeline() override;

    PlayerModel& model() const;
    std::optional<double> hoverX() const { return hoverX_; }
    const std::optional<QImage>& preview() const { return preview_; }
    TimelineCanvas& canvas() const { return *canvas_; }
    // The bubble while hovered; none otherwise.
    TimelineBubble* bubble() const;

    // The hover label's text for hoverX.
    QString hoverText(double x) const;
    // Where the bubble's centre goes for hoverX on a timeline this wide.
    static double bubbleCentre(double hoverX, double width);

protected:
    // Home and End go to the start and the end, Page Up and Page Down a
    // minute back and on; the arrows step as the player's keys do.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // What a preview is for: a load answers only the request still current.
    struct Request {
        std::optional<QString> entry;
        bool fromFile = false;
        std::int64_t key = -1;
        bool operator==(const Request&) const = default;
    };

    double duration() const;
    // Tells assistive technology the position moved, once per second shown.
    void positionMoved();
    std::optional<QString> downloadedFile() const;
    void setHover(std::optional<double> x);
    void seekTo(double x);
    void forcedHoverChanged();
    void refreshPreview();
    void setPreview(std::optional<QImage> picture);
    void refreshBubble();
    static QCoro::Task<> load(QPointer<Timeline> self, Request request, double seconds,
                              std::optional<QString> file, std::optional<Storyboard> storyboard,
                              std::stop_token stop);

    const ViewEnvironment& env_;
    PreviewSource previews_;
    TimelineCanvas* canvas_ = nullptr;
    QPointer<TimelineBubble> bubble_; // owned by the window
    std::optional<double> hoverX_;
    std::optional<QImage> preview_;
    Request request_;
    std::stop_source loading_;
    long long announcedSecond_ = -1;
};

} // namespace orvane
