/*
 * Reads the desktop's button text in one pass, leading side first, keeping the known names in
 * order.
 */
#include "Tavrel/WindowButtonLayout.h"

#include <QList>
#include <algorithm>

namespace orvane {
namespace {

std::optional<WindowButton> buttonNamed(QStringView name) {
    if (name == QLatin1String("close"))
        return WindowButton::close;
    if (name == QLatin1String("minimize"))
        return WindowButton::minimize;
    if (name == QLatin1String("maximize"))
        return WindowButton::maximize;
    return std::nullopt;
}

} // namespace

WindowButtonLayout WindowButtonLayout::fromText(const std::optional<QString>& text) {
    const QString value = text.value_or(QString::fromLatin1(defaultText));
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    // The pieces below are views into value, which therefore has to stay alive and unchanged until
    // the loop ends.
    const QStringView whole(value);
    const QStringView sides[] = {colon < 0 ? whole : whole.left(colon),
                                 colon < 0 ? QStringView() : whole.mid(colon + 1)};
    WindowButtonLayout layout;
    std::vector<WindowButton>* const lists[] = {&layout.leading, &layout.trailing};
    // Shared by both sides, so a repeat across the colon is dropped too: "close:minimize,close"
    // gives close leading and only minimize trailing.
    std::vector<WindowButton> placed;
    for (int side = 0; side < 2; ++side) {
        for (const QStringView name : sides[side].split(QLatin1Char(','))) {
            // Spaces around a name are dropped, but the match is case-sensitive. An empty side
            // splits into one empty name, which places nothing.
            const auto button = buttonNamed(name.trimmed());
            if (!button || std::find(placed.begin(), placed.end(), *button) != placed.end())
                continue;
            placed.push_back(*button);
            lists[side]->push_back(*button);
        }
    }
    return layout;
}

} // namespace orvane
