// The page of the last search: a heading with the query and the number of
// results (or that a search runs), the filters, and below them a spinner
// while the first answer is awaited, the result cards, or the invitation to
// search. It follows the player model and starts no search itself.
#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace orvane {

class ElidedLabel;
class ResultGrid;
class SearchFilters;
class PagePlaceholder;
struct ViewEnvironment;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(const ViewEnvironment& env, QWidget* parent = nullptr);

    // What the body shows now: the spinner, the grid or the placeholder.
    QWidget* body() const;
    ResultGrid* grid() const { return grid_; }

private:
    void refresh();

    const ViewEnvironment& env_;
    ElidedLabel* title_;
    QLabel* subtitle_;
    SearchFilters* filters_;
    QStackedWidget* body_;
    QWidget* spinner_;
    ResultGrid* grid_;
    PagePlaceholder* placeholder_;
};

} // namespace orvane
