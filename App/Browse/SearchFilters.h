// The search page's two filters: the length as three exclusive segments and
// the order as a pop-up of Relevance and Newest. Only a user's choice writes
// the player model (which stores it and searches again); showing the model's
// values never does.
#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QToolButton;

namespace orvane {

struct ViewEnvironment;

class SearchFilters : public QWidget {
    Q_OBJECT
public:
    explicit SearchFilters(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The segment of the length with that index in picker order.
    QToolButton* lengthButton(int index) const;
    QComboBox* orderPicker() const { return order_; }

private:
    void reflect();

    const ViewEnvironment& env_;
    QButtonGroup* lengths_;
    QComboBox* order_;
};

} // namespace orvane
