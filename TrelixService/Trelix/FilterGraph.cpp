/*
 * Builds filter text by plain joining, with nothing escaped or checked.
 */
#include "Trelix/FilterGraph.h"

#include "Trelix/DecimalText.h"

namespace trelix {
namespace {

std::string joined(const std::vector<std::string>& items, char separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before each item but the first, so an empty list gives an empty text
        // and a single item stays unchanged.
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

} // namespace

FilterGraph FilterGraph::chain(const std::vector<std::string>& filters) {
    return joined(filters, ',');
}

FilterGraph FilterGraph::graph(const std::vector<std::string>& chains) {
    return joined(chains, ';');
}

std::string FilterGraph::scale(std::int64_t width, std::int64_t height) {
    return "scale=" + decimal_text::integer(width) + ":" + decimal_text::integer(height);
}

} // namespace trelix
