// The library's landing page: the heading "Home" over the shelves
// (Continue Watching, Recently Added, Watch Later, one per collection,
// Offline), or the call to action of an empty library, beside a fixed Up
// Next column. The shelves follow the library as it changes.
#pragma once

#include <QWidget>
#include <vector>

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

private:
    void refresh();

    const ViewEnvironment& env_;
    QWidget* shelfColumn_;
    QVBoxLayout* shelfLayout_;
    EmptyLibrary* empty_;
    std::vector<Shelf*> shelves_;
};

} // namespace orvane
