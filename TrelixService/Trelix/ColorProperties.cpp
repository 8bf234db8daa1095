/*
 * Copies a probed stream's four colour tags, in the member order of the aggregate.
 */
#include "Trelix/ColorProperties.h"

#include "Trelix/MediaInfo.h"

namespace trelix {

ColorProperties ColorProperties::matching(const MediaStream& stream) {
    return {stream.colorSpace(), stream.colorPrimaries(), stream.colorTransfer(),
            stream.colorRange()};
}

} // namespace trelix
