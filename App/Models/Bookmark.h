// A user's bookmark in a video.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <QUuid>

namespace orvane {

struct Bookmark {
    QUuid id;
    double time = 0; // seconds
    QString note;    // may be empty

    // A new bookmark with a fresh random (version 4) id.
    static Bookmark create(double time, QString note);

    static Bookmark fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const Bookmark&) const = default;
};

} // namespace orvane
