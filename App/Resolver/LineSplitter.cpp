#include "Resolver/LineSplitter.h"

namespace orvane {

QList<QByteArray> LineSplitter::append(const QByteArray& chunk) {
    QList<QByteArray> lines;
    // Search only the new bytes: the old ones are known to hold no line feed.
    qsizetype searchFrom = buffer_.size();
    buffer_.append(chunk);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer_.indexOf('\n', searchFrom);
        if (end < 0)
            break;
        lines.append(buffer_.mid(start, end - start));
        start = end + 1;
        searchFrom = start;
    }
    if (start > 0)
        buffer_.remove(0, start);
    return lines;
}

} // namespace orvane
