/*
 * Lays out the window buttons and the bar's host by hand, paints the background behind them and
 * turns presses on free parts into window moves. Resizes, window state changes, a new button
 * layout and a new strip size all end in layOut(), which places the children and then calls
 * measure(); that sets the host's left margin and reports changed metrics. The strip filters the
 * events of its top-level window to learn of state changes, and publishes its size as a property
 * that the widgets inside it look up.
 */
#include "Tavrel/TitlebarStrip.h"

#include "Platform/Desktop/DesktopSettings.h"
#include "Tavrel/TitlebarButton.h"
#include "Tavrel/TitlebarButtonStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <map>

namespace orvane {
namespace {

// Set on every strip and read by sizeFor(), so a child finds its strip's size without knowing the
// strip's type.
constexpr const char* sizeProperty = "tavrelTitlebarSize";
constexpr int buttonsEdgeGap = 8; // between the window's edge and its buttons

// The window buttons' glyphs are drawn here rather than taken from an icon
// theme, which a bare session may not have: a cross, a bar, a square, and two
// overlapping squares for restore.
QIcon windowGlyph(const QString& symbol, const QColor& color) {
    // Drawn at 32 and scaled down by the icon to the 16 or 14 the button asks for; the box from 6
    // to 26 leaves room for the pen's width.
    const int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const QRectF box(6, 6, 20, 20);
    if (symbol == QLatin1String("window-close")) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    } else if (symbol == QLatin1String("window-minimize")) {
        painter.drawLine(QPointF(box.left(), 16), QPointF(box.right(), 16));
    } else if (symbol == QLatin1String("window-maximize")) {
        painter.drawRoundedRect(box, 2, 2);
    } else {
        // Any other symbol lands here. The two squares of 15, shifted by 5, together fill the same
        // 6 to 26 box.
        painter.drawRoundedRect(QRectF(11, 6, 15, 15), 2, 2);
        painter.drawRoundedRect(QRectF(6, 11, 15, 15), 2, 2);
    }
    painter.end();
    return QIcon(pixmap);
}

// The symbol's name is stored on the button as well, because a palette change has to draw the same
// glyph again in another colour.
void setSymbol(TitlebarButton* button, const QString& symbol) {
    button->setIcon(windowGlyph(symbol, button->palette().color(QPalette::WindowText)));
    button->setProperty("symbol", symbol);
}

TitlebarButton* windowButton(QWidget* parent, const char* name, const char* iconName,
                             const QString& tip) {
    auto* button = new TitlebarButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    setSymbol(button, QString::fromLatin1(iconName));
    button->setToolTip(tip);
    // A symbol alone names nothing for a screen reader.
    button->setAccessibleName(tip);
    return button;
}

} // namespace

