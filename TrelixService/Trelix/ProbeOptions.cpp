/*
 * Turns the chosen sections into an ffprobe argument list; the additional options come last, so
 * ffprobe parses them after the three switches.
 */
#include "Trelix/ProbeOptions.h"

namespace trelix {

std::vector<std::string> ProbeOptions::arguments() const {
    std::vector<std::string> list;
    if (showFormat)
        list.emplace_back("-show_format");
    if (showStreams)
        list.emplace_back("-show_streams");
    if (showChapters)
        list.emplace_back("-show_chapters");
    list.insert(list.end(), additionalOptions.begin(), additionalOptions.end());
    return list;
}

} // namespace trelix
