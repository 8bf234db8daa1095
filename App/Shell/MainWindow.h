// The main window "main": frameless, with Tavrel's title strip on top and
// the window's content under it. It has no menu bar: the menus open from the
// title-bar row's menu button. Its
// geometry is kept across runs; closing it quits the application.
#pragma once

#include <QMainWindow>
#include <QPointer>

namespace orvane {

class Defaults;
class DesktopSettings;
class TitlebarStrip;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{900, 600};
    static constexpr QSize defaultSize{1440, 880};
    static constexpr const char* geometryKey = "mainWindowGeometry";

    MainWindow(Defaults& defaults, const DesktopSettings& desktop, QWidget* parent = nullptr);
    ~MainWindow() override;

    // A new window's frame: the default size, shrunk to fit the screen's
    // available area (never below the minimum) and centred in it.
    static QRect defaultGeometry(const QRect& available);

    TitlebarStrip* titlebarStrip() const { return strip_; }
    // The bar shown in the title strip beside the window buttons.
    void setTitlebarBar(QWidget* bar);
    // The content below the strip (the window owns it; the previous content
    // is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Stores the frame now (also done when the window closes).
    void saveFrame();

    // Before the window is first shown: the window will hold an OpenGL
    // picture (the video surface). The window system's window is then made
    // for OpenGL from the start; otherwise the first OpenGL child would
    // make it again (a flash, lost focus, a stall).
    void prepareForOpenGL();
    bool isPreparedForOpenGL() const { return glAnchor_ != nullptr; }

signals:
    // Every time the window comes on screen.
    void appeared();
    void windowStateChanged(Qt::WindowStates state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restoreFrame();

    Defaults& defaults_;
    TitlebarStrip* strip_;
    QWidget* body_;
    QPointer<QWidget> content_;
    QWidget* glAnchor_ = nullptr; // a hidden OpenGL child, never drawn
};

} // namespace orvane
