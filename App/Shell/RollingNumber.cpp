/*
 * Paints a number within its text so that the digits turn like a counter's while the value moves.
 * RollingLabel shows its first number at once and rolls to later ones; NumberRoll hands the number
 * to a MotionValue, whose callback asks the widget to repaint, and each paint reads the value of
 * that moment. Under reduced motion the old text fades into the new one instead. A text that does
 * not hold the number is drawn plainly.
 */
#include "Shell/RollingNumber.h"

#include "Shell/MotionValue.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

int digitCount(long long value) {
    int count = 1;
    for (value = std::llabs(value); value >= 10; value /= 10)
        ++count;
    return count;
}

long long power10(int exponent) {
    long long value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

// Where the first run of digits that spells number sits in text: its start
// and length, or -1 when text does not hold it.
std::pair<qsizetype, qsizetype> numberIn(const QString& text, int number) {
    const QString digits = QString::number(number);
    // A match inside a longer run is passed over: for 5 in "15 of 5" the one at index 1 follows a
    // digit, so the one at index 6 is taken.
    for (qsizetype at = text.indexOf(digits); at >= 0; at = text.indexOf(digits, at + 1)) {
        const bool startsRun = at == 0 || !text.at(at - 1).isDigit();
        const qsizetype end = at + digits.size();
        const bool endsRun = end == text.size() || !text.at(end).isDigit();
        if (startsRun && endsRun)
            return {at, digits.size()};
    }
    return {-1, 0};
}

double alignedLeft(const QRectF& box, Qt::Alignment alignment, double width) {
    if (alignment & Qt::AlignRight)
        return box.right() - width;
    if (alignment & Qt::AlignHCenter)
        return box.left() + (box.width() - width) / 2;
    return box.left();
}

} // namespace

NumberRoll::NumberRoll(QWidget& view)
    : value_(new MotionValue(view, 0, [&view](double) { view.update(); })) {}

void NumberRoll::rollTo(int number, const QString& text, const MotionAnimation& animation,
                        bool reduceMotion) {
    // The target stays the same, so only the text is replaced and a running roll goes on
    // undisturbed.
    if (number == number_) {
        text_ = text;
        return;
    }
    // This must come before number_, text_ and reduced_ are overwritten, because crossFade() and
    // the choice of from_ still need the old ones. fadeStart_ takes the current value, so the new
    // fade begins at 0.
    if (reduceMotion) {
        // The text more in sight now is the one that fades out.
        from_ = isRunning() && reduced_ && crossFade() < 0.5 ? from_ : text_;
        fadeStart_ = value_->value();
    }
    reduced_ = reduceMotion;
    number_ = number;
    text_ = text;
    value_->animateTo(number, animation);
}

void NumberRoll::jumpTo(int number, const QString& text) {
    number_ = number;
    text_ = text;
    value_->jumpTo(number);
}

bool NumberRoll::isRunning() const {
    return value_->isRunning();
}

double NumberRoll::shown() const {
    return value_->value();
}

double NumberRoll::crossFade() const {
    // The last test also keeps the division below from dividing by zero.
    if (!isRunning() || !reduced_ || number_ == fadeStart_)
        return 1;
    // The signs cancel when the number falls: from 20 to 10, at 16, it is -4 / -10 = 0.4. The
    // clamp holds a value that runs past either end.
    return std::clamp((value_->value() - fadeStart_) / (number_ - fadeStart_), 0.0, 1.0);
}

