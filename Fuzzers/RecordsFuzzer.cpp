// The library's files as they are found on disk: library.json,
// collections.json and the caption and transcript caches, and every record
// inside them. What decodes must encode into text that decodes again and
// then writes the same text: a file the store writes has to load at the next
// start, or the whole library would be set aside.
#include "FuzzCheck.h"
#include "Models/Bookmark.h"
#include "Models/CaptionCue.h"
#include "Models/CaptionTrack.h"
#include "Models/Chapter.h"
#include "Models/DownloadInfo.h"
#include "Models/FeedVideo.h"
#include "Models/FollowedChannel.h"
#include "Models/HeatPoint.h"
#include "Models/LibraryEntry.h"
#include "Models/OfflineRules.h"
#include "Models/Organization.h"
#include "Models/Storyboard.h"
#include "Models/StreamRef.h"
#include "Models/TranscriptLine.h"
#include "Models/VideoCollection.h"
#include "Models/VideoMeta.h"
#include "Platform/Json/Json.h"
#include "Streams/DASHTrack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json = orvane::json;
using orvane::fuzz::require;

namespace {

// Times a preview may be asked for, ordinary and not.
constexpr double previewTimes[] = {0,     13,  -3,   1e9, std::numeric_limits<double>::max(),
                                   -1e18, 0.5, 1e300};

void askForPreviews(const orvane::Storyboard& storyboard) {
    for (const double seconds : previewTimes)
        (void)storyboard.tile(seconds);
}

template <class T> void usePreviews(const T&) {}
void usePreviews(const orvane::Storyboard& storyboard) {
    askForPreviews(storyboard);
}
void usePreviews(const orvane::LibraryEntry& entry) {
    if (entry.storyboard)
        askForPreviews(*entry.storyboard);
}
void usePreviews(const std::vector<orvane::LibraryEntry>& entries) {
    for (const orvane::LibraryEntry& entry : entries)
        usePreviews(entry);
}

// Decodes value as T; when it decodes, the text written from it must read
// back and write the same text again.
template <class T> void roundTrip(const json::Value& value) {
    std::optional<T> decoded;
    try {
        decoded = json::decode<T>(value);
    } catch (const json::DecodeError&) {
        return;
    }
    usePreviews(*decoded);
    const std::string written = json::serialize(json::encode(*decoded));
    std::string rewritten;
    try {
        rewritten = json::serialize(json::encode(json::decode<T>(std::string_view(written))));
    } catch (const json::DecodeError& error) {
        std::fprintf(stderr, "%s\nwritten: %s\n", error.what(), written.c_str());
        require(false, "what a record writes decodes again");
    }
    require(rewritten == written, "a record read back writes the same text");
    json::TextWriter text;
    json::writeValue<T, json::Codec<T>>(text, *decoded);
    require(text.text() == written, "the text writer writes what serialize writes");
}

// What a reader made of a text: the value written again, or the error.
template <class T, class Read> std::string outcomeOf(const Read& read) {
    try {
        return "value " + json::serialize(json::encode<T>(read()));
    } catch (const json::DecodeError& error) {
        return std::string("error ") + error.what();
    }
}

// The library's file is read through the tape: on every text, good or bad,
// it must give what the tree reader gives, error text included.
template <class T> void sameThroughTheTape(std::string_view text) {
    const std::string tree = outcomeOf<T>([&] { return json::decode<T>(text); });
    const std::string tape = outcomeOf<T>([&] { return json::decodeLarge<T>(text); });
    if (tape != tree)
        std::fprintf(stderr, "tree: %s\ntape: %s\n", tree.c_str(), tape.c_str());
    require(tape == tree, "the tape reader reads what the tree reader reads");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sameThroughTheTape<std::vector<orvane::LibraryEntry>>(text);
    sameThroughTheTape<orvane::LibraryEntry>(text);
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const json::DecodeError&) {
        return 0;
    }
    // The files.
    roundTrip<std::vector<orvane::LibraryEntry>>(value);
    roundTrip<orvane::Organization>(value);
    roundTrip<std::vector<orvane::CaptionCue>>(value);
    roundTrip<std::vector<orvane::TranscriptLine>>(value);
    // The records on their own, so that an input need not build a whole file
    // to reach one of them.
    roundTrip<orvane::LibraryEntry>(value);
    roundTrip<orvane::VideoMeta>(value);
    roundTrip<orvane::StreamRef>(value);
    roundTrip<orvane::DASHTrack>(value);
    roundTrip<orvane::DownloadInfo>(value);
    roundTrip<orvane::CaptionTrack>(value);
    roundTrip<orvane::Storyboard>(value);
    roundTrip<orvane::Bookmark>(value);
    roundTrip<orvane::Chapter>(value);
    roundTrip<orvane::HeatPoint>(value);
    roundTrip<orvane::VideoCollection>(value);
    roundTrip<orvane::OfflineRules>(value);
    roundTrip<orvane::FollowedChannel>(value);
    roundTrip<orvane::FeedVideo>(value);
    return 0;
}
