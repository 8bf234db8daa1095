/*
 * Splits ffmpeg's channel layout listing into individual channels and standard layouts and writes
 * both as JSON lists. One pattern matches section titles as well as name lines, so from walks the
 * matches in listing order and remembers the last title seen.
 */
#include "Cinderjob/FFmpegLayouts.h"

#include "Cinderjob/ListingMatch.h"

namespace cinderjob {
namespace {

// A section title (by its first word), or a name line; the headings begin
// with "NAME". Columns are separated by blanks only.
constexpr std::string_view pattern =
    R"(^(?:(?<Individual>Individual)|(?<Standard>Standard))+)"
    R"(|^(?:(?<Name>(?!NAME|Individual|Standard)\S+)(?:\h+(?<Description>(?!DESCRIPTION).*))?)$)";

HandlerJSON::Value layoutList(const std::vector<FFmpegLayouts::Layout>& layouts) {
    HandlerJSON::Value list = HandlerJSON::Value::array();
    for (const auto& layout : layouts) {
        list.push_back({{"name", layout.name}, {"description", layout.description}});
    }
    return list;
}

} // namespace

std::optional<FFmpegLayouts> FFmpegLayouts::from(std::string_view listing) {
    const auto matches =
        matchListing(listing, pattern, "Invalid ffmpeg layout output; unexpected format");
    if (!matches) {
        return std::nullopt;
    }
    // The section carries over from one match to the next: after "Individual channels:", "FL front
    // left" goes to the individual list; after "Standard channel layouts:", "stereo FL+FR" goes to
    // the standard one. Name lines ahead of the first title are dropped.
    enum class Section { none, individual, standard } section = Section::none;
    FFmpegLayouts result;
    for (std::size_t i = 0; i < matches->count(); ++i) {
        if (matches->value(i, "Individual")) {
            section = Section::individual;
        } else if (matches->value(i, "Standard")) {
            section = Section::standard;
        } else if (section != Section::none) {
            // A name line without a description is still kept as an entry.
            Layout layout{(*matches)(i, "Name"), (*matches)(i, "Description")};
            auto& list = section == Section::individual ? result.layouts.individual
                                                        : result.layouts.standard;
            list.push_back(std::move(layout));
        }
    }
    return result;
}

HandlerJSON::Value FFmpegLayouts::toJSON() const {
    return {{"layouts",
             {{"individual", layoutList(layouts.individual)},
              {"standard", layoutList(layouts.standard)}}}};
}

} // namespace cinderjob
