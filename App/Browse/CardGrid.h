// The adaptive grid of video cards: columns 200 to 280 pixels wide, 16
// between columns and 20 between rows, centred with 20 around. Cards are
// made only for the rows near the viewport and are keyed by library id, so
// a card lives as long as its video stays in view: model changes move,
// update or repaint it instead of making a new one. Cards of videos that
// come in or go out in sight fade in or out with a scale, and those that
// change place move there (CardMotion). A click on the empty space clears
// the selection. The grid is one stop of the Tab chain, crossed from card
// to card with the arrow keys (CardFocus).
#pragma once

#include <QHash>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <functional>

namespace orvane {

class CardFocus;
class CardMotion;
class VideoCard;
class VideoListModel;
class PageSelection;

class CardGrid : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int minColumn = 200;
    static constexpr int maxColumn = 280;
    static constexpr int columnGap = 16;
    static constexpr int rowGap = 20;
    static constexpr int inset = 20;

    // Makes the card of a row of the model.
    using CardMaker = std::function<VideoCard*(int row, QWidget* parent)>;

    // reduceMotion: asked when a change plays.
    CardGrid(VideoListModel& model, PageSelection& selection, CardMaker makeCard,
             QWidget* parent = nullptr, std::function<bool()> reduceMotion = {});

    // The columns and their width for a viewport width.
    struct Columns {
        int count = 1;
        int width = minColumn;
        int left = inset; // x of the first column
    };
    static Columns columnsFor(int viewportWidth);

    // The card shown for the id, if it is near the viewport.
    VideoCard* card(const QString& id) const { return cards_.value(id); }
    int cardCount() const { return static_cast<int>(cards_.size()); }
    // How the cards come, go and move.
    const CardMotion& motion() const { return *motion_; }
    // The part of the cards' area in sight.
    QRect sight() const;
    // The card of the model's row, made and scrolled into sight.
    VideoCard* reveal(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    // A change of the rows: the cards' places are noted at its start, and
    // when it is all in, the cards are laid out once and the change plays.
    void beginChange();
    void finishChange();
    void dataChanged(int top, int bottom, bool whole);
    int cardHeight(int width);
    QRect placeOf(int row, const Columns& columns, int height) const;
    VideoCard* makeCard(int row);
    // The Tab stop: the card the focus left last, else the first in sight.
    void placeTabStop();

    VideoListModel& model_;
    PageSelection& selection_;
    CardMaker makeCard_;
    QWidget* content_;
    QHash<QString, VideoCard*> cards_;
    CardMotion* motion_;
    CardFocus* focus_;
    bool changing_ = false;
    QSet<QString> inserted_; // ids that came in during the change
    QHash<QString, int> rowsBefore_; // while a change is laid out
    bool finishing_ = false;
    int measuredWidth_ = -1;
    int measuredHeight_ = 0;
};

} // namespace orvane
