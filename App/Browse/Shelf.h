// One short row of the Home page: a heading with the number of all its
// entries and a "See All" link to the full page, then the first cards of
// the entries in a row that scrolls sideways. Cards on a shelf cannot be
// selected and know no collection. An empty shelf shows nothing at all.
#pragma once

#include "Models/LibraryEntry.h"
#include "Player/WindowState.h"

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace orvane {

class PageSelection;
class VideoCard;
struct ViewEnvironment;

class Shelf : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxCards = 20;
    static constexpr int cardWidth = 220;

    Shelf(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~Shelf() override;

    // Shows a shelf of ids (all its videos, in order; their number is the
    // count) with cards for first, its first entries (at most maxCards are
    // shown). Cards of ids already shown are kept and updated.
    void setContent(const QString& title, QStringList ids, const std::vector<LibraryEntry>& first,
                    const LibraryPage& seeAll);

    const QString& title() const { return title_; }
    const LibraryPage& seeAllPage() const { return seeAll_; }
    // The shown cards, in order.
    std::vector<VideoCard*> cards() const;

private:
    const ViewEnvironment& env_;
    std::unique_ptr<PageSelection> selection_;
    QString title_;
    LibraryPage seeAll_ = LibraryPage::home();
    QStringList ids_;
    QLabel* heading_;
    QLabel* count_;
    QPushButton* seeAllButton_;
    QScrollArea* scroller_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QHash<QString, VideoCard*> cards_;
    QStringList shown_;
};

} // namespace orvane