// The settings are kept by reference and read again later, so they must outlive the strip. The
// buttons and the host have to exist before the closing layOut(), which places them all.
TitlebarStrip::TitlebarStrip(TitlebarSize size, TitlebarBackground background, bool separator,
                             const DesktopSettings& settings, QWidget* parent)
    : QWidget(parent), size_(size), background_(background), separator_(separator),
      settings_(settings) {
    setObjectName(QStringLiteral("tavrel.strip"));
    setProperty(sizeProperty, static_cast<int>(size_));
    setFixedHeight(titlebarSize::stripHeight(size_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    close_ = windowButton(this, "tavrel.close", "window-close", tr("Close"));
    minimize_ = windowButton(this, "tavrel.minimize", "window-minimize", tr("Minimize"));
    zoom_ = windowButton(this, "tavrel.zoom", "window-maximize", tr("Maximize"));
    // The window is looked up at the click rather than here, so the buttons act on whichever
    // window holds the strip by then.
    connect(close_, &QToolButton::clicked, this, [this] { window()->close(); });
    connect(minimize_, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(zoom_, &QToolButton::clicked, this, [this] {
        QWidget* w = window();
        w->isMaximized() ? w->showNormal() : w->showMaximized();
    });

    // The host's own mouse events are ignored (QWidget's default), so a press
    // on an empty part of the bar reaches the strip and drags the window.
    host_ = new QWidget(this);
    host_->setObjectName(QStringLiteral("tavrel.barHost"));
    hostLayout_ = new QHBoxLayout(host_);
    hostLayout_->setSpacing(barSpacing);
    hostLayout_->setContentsMargins(0, 0, trailingPadding, 0);
    layout_ = WindowButtonLayout::fromText(settings_.buttonLayout());
    connect(&settings_, &DesktopSettings::changed, this, &TitlebarStrip::followButtonLayout);
    layOut();
}

// The settings' signal does not say which value changed, so an equal layout stops here and nothing
// is moved.
void TitlebarStrip::followButtonLayout() {
    const WindowButtonLayout now = WindowButtonLayout::fromText(settings_.buttonLayout());
    if (now == layout_)
        return;
    layout_ = now;
    layOut();
}

TitlebarButton* TitlebarStrip::buttonFor(WindowButton button) const {
    switch (button) {
    case WindowButton::close:
        return close_;
    case WindowButton::minimize:
        return minimize_;
    case WindowButton::maximize:
        return zoom_;
    }
    return close_;
}

// Walks from the widget up through its parents and takes the first size property it meets, so the
// nearest strip decides.
TitlebarSize TitlebarStrip::sizeFor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(sizeProperty);
        if (value.isValid())
            return static_cast<TitlebarSize>(value.toInt());
    }
    return TitlebarSize::large;
}

void TitlebarStrip::setSize(TitlebarSize size) {
    if (size == size_)
        return;
    size_ = size;
    // Updated before the buttons are told to refresh their geometry, since their size hints read
    // this property through sizeFor().
    setProperty(sizeProperty, static_cast<int>(size_));
    // Forgets the height of the old size. Going from large to small in full screen would otherwise
    // keep reporting 52 instead of 38.
    windowedHeight_ = 0;
    setFixedHeight(titlebarSize::stripHeight(size_));
    for (TitlebarButton* button : {close_, minimize_, zoom_})
        button->updateGeometry();
    layOut();
}

// Deletes the previous bar, so callers must not hold on to it. The guarded pointer is null if that
// bar was already destroyed elsewhere; passing null leaves the host empty.
void TitlebarStrip::setBar(QWidget* bar) {
    if (bar_)
        delete bar_.data();
    bar_ = bar;
    if (bar)
        hostLayout_->addWidget(bar, 1);
}

DoubleClickAction TitlebarStrip::doubleClickAction() const {
    return doubleClickAction::current(settings_);
}

bool TitlebarStrip::isFullScreen() const {
    const QWidget* w = window();
    return w && w->isFullScreen();
}

// Places the buttons from both edges inwards and gives the host what lies between. In a large
// strip with only close leading, close sits at 8, is 36 wide, and the host begins at 44.
void TitlebarStrip::layOut() {
    // In full screen the window buttons go; the bar then spans the strip.
    const bool fullScreen = isFullScreen();
    const QSize buttonSize = TitlebarButtonStyle::minimumOuterSize(size_);
    // Centres the buttons vertically: (52 - 28) / 2 gives 12 in a large strip, (38 - 22) / 2 gives
    // 8 in a small one.
    const int top = (height() - buttonSize.height()) / 2;
    std::map<TitlebarButton*, int> placed; // each shown button's left edge
    int hostLeft = 0;
    int hostRight = width();
    if (!fullScreen) {
        int x = buttonsEdgeGap;
        for (const WindowButton each : layout_.leading) {
            placed[buttonFor(each)] = x;
            x += buttonSize.width();
        }
        if (!layout_.leading.empty())
            hostLeft = x;
        x = width() - buttonsEdgeGap;
        // Goes backwards because the last trailing button is the outermost. In a strip 800 wide
        // with minimize, maximize and close trailing, close lands at 756, maximize at 720 and
        // minimize at 684, where the host ends.
        for (auto each = layout_.trailing.rbegin(); each != layout_.trailing.rend(); ++each) {
            x -= buttonSize.width();
            placed[buttonFor(*each)] = x;
        }
        if (!layout_.trailing.empty())
            hostRight = x;
    }
    for (TitlebarButton* button : {close_, minimize_, zoom_}) {
        const auto found = placed.find(button);
        const bool shown = found != placed.end();
        button->setGeometry(shown ? found->second : 0, top, buttonSize.width(),
                            buttonSize.height());
        // Changes visibility only when it differs. isHidden() tells the button's own flag, so this
        // also works before the window is on screen.
        if (button->isHidden() == shown)
            button->setVisible(shown);
    }
    host_->setGeometry(hostLeft, 0, std::max(0, hostRight - hostLeft), height());
    // Comes last, as it reads the button and host geometry and the hidden flags set above.
    measure();
}

// Reads the geometry as it stands, so after a change of buttons or size it gives the right result
// only once layOut() has placed them.
void TitlebarStrip::measure() {
    TitlebarMetrics::Input input;
    input.stripHeight = height();
    input.fullScreen = isFullScreen();
    // The innermost leading button is the last one listed. QRect::right() is the last pixel inside
    // the rectangle, so 1 is added to get the edge: a button at 8 with a width of 36 ends at 44.
    if (!layout_.leading.empty() && !buttonFor(layout_.leading.back())->isHidden())
        input.leadingButtonsRight = buttonFor(layout_.leading.back())->geometry().right() + 1;
    if (!layout_.trailing.empty() && !buttonFor(layout_.trailing.front())->isHidden())
        input.trailingButtonsLeft = buttonFor(layout_.trailing.front())->geometry().left();
    input.hostLeft = host_->geometry().left();
    input.windowWidth = width();
    const auto measured = TitlebarMetrics::measure(input, windowedHeight_);
    windowedHeight_ = measured.windowedHeight;
    const int padding = static_cast<int>(measured.metrics.contentPadding);
    // Setting margins makes the layout arrange the bar again, so equal ones are left alone.
    if (hostLayout_->contentsMargins().left() != padding)
        hostLayout_->setContentsMargins(padding, 0, trailingPadding, 0);
    if (measured.metrics != metrics_) {
        // Stored before the signal goes out, so a listener that calls metrics() already reads the
        // new values.
        metrics_ = measured.metrics;
        emit metricsChanged(metrics_);
    }
}

void TitlebarStrip::updateZoomIcon() {
    const bool maximized = window() && window()->isMaximized();
    const QString name =
        maximized ? QStringLiteral("window-restore") : QStringLiteral("window-maximize");
    setSymbol(zoom_, name);
}

// Moves the event filter from the old top-level window to the current one; without this the strip
// would react to the state of a window it has left.
void TitlebarStrip::watchWindow() {
    QWidget* w = window();
    if (w == watchedWindow_)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    // A strip that is itself the window needs no filter on itself.
    if (w && w != this)
        w->installEventFilter(this);
}

bool TitlebarStrip::event(QEvent* event) {
    // ParentChange reaches only the widget that was moved. When an ancestor is put into another
    // window, the Show event is what catches it.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    if (event->type() == QEvent::ActivationChange)
        update();
    // The glyphs are pictures in the text colour: drawn again in the new one.
    if (event->type() == QEvent::PaletteChange)
        for (TitlebarButton* button : {close_, minimize_, zoom_})
            button->setIcon(windowGlyph(button->property("symbol").toString(),
                                        palette().color(QPalette::WindowText)));
    return QWidget::event(event);
}

// Maximizing and full screen both arrive as a state change of the window, which the strip does not
// receive itself. The event is passed on, so the window still handles it.
bool TitlebarStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        updateZoomIcon();
        layOut();
    }
    return QWidget::eventFilter(watched, event);
}

void TitlebarStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void TitlebarStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool active = window() == nullptr || window()->isActiveWindow();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    // Stays invalid for the clear kind, and the check below then skips the fill.
    QColor fill;
    switch (background_.kind) {
    case TitlebarBackground::Kind::titlebar:
        fill = palette().color(group, QPalette::Window).darker(active ? 106 : 102);
        break;
    case TitlebarBackground::Kind::solid:
        fill = palette().color(group, QPalette::Window);
        break;
    case TitlebarBackground::Kind::translucent:
        fill = palette().color(group, QPalette::Window);
        fill.setAlphaF(0.85);
        break;
    case TitlebarBackground::Kind::material:
    case TitlebarBackground::Kind::color:
        fill = background_.color;
        break;
    case TitlebarBackground::Kind::clear:
        break;
    }
    if (fill.isValid())
        painter.fillRect(rect(), fill);
    if (separator_)
        painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(group, QPalette::Mid));
}

void TitlebarStrip::mousePressEvent(QMouseEvent* event) {
    // A single or a third click drags; the platform's move loop also ends a
    // click that does not move.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The native window exists only once the widget has been created on the platform, so the
    // handle can be null.
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    event->accept();
}

// QWidget's own handler would call mousePressEvent() and start a move; here the second click only
// carries out the desktop's action. Other buttons are left to the parent.
void TitlebarStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QWidget* w = window();
    switch (doubleClickAction()) {
    case DoubleClickAction::zoom:
        w->isMaximized() ? w->showNormal() : w->showMaximized();
        break;
    case DoubleClickAction::minimize:
        w->showMinimized();
        break;
    case DoubleClickAction::none:
        break;
    }
    event->accept();
}

} // namespace orvane
