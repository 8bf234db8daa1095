// A chapter mark of a video. The field names are the engine's own, so the
// same record reads the engine's reply and is stored in the library file.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>

namespace orvane {

struct Chapter {
    double start_time = 0; // seconds
    double end_time = 0;   // seconds
    QString title;

    static Chapter fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const Chapter&) const = default;
};

} // namespace orvane
