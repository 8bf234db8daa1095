// Keeps something drawn from a widget's colours up to date: it watches the
// widget (its parent) and calls refresh on each of the given events, such
// as a new application palette or the widget's own palette change.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

namespace orvane {

class PaletteFollower final : public QObject {
    Q_OBJECT
public:
    // Installs itself on widget, which owns it; refresh runs on each of the
    // events, which then still reach the widget as before.
    PaletteFollower(QWidget& widget, std::initializer_list<QEvent::Type> events,
                    std::function<void(QWidget&)> refresh);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QEvent::Type> events_;
    std::function<void(QWidget&)> refresh_;
};

} // namespace orvane
