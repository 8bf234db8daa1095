// What the UI automation tests share: one application object, a shown
// top-level window named "main", the report lines the machinery says and
// widgets that record the input and drops they get.
#pragma once

#include "TaskOutcome.h"
#include "UITest/AnchorRegistry.h"

#include <QApplication>
#include <QMimeData>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace orvane::UITest::testing {

using orvane::testing::waitForTask;
using orvane::testing::waitUntil;

// The application object for the whole test program (created once).
QApplication& application();

// Shows widget as a top-level window and waits until it is exposed and
// active.
void showWindow(QWidget& widget);

// Collects the lines written through say() while it lives.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    QStringList lines() const;

private:
    std::FILE* file_;
};

// Remembers the mouse, context-menu and key input it gets.
class InputRecorder : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<QPoint> presses;
    int releases = 0;
    int doubleClicks = 0;
    int contextMenus = 0;
    Qt::MouseButton lastButton = Qt::NoButton;
    Qt::KeyboardModifiers lastModifiers;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// Takes drops, or refuses them on entering; remembers what it got.
class DropRecorder : public QWidget {
public:
    explicit DropRecorder(QWidget* parent = nullptr, bool refuseEnter = false);
    bool refuseEnter;
    int enters = 0;
    int moves = 0;
    int drops = 0;
    QString text;
    QList<QUrl> urls;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A top-level window of the kind the lookups take for a popover: its class
// name holds "Popover".
class StandInPopover : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Each test starts with the shared registry watching and a clean report.
class UITestCase : public ::testing::Test {
protected:
    // Before any widget member of a derived fixture.
    UITestCase() { application(); }
    void SetUp() override;
    AnchorRegistry& registry() { return AnchorRegistry::shared(); }
};

} // namespace orvane::UITest::testing
