// A whole number inside a text whose digits roll when it changes, as an
// odometer's do: the value moves through the numbers between on a spring,
// each column turning as the one below it passes 9, the old digit going
// out at the top and the new one coming in from below (the other way when
// the number falls). A change while it rolls goes on from where the value
// is. Under Reduce Motion the old text and the new one cross-fade instead.
// The text itself is the new one at once; only the drawing lags.
#pragma once

#include "Shell/Motion.h"

#include <QLabel>
#include <QString>

class QPainter;

namespace orvane {

class MotionValue;

class NumberRoll {
public:
    // view: repainted as the number rolls, and owner of the animation; a
    // hidden view takes the new number at once.
    explicit NumberRoll(QWidget& view);
    NumberRoll(const NumberRoll&) = delete;
    NumberRoll& operator=(const NumberRoll&) = delete;

    // text: what is shown at rest, holding number as its first run of
    // digits; a text without it shows plain.
    void rollTo(int number, const QString& text, const MotionAnimation& animation,
                bool reduceMotion);
    void jumpTo(int number, const QString& text);

    bool isRunning() const;
    // Where the roll is, in numbers: the number itself at rest.
    double shown() const;
    int number() const { return number_; }
    const QString& text() const { return text_; }
    // Under Reduce Motion: how far the new text is in, 0 to 1.
    double crossFade() const;

    // Draws the text as the roll stands, with the painter's font and pen,
    // in box as alignment says.
    void paint(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const;

private:
    void paintRolling(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const;

    MotionValue* value_;
    int number_ = 0;
    QString text_;
    // Under Reduce Motion: the text fading out and the value it started at.
    bool reduced_ = false;
    QString from_;
    double fadeStart_ = 0;
};

// A one-line label whose number rolls: a QLabel, so its text and size are
// a label's; NumberRoll draws it, at rest too, so the digits that stay stand
// exactly where they stood.
class RollingLabel : public QLabel {
    Q_OBJECT
public:
    explicit RollingLabel(QWidget* parent = nullptr);

    // Shows text; when number differs from the one shown, it rolls there.
    void roll(int number, const QString& text, const MotionAnimation& animation, bool reduceMotion);
    const NumberRoll& numberRoll() const { return roll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NumberRoll roll_;
    bool started_ = false;
};

} // namespace orvane
