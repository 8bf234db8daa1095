// A user collection of videos, and the built-in Watch Later collection.
#pragma once

#include "Platform/Json/Json.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace orvane {

struct VideoCollection {
    QUuid id;
    QString name;
    QStringList videos; // video keys, newest addition first
    bool downloadAll = false;

    // 00000000-0000-0000-0000-000000000001, made once on first use.
    static const QUuid& watchLaterID();
    static QString watchLaterName() { return QStringLiteral("Watch Later"); }
    // The empty Watch Later collection the library inserts when it has none.
    static VideoCollection watchLater();

    static VideoCollection fromJson(const json::ObjectReader& reader);
    void toJson(json::ObjectWriter& writer) const;
    bool operator==(const VideoCollection&) const = default;
};

} // namespace orvane
