/*
 * Collects the first two non-blank characters and compares them with the bracket pairs, giving up
 * as soon as a third turns up.
 */
#include "Support/EmptyJSON.h"

namespace trelix {

bool isEmptyJSON(std::string_view payload) {
    char kept[2];
    std::size_t count = 0;
    for (char c : payload) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (count == 2)
            return false;
        kept[count++] = c;
    }
    return count == 2 && ((kept[0] == '{' && kept[1] == '}') || (kept[0] == '[' && kept[1] == ']'));
}

} // namespace trelix
