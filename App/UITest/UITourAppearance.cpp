#include "UITest/UITourAppearance.h"

#include <QApplication>

namespace orvane {

UITourAppearance::UITourAppearance() : original_(QApplication::palette()) {}

void UITourAppearance::set(Kind kind) {
    current_ = kind;
    if (kind != Kind::none) {
        Appearance::apply(kind);
        return;
    }
    // The palette the tour began with, which may itself be the desktop's.
    const Kind matching = original_ == Appearance::darkPalette()    ? Kind::dark
                          : original_ == Appearance::lightPalette() ? Kind::light
                                                                    : Kind::none;
    Appearance::apply(matching);
}

} // namespace orvane
