/*
 * Measures contrast in three steps: translucent colours are flattened to opaque ones, each is
 * turned into a luminance, and the two luminances give the ratio. withContrast() repeats that
 * measurement with rising alpha until every background is satisfied.
 */
#include "Shell/Contrast.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Turns a gamma-encoded sRGB channel into linear light; 0 stays 0 and 1 stays 1.
double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color) {
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

bool reaches(const QColor& color, std::initializer_list<QColor> backgrounds, double ratio) {
    return std::all_of(backgrounds.begin(), backgrounds.end(), [&](const QColor& background) {
        return contrastRatio(color, background) >= ratio;
    });
}

} // namespace

// The background's own alpha is ignored: black at alpha 0.15 over white gives 0.85 in each
// channel, opaque.
QColor composited(const QColor& color, const QColor& background) {
    const double alpha = color.alphaF();
    const auto mix = [alpha](double over, double under) {
        return over * alpha + under * (1 - alpha);
    };
    return QColor::fromRgbF(static_cast<float>(mix(color.redF(), background.redF())),
                            static_cast<float>(mix(color.greenF(), background.greenF())),
                            static_cast<float>(mix(color.blueF(), background.blueF())));
}

double contrastRatio(const QColor& foreground, const QColor& background) {
    // A translucent background is taken to lie on white. Black on white then gives (1 + 0.05) / (0
    // + 0.05) = 21, in either order.
    const QColor opaqueBackground = composited(background, Qt::white);
    const double a = luminance(composited(foreground, opaqueBackground));
    const double b = luminance(opaqueBackground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor withContrast(QColor color, std::initializer_list<QColor> backgrounds, double ratio) {
    // Steps of 1/100 are finer than a grey level of the result.
    for (int percent = static_cast<int>(std::ceil(color.alphaF() * 100)); percent < 100;
         ++percent) {
        color.setAlphaF(static_cast<float>(percent / 100.0));
        if (reaches(color, backgrounds, ratio))
            return color;
    }
    color.setAlphaF(1);
    return color;
}

} // namespace orvane
