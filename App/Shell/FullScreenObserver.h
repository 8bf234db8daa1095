// Follows the window a view sits in and whether that window is in full
// screen: it records the window whenever the view moves into one, reads the
// full-screen state on each of the window's state changes, and hides the
// window's chrome (the title strip) while in full screen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace orvane {

class FullScreenObserver : public QObject {
    Q_OBJECT
public:
    // Watches view (its parent).
    explicit FullScreenObserver(QWidget& view);

    QWidget* window() const { return window_; }
    bool isFullScreen() const { return fullScreen_; }
    // Widgets of the window hidden in full screen.
    void setChrome(std::vector<QPointer<QWidget>> chrome);

signals:
    void windowChanged(QWidget* window);
    void fullScreenChanged(bool fullScreen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void apply(bool fullScreen);

    QWidget& view_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> chrome_;
    bool fullScreen_ = false;
};

} // namespace orvane
