// A control's own tooltip: a short text drawn just above the control after
// the pointer has rested on it for 0.65 seconds, gone as soon as it leaves.
// The tip is a mouse-transparent child of the control's top-level window, so
// no parent of the control clips it; near the window's right edge it grows
// to the left. HoverTipDebug can force it on without a pointer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>
#include <stop_token>

class QWidget;

namespace orvane {

class Clock;
class HoverTipBubble;

class HoverTip : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds delay{650};
    static constexpr int gap = 6; // between the tip's bottom and the control's top

    // The control's tip (made on first use, owned by the control) with text.
    static HoverTip& attach(QWidget& control, const QString& text, Clock& clock);
    // The tip attached to the control, if any.
    static HoverTip* of(const QWidget& control);
    ~HoverTip() override;

    const QString& text() const { return text_; }
    // A new text hides a tip shown by hovering until the next hover.
    void setText(const QString& text);

    // Shown by a hover or forced, and with a text.
    bool isTipVisible() const;
    // The drawn tip while visible; none otherwise.
    QWidget* tipWidget() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverTip(QWidget& control, Clock& clock);
    void entered();
    void left();
    void setShown(bool shown);
    void cancelPending();
    void refresh();
    void place();

    QWidget& control_;
    Clock& clock_;
    QString text_;
    bool shown_ = false;
    std::optional<std::stop_source> pending_;
    QPointer<HoverTipBubble> bubble_;
};

} // namespace orvane
