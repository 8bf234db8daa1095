// The sync folder's records as another device writes them. What decodes must
// be written without error, read back equal and written again byte for byte
// (the desktop rewrites records it read, and an unchanged record must leave
// its file alone); and every name in it that becomes a path must be plain.
#include "FuzzCheck.h"
#include "OrvaneSync/SyncDevice.h"
#include "OrvaneSync/SyncFolder.h"
#include "OrvaneSync/SyncIO.h"
#include "OrvaneSync/SyncLibrary.h"
#include "OrvaneSync/SyncPositions.h"
#include "OrvaneSync/SyncRequest.h"
#include "OrvaneSync/SyncStatus.h"
#include "OrvaneSync/SyncVideo.h"
#include "Platform/Json/JsonCore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace json = orvane::json;
namespace osync = orvane::sync;
using orvane::fuzz::require;

namespace {

// Shared by the usePaths overloads below, which call its path members only for their name check
// and drop the paths they return.
const osync::SyncFolder folder(std::filesystem::path("/sync"));

// Each path member throws for a name that is not plain.
void usePaths(const osync::SyncVideo& video) {
    (void)folder.metaFile(video.id);
    (void)folder.thumbnail(video.id);
    (void)folder.video(video.file);
}
void usePaths(const osync::SyncPositions& positions) {
    (void)folder.positionsFile(positions.device);
    // The keys are video ids, and each names a metadata file; the position itself plays no part in
    // a path.
    for (const auto& [id, position] : positions.items)
        (void)folder.metaFile(id);
}
void usePaths(const osync::SyncDevice& device) {
    (void)folder.deviceFile(device.id);
    for (const std::string& id : device.downloaded)
        (void)folder.metaFile(id);
}
// No file name is built for the library itself here; its video ids, queued or inside a collection,
// are what can reach a path.
void usePaths(const osync::SyncLibrary& library) {
    for (const std::string& id : library.upNext)
        (void)folder.metaFile(id);
    for (const auto& collection : library.collections)
        for (const std::string& id : collection.videos)
            (void)folder.metaFile(id);
}
void usePaths(const osync::SyncRequest& request) {
    (void)folder.requestFile(request.id);
    (void)folder.statusFile(request.id);
    (void)folder.deviceFile(request.device);
    // The video is optional, so a request without one skips this name.
    if (request.video)
        (void)folder.metaFile(*request.video);
}
void usePaths(const osync::SyncStatus& status) {
    (void)folder.statusFile(status.id);
    for (const std::string& id : status.videos)
        (void)folder.metaFile(id);
}

// Checks value as one record type T. The call to usePaths is resolved by T, and its overloads live
// in this unnamed namespace, not beside the record types, so an overload for a new record must
// stand above this template to be found.
template <class T> void roundTrip(const json::Parsed& value) {
    std::optional<T> decoded;
    try {
        // A DecodeError only means that value is not a T, which ends the check quietly. Any other
        // exception is caught neither here nor by the caller, so it ends the run.
        decoded = json::decode<T>(value);
    } catch (const json::DecodeError&) {
        return;
    }
    try {
        usePaths(*decoded);
    } catch (const std::invalid_argument& error) {
        // Printed first because the message given to require is fixed and carries no detail.
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "a record that decodes carries only plain names");
    }
    std::string written;
    try {
        written = osync::SyncIO::encode(json::encode(*decoded));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "a record that decodes can be written");
    }
    std::optional<T> reread;
    try {
        // Decoded from the written text, not from value, so that the encoder's output is what gets
        // tested.
        reread = json::decode<T>(std::string_view(written));
    } catch (const json::DecodeError& error) {
        std::fprintf(stderr, "%s\nwritten: %s\n", error.what(), written.c_str());
        require(false, "what a record writes decodes again");
    }
    require(*reread == *decoded, "a record written and read back is equal");
    // Compared with the first writing, not with the input, whose spacing may differ from the
    // encoder's without being wrong.
    require(osync::SyncIO::encode(json::encode(*reread)) == written,
            "a record read back writes the same bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    json::Parsed value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const json::DecodeError&) {
        return 0;
    }
    // Nothing tells the kinds apart beforehand, so the one parsed value is tried as each; a value
    // that fits several is checked as each of them.
    roundTrip<osync::SyncVideo>(value);
    roundTrip<osync::SyncPositions>(value);
    roundTrip<osync::SyncDevice>(value);
    roundTrip<osync::SyncLibrary>(value);
    roundTrip<osync::SyncRequest>(value);
    roundTrip<osync::SyncStatus>(value);
    return 0;
}
