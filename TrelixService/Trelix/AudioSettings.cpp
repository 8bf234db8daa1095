/*
 * Ready-made starting points for common audio setups; each sets only the fields its case needs and
 * leaves the other optionals empty for the caller.
 */
#include "Trelix/AudioSettings.h"

namespace trelix {

AudioSettings AudioSettings::aac(Bitrate bitrate) {
    AudioSettings settings;
    settings.codec = AudioCodec::aac;
    settings.bitrate = bitrate;
    return settings;
}

AudioSettings AudioSettings::copy() {
    AudioSettings settings;
    settings.codec = AudioCodec::copy;
    return settings;
}

AudioSettings AudioSettings::disabled() {
    AudioSettings settings;
    settings.isDisabled = true;
    return settings;
}

} // namespace trelix
