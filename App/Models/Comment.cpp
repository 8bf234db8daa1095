#include "Models/Comment.h"

#include <QRegularExpression>

namespace orvane {

std::vector<Comment::TimeReference> Comment::times() const {
    // h:mm:ss or m:ss, neither preceded nor followed by a digit or a colon, so
    // that a longer run of numbers and colons is not read as a time. ASCII
    // digits only.
    thread_local const QRegularExpression pattern(
        QStringLiteral("(?<![0-9:])([0-9]{1,2}:)?[0-9]{1,2}:[0-9]{2}(?![0-9:])"));
    std::vector<TimeReference> out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        double total = 0;
        for (QStringView piece : match.capturedView(0).split(QLatin1Char(':'))) {
            bool ok = false;
            const int value = piece.toInt(&ok);
            if (ok)
                total = total * 60 + value;
        }
        out.push_back({match.capturedStart(0), match.capturedLength(0), total});
    }
    return out;
}

Comment Comment::fromJson(const json::ObjectReader& reader) {
    return Comment{
        .id = reader.required<QString>("id"),
        .text = reader.value<QString>("text", {}),
        .author = reader.value<QString>("author", {}),
        .likes = reader.value<std::int64_t>("like_count", 0),
        .posted = reader.optional<Date, json::UnixDateCodec>("timestamp"),
        .pinned = reader.value<bool>("is_pinned", false),
        .byCreator = reader.value<bool>("author_is_uploader", false),
    };
}

} // namespace orvane
