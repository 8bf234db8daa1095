// The title strip drawn across the top of a frameless window: the
// application's bar between the window buttons (close, minimise, maximise),
// which sit on the sides and in the order the desktop's button layout names
// them, over a background with an optional hairline separator.
// Every part of the strip that no control takes moves the window when
// dragged and answers a double-click as the desktop's setting asks.
#pragma once

#include "Tavrel/DoubleClickAction.h"
#include "Tavrel/TitlebarBackground.h"
#include "Tavrel/TitlebarMetrics.h"
#include "Tavrel/TitlebarSize.h"
#include "Tavrel/WindowButtonLayout.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace orvane {

class DesktopSettings;
class TitlebarButton;

class TitlebarStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int trailingPadding = 12;
    static constexpr int barSpacing = 8;

    TitlebarStrip(TitlebarSize size, TitlebarBackground background, bool separator,
                  const DesktopSettings& settings, QWidget* parent = nullptr);

    // The size of the strip widget sits in (itself included); large
    // outside any strip.
    static TitlebarSize sizeFor(const QWidget* widget);

    TitlebarSize size() const { return size_; }
    void setSize(TitlebarSize size);
    bool hasSeparator() const { return separator_; }
    const TitlebarBackground& background() const { return background_; }

    // The buttons' places as the desktop asks now; followed live.
    const WindowButtonLayout& buttonLayout() const { return layout_; }

    // Puts bar into the strip between the window buttons (the strip owns it);
    // a bar wider than the strip is cut off at its trailing padding.
    void setBar(QWidget* bar);
    QWidget* bar() const { return bar_; }
    // Where the bar lives: from the leading window buttons to the trailing ones.
    QWidget* barHost() const { return host_; }

    const TitlebarMetrics& metrics() const { return metrics_; }
    // Measures again; reports a change through metricsChanged.
    void measure();

    // What a double-click on the strip does now (the desktop's setting).
    DoubleClickAction doubleClickAction() const;

signals:
    void metricsChanged(const TitlebarMetrics& metrics);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layOut();
    void followButtonLayout();
    TitlebarButton* buttonFor(WindowButton button) const;
    void watchWindow();
    void updateZoomIcon();
    bool isFullScreen() const;

    TitlebarSize size_;
    TitlebarBackground background_;
    bool separator_;
    const DesktopSettings& settings_;
    TitlebarButton* close_;
    TitlebarButton* minimize_;
    TitlebarButton* zoom_;
    WindowButtonLayout layout_;
    QWidget* host_;
    QHBoxLayout* hostLayout_;
    QPointer<QWidget> bar_;
    QPointer<QWidget> watchedWindow_;
    TitlebarMetrics metrics_;
    double windowedHeight_ = 0;
};

} // namespace orvane
