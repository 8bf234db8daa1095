// Reading and writing the JSON records of the sync folder. Every access is
// coordinated with the other processes that use the folder (CoordinatedFolder);
// a write replaces the file in one step and leaves a file whose bytes would
// not change untouched; reading is forgiving: a missing, unreadable or
// undecodable file is simply none. Every byte comes from a peer: only regular
// files are read (never a FIFO, socket or device, which could block the
// reader), and none larger than maxRecordBytes.
//
// The file form, the same for equal records on every device: keys sorted,
// two-space indentation, whole numbers as JSON integers, every "/" written
// "\/", absent optional fields left out.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::sync {

// A record that cannot be written as it is (a number that is not finite).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record of an area together with the name of the file it came from.
template <class T> struct NamedRecord {
    std::string name;
    T record;
};

// What one reading of an area found.
template <class T> struct AreaRecords {
    std::vector<NamedRecord<T>> records; // in the order of their paths
    std::vector<std::string> oversized;  // ".json" files refused for their size
};

class SyncIO {
public:
    // The largest record file that is read; larger ones are refused whole.
    static constexpr std::size_t maxRecordBytes = 1 << 20;

    // None for a missing, unreadable or undecodable file, and when the
    // coordination fails; nothing is ever reported.
    template <json::Record T> static std::optional<T> read(const std::filesystem::path& file) {
        const std::optional<std::string> bytes = readBytes(file);
        if (!bytes)
            return std::nullopt;
        try {
            return json::decode<T>(std::string_view(*bytes));
        } catch (const json::DecodeError&) {
            return std::nullopt;
        }
    }

    // Throws the encoding error before the file is touched, and the write or
    // coordination error (std::system_error), the old file then intact. The
    // folder is never created here.
    template <json::Record T>
    static void write(const T& record, const std::filesystem::path& file) {
        writeBytes(encode(json::encode(record)), file);
    }

    // Deletes the file; every failure is ignored.
    static void remove(const std::filesystem::path& file);

    // The records of the folder's ".json" files (the extension compared
    // case-sensitively, hidden files included), in the order of their paths;
    // files that yield nothing are skipped, a missing folder gives none.
    template <json::Record T> static std::vector<T> readAll(const std::filesystem::path& folder) {
        std::vector<T> records;
        if (std::optional<AreaRecords<T>> area = readArea<T>(folder))
            for (NamedRecord<T>& named : area->records)
                records.push_back(std::move(named.record));
        return records;
    }

    // As readAll, under one shared lock of the area, with each record's file
    // name and the files refused for their size. None when the area is there
    // but could not be locked in time: the caller then skips what it would
    // have done with the area, rather than take it for empty. A missing area
    // (or one that is a link) gives no records.
    template <json::Record T>
    static std::optional<AreaRecords<T>> readArea(const std::filesystem::path& folder) {
        AreaRecords<T> area;
        const auto oversized =
            forEachRecord(folder, [&](const std::string& name, std::string_view bytes) {
                try {
                    area.records.push_back({name, json::decode<T>(bytes)});
                } catch (const json::DecodeError&) {
                }
            });
        if (!oversized)
            return std::nullopt;
        area.oversized = *oversized;
        return area;
    }

    // The file form of a value. Throws EncodeError for a non-finite number.
    static std::string encode(const json::Value& value);

    // The whole file under a shared lock; none on any failure, for anything
    // but a regular file, and for a file over maxRecordBytes.
    static std::optional<std::string> readBytes(const std::filesystem::path& file);
    // Under an exclusive lock: nothing when the file holds these bytes
    // already, else a temporary file beside it, synced and renamed over it.
    static void writeBytes(const std::string& bytes, const std::filesystem::path& file);
    // The folder's ".json" entries, sorted by path.
    static std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder);

private:
    // Calls visit with the name and bytes of every readable ".json" regular
    // file of the folder, in path order, under one shared lock. The names of
    // the files refused for their size; none when the lock was not had.
    static std::optional<std::vector<std::string>>
    forEachRecord(const std::filesystem::path& folder,
                  const std::function<void(const std::string&, std::string_view)>& visit);
};

} // namespace orvane::sync
