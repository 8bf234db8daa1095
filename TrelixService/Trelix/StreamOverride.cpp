/*
 * Renders a selector as an ffmpeg stream specifier: a letter with a number for one stream of a
 * kind, a bare number for an absolute index, and a letter alone for a whole kind, whose stored
 * number is ignored.
 */
#include "Trelix/StreamOverride.h"

#include "Trelix/DecimalText.h"

namespace trelix {

std::string StreamSelector::specifier() const {
    switch (kind_) {
    case Kind::video:
        return "v:" + decimal_text::integer(number_);
    case Kind::audio:
        return "a:" + decimal_text::integer(number_);
    case Kind::subtitle:
        return "s:" + decimal_text::integer(number_);
    case Kind::index:
        return decimal_text::integer(number_);
    case Kind::allVideo:
        return "v";
    case Kind::allAudio:
        return "a";
    case Kind::allSubtitles:
        return "s";
    }
    return {};
}

} // namespace trelix
