// A check box that stands for a switch with its label: a click anywhere in
// its frame toggles it, not only on the indicator and the text, as a row of
// a settings form is expected to behave.
#pragma once

#include <QCheckBox>

namespace orvane {

class ToggleBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

} // namespace orvane
