// The rows of the Add Videos sheet as a scrolling list that makes row
// widgets only near what is in sight: thousands of pasted lines cost the
// window a few dozen rows, however many there are. Every row has a place
// (its measured height once it has been made, an estimate of its shape
// before), rows are laid out one under the other with a thin divider
// between them, and a row made for a line is dropped again once it is
// scrolled far out of sight (its state lives in the model). A row that
// comes with a new line moves in from just above while it fades in, and
// the row of a line taken out fades out; the rows around them, and those
// below a row that changed height, glide to their new places. Only rows in
// sight play: the others take their places at once, so a change costs the
// same in a list of ten rows as in one of thousands.
#pragma once

#include "Shell/Motion.h"

#include <QHash>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

class AddItemRow;
class AddVideosModel;
class MotionValue;
struct AddItem;

class AddRowsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int dividerHeight = 1;

    // reduceMotion: the desktop's Reduce Motion setting, read at every
    // change (none: motion is not reduced).
    explicit AddRowsView(AddVideosModel& model, std::function<bool()> reduceMotion = {},
                         QWidget* parent = nullptr);

    // The row widget made for the line, none when the line has no row or
    // its row lies far out of sight.
    AddItemRow* row(const QString& line) const;
    // The rows made now, in no order.
    QList<AddItemRow*> madeRows() const;
    // The height of all rows and their dividers, made or not.
    int contentHeight() const { return contentHeight_; }
    // Where the row of the line begins in the content; -1 for none.
    int rowTop(const QString& line) const;
    // Scrolls so that the row of the line is in sight, making it.
    void scrollToRow(const QString& line);
    // Lays the rows out now instead of at the next pass of the event loop.
    void layOutNow();
    // The rows of the lines that came with the last change of the rows, and
    // are in sight, come in; called once the list has taken its new size.
    void playArrivals();
    // Forgets the lines that came with the last change: their rows show at
    // once (the whole list comes in with them).
    void dropArrivals() { entering_.clear(); }

    // How the last change of the rows' places plays: none when they took
    // their places at once (a change out of sight, Reduce Motion, a new
    // width). The list's own height follows with the same animation.
    const std::optional<MotionAnimation>& changeMotion() const { return changeMotion_; }
    // The height the list is growing to: rows are made, and come in, as
    // though it were that high already.
    void setComingHeight(int height);
    // How far the row of the line is still drawn from its place (0 at rest).
    int glideOffset(const QString& line) const;
    // The rows gliding now.
    int gliding() const;

signals:
    // The rows' total height changed (the sheet sizes the list by it).
    void contentHeightChanged(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    // What the list knows of one row, in the model's order.
    struct Place {
        QString line;
        int height = 0;
        int shape = -1; // the shape the height was measured for; -1 estimated
        int code = -1;  // the row's state code when last seen
        bool expanded = false;
    };

    void rowsChanged();
    void rowChanged(const QString& line);
    void scheduleLayout();
    void layOut();
    // The height of a row of this shape that has not been made: the last
    // one measured for the shape, else a fair guess.
    int estimate(const AddItem& item, int shape) const;
    static int shapeOf(const AddItem& item);
    AddItemRow* make(const QString& line);
    int measure(AddItemRow& row) const;
    // The first and one past the last index of the places that meet the
    // content band [from, to).
    std::pair<std::size_t, std::size_t> placesIn(int from, int to) const;
    void paintDividers(QPainter& painter, const QRect& area) const;
    bool inSight(const QWidget& row) const;
    // The height of what is in sight, or will be once the list has grown.
    int sightHeight() const;
    // Rows that changed place with an animated change glide there from
    // where they were drawn (before, in the viewport's coordinates).
    void glideRows(const QHash<AddItemRow*, int>& before,
                   const std::optional<MotionAnimation>& motion);
    MotionValue& glideOf(AddItemRow& row);
    void forgetRow(const QString& line);
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }

    AddVideosModel& model_;
    std::function<bool()> reduceMotion_;
    Host* host_;
    std::vector<Place> places_;
    std::vector<int> tops_; // one more than places_: the end of the last row
    QHash<QString, std::size_t> placeOf_;
    QHash<QString, AddItemRow*> made_;
    QHash<QString, MotionValue*> glides_; // owned by their rows
    // The animation the next layout plays, set by a change in sight.
    std::optional<MotionAnimation> pendingMotion_;
    std::optional<MotionAnimation> changeMotion_;
    QHash<int, int> measuredShapes_; // shape -> the last height measured for it
    QSet<QString> entering_; // the lines new with the last change, until their rows play
    int contentHeight_ = 0;
    int comingHeight_ = 0;
    int laidOutWidth_ = -1;
    bool layoutPending_ = false;
    bool layingOut_ = false;
};

} // namespace orvane
