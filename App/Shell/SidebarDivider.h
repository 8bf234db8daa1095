// The library sidebar's trailing edge: a one-pixel separator line with a
// nine-pixel invisible handle that resizes the sidebar between 240 and 420
// pixels while dragged.
#pragma once

#include <QWidget>
#include <optional>

namespace orvane {

class SidebarDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumWidth = 240;
    static constexpr double maximumWidth = 420;
    static constexpr int handleWidth = 9;

    explicit SidebarDivider(double width, QWidget* parent = nullptr);

    double sidebarWidth() const { return width_; }
    void setSidebarWidth(double width);
    // The width a drag gives: the width at its start plus its travel, kept
    // within the bounds.
    static double dragged(double start, double travel);

signals:
    void sidebarWidthChanged(double width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double width_;
    std::optional<double> start_; // the width at the start of the drag
    double pressX_ = 0;           // global
};

// The sidebar's background: the palette's window colour, a shade darker.
class SidebarMaterial : public QWidget {
    Q_OBJECT
public:
    explicit SidebarMaterial(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orvane
