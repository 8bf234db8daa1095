// The measured title strip: its height, where bar content may begin, and
// the padding inside the bar's host that puts the content there.
#pragma once

#include <optional>

namespace orvane {

struct TitlebarMeasurement;

struct TitlebarMetrics {
    double height = 0;         // the strip's height
    double leadingInset = 16;  // in window coordinates: 16 right of the leading window buttons
    double contentPadding = 0; // never negative

    bool operator==(const TitlebarMetrics&) const = default;

    // What a measurement looks at, all in window coordinates.
    struct Input {
        double stripHeight = 0;
        bool fullScreen = false;
        // The right edge of the last window button before the bar; none
        // when no button is shown there.
        std::optional<double> leadingButtonsRight;
        // Where the bar's host begins; none when it is in no window.
        std::optional<double> hostLeft;
        double windowWidth = 0;
        // The left edge of the first window button after the bar; none when
        // no button is shown there.
        std::optional<double> trailingButtonsLeft;
    };
    // Pure. windowedHeight is the height last measured outside full screen
    // (0 before any): full screen keeps it, so the strip does not change
    // height when the window does.
    static TitlebarMeasurement measure(const Input& input, double windowedHeight);
};

struct TitlebarMeasurement {
    TitlebarMetrics metrics;
    double windowedHeight = 0; // the strip height to remember for full screen
    double hostWidth = 0; // from the host's left edge to the trailing buttons or the window's edge
};

} // namespace orvane
