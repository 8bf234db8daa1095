// The library's landing page: the heading "Home" over the shelves
// (Continue Watching, Recently Added, Watch Later, one per collection,
// Offline), or the call to action of an empty library, beside a fixed Up
// Next column. The shelves follow the library as it changes, and only those
// near the part of the page in sight make their cards.
#pragma once

#include <QWidget>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace orvane {

class EmptyLibrary;
class Shelf;
struct ViewEnvironment;

class HomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int upNextWidth = 300;

    HomePage(const ViewEnvironment& env, QWidget* parent = nullptr);

    // Every shelf in order, the hidden (empty) ones too.
    const std::vector<Shelf*>& shelves() const { return shelves_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Tells the shelf how near it is to the part of the page in sight.
    void placeInSight(Shelf& shelf) const;

    const ViewEnvironment& env_;
    QScrollArea* scroller_;
    QWidget* shelfColumn_;
    QVBoxLayout* shelfLayout_;
    EmptyLibrary* empty_;
    std::vector<Shelf*> shelves_;
};

} // namespace orvane
