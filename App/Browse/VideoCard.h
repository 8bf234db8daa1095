// One library video in a grid or a shelf: the thumbnail with its title and
// a one-line subtitle. It lifts and shows a play symbol under the pointer
// (the picture grows by 3 % and the symbol comes in from 0.6 of its size,
// on a spring, as the ring and tint of the selection do),
// opens the video on a click, takes part in the page's selection through
// Ctrl-click and Shift-click, offers the video menu and is dragged as the
// video's library id. The selection belongs to the page.
#pragma once

#include "Browse/BrowseCard.h"
#include "Models/LibraryEntry.h"
#include "Models/VideoCollection.h"
#include "Shell/Motion.h"

#include <QMimeData>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace orvane {

class ElidedLabel;
class MotionValue;
class PageSelection;
class Thumbnail;
struct ViewEnvironment;

class VideoCard : public BrowseCard {
    Q_OBJECT
public:
    // The page's ids in display order, read at the moment of a Shift-click.
    using PageOrder = std::function<QStringList()>;
    // The collection the page shows, read when the menu opens; none elsewhere.
    using PageCollection = std::function<std::optional<VideoCollection>()>;

    VideoCard(const ViewEnvironment& env, const LibraryEntry& entry, PageSelection& selection,
              PageOrder ids, PageCollection collection = {}, QWidget* parent = nullptr);

    // "Channel · 9m left", "Channel · Watched" or the channel alone.
    static QString subtitle(const LibraryEntry& entry);
    // The drag's payload: the id as plain text, nothing else.
    static std::unique_ptr<QMimeData> dragData(const QString& id);
    // The title as it fits two lines of width: the second line ends in an
    // ellipsis when the title is longer.
    static QString twoLines(const QString& title, const QFont& font, int width);

    const LibraryEntry& entry() const { return entry_; }
    void setEntry(const LibraryEntry& entry);
    // Reads the download and player marks again (a download tick).
    void refreshMarks();

    bool isSelected() const;
    bool showsPlaySymbol() const;
    bool isLifted() const;
    // How far the lift has come: 0 at rest, 1 lifted (a spring may pass 1).
    double lift() const;
    // The picture's scale about its centre: 1 at rest, liftedScale lifted.
    static constexpr double liftedScale = 1.03;
    double pictureScale() const;
    // How far the play symbol is in (0 gone, 1 in) and its scale then.
    double playSymbolPresence() const;
    double playSymbolScale() const;
    // How far the ring and the tint are in: 0 unselected, 1 selected.
    double selectedness() const;

    // What a click with these modifiers does.
    void click(Qt::KeyboardModifiers modifiers);
    // Opens the video, whatever the selection (Return on the card).
    void open();
    // The ids the menu acts on: the selection when this card is in it (page
    // order, then the rest ascending), else this card's id.
    QStringList menuIDs() const;
    Thumbnail& thumbnail() const { return *thumbnail_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QString fullTitle() const override { return entry_.meta.title; }
    void hoverChanged() override;
    void clicked(QMouseEvent& release) override;
    void startDrag() override;
    void activate() override;
    void press(Qt::KeyboardModifiers modifiers) override { click(modifiers); }
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void showLift(double lifted);
    MotionAnimation spring() const;
    bool reduceMotion() const;

    const ViewEnvironment& env_;
    LibraryEntry entry_;
    PageSelection& selection_;
    PageOrder ids_;
    PageCollection collection_;
    Thumbnail* thumbnail_;
    ElidedLabel* subtitle_;
    QWidget* playSymbol_;
    MotionValue* lift_;
    MotionValue* selectedIn_;
    MotionValue* playIn_;
    bool selected_ = false;
};

} // namespace orvane
