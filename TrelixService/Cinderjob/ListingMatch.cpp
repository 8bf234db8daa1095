/*
 * Runs the pattern and treats a failed make and zero matches alike, so a caller that gets a result
 * can rely on at least one match.
 */
#include "Cinderjob/ListingMatch.h"

#include "Cinderjob/TaskLog.h"

namespace cinderjob {

std::optional<MatchRegularExpression::Matches>
matchListing(std::string_view listing, std::string_view pattern, std::string_view failureMessage) {
    auto match = MatchRegularExpression::make(listing, pattern,
                                              MatchRegularExpression::Options::anchorsMatchLines);
    if (!match || match->matches().empty()) {
        TaskLog::error(failureMessage);
        return std::nullopt;
    }
    return match->matches();
}

} // namespace cinderjob
