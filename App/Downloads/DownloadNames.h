// The file names of downloads and exported clips, made from a video's title,
// and the plain wording of the transcoder's complaint about formats an MP4
// file cannot hold. Pure functions.
#pragma once

#include "Models/VideoMeta.h"

#include <QString>

namespace orvane {

class DownloadNames {
public:
    // Longest name, in UTF-8 bytes: the file system's 255 less ".trashinfo",
    // which the Trash appends, and room for the Trash's collision suffix.
    static constexpr int maxNameBytes = 240;

    // "<title> [<id>].mp4": the title cleaned (see cleaned()), at most 120
    // characters, cut further so that the whole name fits maxNameBytes.
    static QString filename(const VideoMeta& meta);
    // "<title> — <label> (<start>).mp4", the start as fmtTime() with "."
    // for ":". Title at most 80 characters, label at most 60; when the name
    // would not fit maxNameBytes the title gives way first, then the label.
    static QString clipFilename(const VideoMeta& meta, const QString& label, double from);
    // The transcoder's "not currently supported in container" and "could
    // not find tag for codec" (any case) as one sentence; other text as it is.
    static QString plain(const QString& error);

    // A title as a name: each character becomesBlankInFileName() names (path
    // and shell characters, control characters, invisible format characters)
    // becomes one blank; blanks and tabs are trimmed from both ends and
    // leading dots dropped, so no name hides itself or reads as another.
    static QString cleaned(const QString& title);
    // The longest prefix of text, ending on a character (grapheme cluster)
    // boundary, of at most maxCharacters characters and maxBytes UTF-8 bytes.
    static QString prefix(const QString& text, int maxCharacters, int maxBytes);

    DownloadNames() = delete;
};

} // namespace orvane
