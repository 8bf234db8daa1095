// One stream format of the engine's "resolve" reply and its fragments, under
// the engine's own keys (decoded only; absent or null keys are none).
#pragma once

#include "Platform/Core/Date.h"
#include "Platform/Json/Json.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

struct YTFragment {
    QString url;                    // one storyboard sheet
    std::optional<double> duration; // seconds

    static YTFragment fromJson(const json::ObjectReader& reader);
    bool operator==(const YTFragment&) const = default;
};

struct YTFormat {
    QString format_id;
    std::optional<QString> url;
    std::optional<QString> manifest_url;
    std::optional<QString> vcodec; // "none": no video
    std::optional<QString> acodec; // "none": no audio
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> width;
    std::optional<double> fps;
    std::optional<double> tbr; // kbit/s
    std::optional<QString> ext;
    std::optional<QString> container;
    std::optional<QString> language;
    std::optional<QString> format_note;
    std::optional<Date> available_at; // sent as seconds since 1970
    std::optional<std::int64_t> rows;
    std::optional<std::int64_t> columns;
    std::optional<std::vector<YTFragment>> fragments;
    std::optional<QString> protocol;
    std::optional<std::map<QString, QString>> http_headers;

    static YTFormat fromJson(const json::ObjectReader& reader);
    bool operator==(const YTFormat&) const = default;
};

} // namespace orvane
