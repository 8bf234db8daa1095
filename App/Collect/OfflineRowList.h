// One list of the Offline page (the downloads in progress, or the
// downloaded videos) that makes row widgets only near what is in sight:
// thousands of queued or downloaded videos cost the window a few dozen
// rows. The list is as high as all its rows; rows of one kind are as high as
// each other (a thumbnail beside two lines of text), so a row that has not
// been made takes the height last measured for its kind. A row made for a
// video is dropped again once it is scrolled far out of sight; everything it
// shows is read again from the models when it is made.
#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace orvane {

class OfflineRow;

class OfflineRowList : public QWidget {
    Q_OBJECT
public:
    // One row of the list: its kind (rows of a kind share a height and a
    // widget class), its video and where the page finds its record (the
    // video's place in the manager's queue, for a waiting row).
    struct Item {
        int kind = 0;
        QString id;
        qsizetype source = -1;
    };
    // Makes the widget of an item, a child of parent.
    using Make = std::function<OfflineRow*(const Item& item, QWidget* parent)>;
    // Brings a made row to the models' state.
    using Update = std::function<void(OfflineRow& row, const Item& item)>;

    // sight: the scroll area's viewport the list is seen through.
    OfflineRowList(const QWidget& sight, Make make, Update update, QWidget* parent = nullptr);

    // Takes the list's new rows: made rows that stay are updated and put at
    // their new place, those whose item left are taken off at once (and
    // deleted once the event at hand is handled: one of them may be the row
    // whose button was just pressed). Rows are made by place().
    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }
    // Makes the rows from a page above to a page below what is in sight and
    // drops the others (the one holding the focus stays).
    void place();
    // Updates the made rows of one kind (a progress tick).
    void updateRows(int kind);

    // The rows made now, in no order.
    QList<OfflineRow*> madeRows() const { return made_.values(); }
    // The place of the first row of the video in the list; none when the
    // video has no row.
    QRect rowPlace(const QString& id) const;
    int rowHeight(int kind) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    using Key = std::pair<int, QString>;
    static Key keyOf(const Item& item) { return {item.kind, item.id}; }
    void layOutTops();
    // The first and one past the last index of the items that meet the band
    // [from, to) of the list.
    std::pair<std::size_t, std::size_t> itemsIn(int from, int to) const;
    // Puts the made rows at their places, updating them when asked.
    void placeMade(bool update);
    static void drop(OfflineRow* row);

    const QWidget& sight_;
    Make make_;
    Update update_;
    std::vector<Item> items_;
    std::vector<int> tops_; // one more than items_: the end of the last row
    QHash<Key, OfflineRow*> made_;
    QHash<int, int> heights_; // kind -> the height measured for its rows
};

} // namespace orvane
