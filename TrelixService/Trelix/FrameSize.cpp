/*
 * Formats the size for ffmpeg, without any range check.
 */
#include "Trelix/FrameSize.h"

#include "Trelix/DecimalText.h"

namespace trelix {

std::string FrameSize::argument() const {
    return decimal_text::integer(width) + "x" + decimal_text::integer(height);
}

} // namespace trelix
