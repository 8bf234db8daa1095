// Which ffprobe sections a probe asks for.
#pragma once

#include <string>
#include <vector>

namespace trelix {

struct ProbeOptions {
    bool showFormat = true;
    bool showStreams = true;
    bool showChapters = false;
    // Added unchanged after the three switches.
    std::vector<std::string> additionalOptions;

    // Format and streams, no chapters.
    static ProbeOptions defaults() { return {}; }

    // "-show_format", "-show_streams", "-show_chapters" as chosen, then the
    // additional options.
    std::vector<std::string> arguments() const;
};

} // namespace trelix
