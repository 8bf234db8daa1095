// The transcript beside the video, made from its caption cues, and the
// machine-translated caption track of one of the site's tracks.
#pragma once

#include "Models/CaptionCue.h"
#include "Models/CaptionTrack.h"
#include "Models/TranscriptLine.h"

#include <QString>
#include <vector>

namespace orvane::Resolver {

// Paragraphs of the cues that start within 15 s of a paragraph's first cue,
// cut earlier once a paragraph's text passes 240 user-perceived characters
// (the cue crossing a limit opens the next one). Line feeds become spaces;
// paragraphs with no text are left out. Pure.
std::vector<TranscriptLine> paragraphs(const std::vector<CaptionCue>& cues);

// The site's machine translation of source into the language target (as the
// site names it, such as "de"): the same timed text with "tlang" set, named
// in the current locale with " (auto-translated)". A url that does not parse
// is kept as it is. Pure but for the locale.
CaptionTrack translated(const CaptionTrack& source, const QString& target);

} // namespace orvane::Resolver
