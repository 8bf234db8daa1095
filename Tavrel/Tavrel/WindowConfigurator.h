// Makes a top-level widget a frameless window whose chrome Tavrel draws:
// removes the window system's frame and lets the window's edges resize it
// through the window system. Nothing is undone when it goes.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace orvane {

class WindowConfigurator : public QObject {
    Q_OBJECT
public:
    // The band along the window's edges that resizes it.
    static constexpr int edgeMargin = 6;

    // Configures window and lives as its child.
    static WindowConfigurator* configure(QWidget* window);

    // The edges a press at point resizes; none away from the edges.
    static Qt::Edges edgesAt(const QSize& size, const QPoint& point, int margin = edgeMargin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WindowConfigurator(QWidget* window);
    void watchHandle();
    bool resizable() const;

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool cursorSet_ = false;
};

} // namespace orvane