void NumberRoll::paint(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const {
    if (isRunning() && reduced_) {
        const double in = crossFade();
        const double opacity = painter.opacity();
        // Multiplied into the painter's own opacity, so a fade already set by the caller is kept.
        painter.setOpacity(opacity * (1 - in));
        painter.drawText(box, static_cast<int>(alignment), from_);
        painter.setOpacity(opacity * in);
        painter.drawText(box, static_cast<int>(alignment), text_);
        painter.setOpacity(opacity);
        return;
    }
    paintRolling(painter, box, alignment);
}

void NumberRoll::paintRolling(QPainter& painter, const QRectF& box, Qt::Alignment alignment) const {
    const auto [at, length] = numberIn(text_, number_);
    if (at < 0) {
        painter.drawText(box, static_cast<int>(alignment), text_);
        return;
    }
    const QString prefix = text_.left(at);
    const QString suffix = text_.mid(at + length);
    const double value = std::max(value_->value(), 0.0);
    const auto below = static_cast<long long>(std::floor(value));
    const double between = value - static_cast<double>(below);
    // Room for the widest number in sight. From 100 down to 99, at 99.5, the target and below have
    // two digits but below + 1 has three, so the leaving 1 keeps its column.
    const int columns = std::max(
        {digitCount(number_), digitCount(below), digitCount(between > 0 ? below + 1 : below)});

    const QFontMetricsF metrics(painter.font());
    // The readouts' digits are tabular, so every column is one digit wide.
    const double column = metrics.horizontalAdvance(QLatin1Char('0'));
    const double width =
        metrics.horizontalAdvance(prefix) + columns * column + metrics.horizontalAdvance(suffix);
    double x = alignedLeft(box, alignment, width);
    // The line is centred vertically in the box; alignment only decides the horizontal place.
    const double baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    // A digit travels most of a line's height as it turns.
    const double travel = metrics.height() * 0.7;

    painter.save();
    // Digits in mid-turn are cut off at the box's top and bottom, while the sides get one column
    // of slack.
    painter.setClipRect(box.adjusted(-column, 0, column, 0));
    painter.drawText(QPointF(x, baseline), prefix);
    x += metrics.horizontalAdvance(prefix);
    const double opacity = painter.opacity();
    for (int place = columns - 1; place >= 0; --place, x += column) {
        const long long unit = power10(place);
        // A column turns only while every column below it turns from 9.
        const bool turning = between > 0 && below % unit == unit - 1;
        // At 129.25, below is 129 and between 0.25. The units turn (129 % 1 is 0) and so do the
        // tens (129 % 10 is 9), but the hundreds stand still, as 129 % 100 is 29 and not 99.
        const double turn = turning ? between : 0;
        const auto drawDigit = [&](long long whole, double shift, double alpha) {
            // The units column is exempt, so 0 is still drawn. From 9 to 10 the tens column draws
            // nothing for 9 while the 1 fades in.
            if (alpha <= 0 || (place > 0 && whole < unit))
                return; // no leading zeros
            painter.setOpacity(opacity * alpha);
            painter.drawText(QPointF(x, baseline + shift),
                             QString(QChar(u'0' + static_cast<char16_t>(whole / unit % 10))));
        };
        // The old digit moves up and fades as the next rises from below. At a turn of 0.25 the old
        // one is a quarter of the travel up at 0.75 opacity, and the next three quarters down at
        // 0.25.
        drawDigit(below, -turn * travel, 1 - turn);
        if (turning)
            drawDigit(below + 1, (1 - turn) * travel, turn);
    }
    painter.setOpacity(opacity);
    painter.drawText(QPointF(x, baseline), suffix);
    painter.restore();
}

RollingLabel::RollingLabel(QWidget* parent) : QLabel(parent), roll_(*this) {}

void RollingLabel::roll(int number, const QString& text, const MotionAnimation& animation,
                        bool reduceMotion) {
    // The label holds the final text from the start, so its size hint fits the target and not the
    // digits passing by.
    setText(text);
    if (!started_) {
        // The first number shown is simply there.
        started_ = true;
        roll_.jumpTo(number, text);
        return;
    }
    roll_.rollTo(number, text, animation, reduceMotion);
}

void RollingLabel::paintEvent(QPaintEvent* event) {
    // At rest too, so that the digits stand exactly where they roll.
    if (!started_) {
        // Before the first roll() the NumberRoll has no text, so a text set directly on the label
        // is drawn by QLabel.
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    roll_.paint(painter, contentsRect(), alignment());
}

} // namespace orvane
