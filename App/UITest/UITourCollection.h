// The "Tour" collection that the tour's library pages show the loaded video
// in, and what making it changed, so that the clean-up puts back only that:
// a collection of that name the user already had (names match in any letter
// case) keeps its own videos, and an Up Next entry the user had stays.
#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace orvane {

class Library;

struct UITourCollection {
    QUuid id;
    bool created = false;     // the collection did not exist before
    bool addedVideo = false;  // the video was put into it by make()
    bool addedUpNext = false; // the video was put at the end of Up Next by make()

    // The collection named "Tour", made when there is none, with the video
    // (when there is one) in it and at the end of Up Next.
    static UITourCollection make(Library& library, const std::optional<QString>& videoID);
    // Deletes the collection when make() created it, else takes out only the
    // video make() put in; takes the video out of Up Next only when make()
    // put it there.
    void putBack(Library& library, const std::optional<QString>& videoID) const;
};

} // namespace orvane
