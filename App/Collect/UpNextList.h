// The Up Next queue wherever it shows: a column of the Home page, the
// library's Up Next page and the player's side panel. A header with the
// count, Shuffle and Clear, the rows (or the empty state), and outside the
// panel the switch that keeps the next videos downloaded. Every change goes
// through the library store.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace orvane {

class ElidedLabel;
class UpNextListView;
class UpNextModel;
struct ViewEnvironment;

class UpNextList : public QWidget {
    Q_OBJECT
public:
    enum class Style { home, page, panel };
    // The style's name as it appears in test identifiers.
    static QString styleName(Style style);
    // The count the footer switch writes when turned on.
    static constexpr int keptCount = 3;

    UpNextList(const ViewEnvironment& env, Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    UpNextListView& rows() const { return *rows_; }
    UpNextModel& model() const { return *model_; }

private:
    void refresh();

    const ViewEnvironment& env_;
    Style style_;
    UpNextModel* model_;
    ElidedLabel* count_;
    QToolButton* shuffle_;
    QToolButton* clear_;
    QLabel* caption_;
    QStackedWidget* content_;
    QWidget* empty_;
    UpNextListView* rows_;
    QCheckBox* keep_ = nullptr;
};

} // namespace orvane
