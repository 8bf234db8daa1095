// Reading and writing the JSON records of the sync folder. Every access is
// coordinated with the other processes that use the folder (CoordinatedFolder);
// a write replaces the file in one step and leaves a file whose bytes would
// not change untouched; reading is forgiving: a missing, unreadable or
// undecodable file is simply none.
//
// The file form, the same for equal records on every device: keys sorted,
// two-space indentation, whole numbers as JSON integers, every "/" written
// "\/", absent optional fields left out.
#pragma once

#include "Platform/Json/JsonCore.h"

#include <filesystem>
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

class SyncIO {
public:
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
        for (const std::filesystem::path& file : jsonFiles(folder))
            if (std::optional<T> record = read<T>(file))
                records.push_back(std::move(*record));
        return records;
    }

    // The file form of a value. Throws EncodeError for a non-finite number.
    static std::string encode(const json::Value& value);

    // The whole file under a shared lock; none on any failure.
    static std::optional<std::string> readBytes(const std::filesystem::path& file);
    // Under an exclusive lock: nothing when the file holds these bytes
    // already, else a temporary file beside it, synced and renamed over it.
    static void writeBytes(const std::string& bytes, const std::filesystem::path& file);
    // The folder's ".json" entries, sorted by path.
    static std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder);
};

} // namespace orvane::sync
