// One entry of the decoder or the encoder listing (the two share one layout):
// the coder's name, its description, its media kind and its capabilities.
#pragma once

#include <string>
#include <vector>

namespace cinderjob {

struct CoderEntry {
    enum class Support {
        video,
        audio,
        subtitle,
        frameLevelMultithreading,
        sliceLevelMultithreading,
        experimentalCodec,
        drawHorizontalBandSupported,
        directRenderingMethod1Supported,
    };

    std::string format;
    std::string description;
    std::vector<Support> support;
};

} // namespace cinderjob
