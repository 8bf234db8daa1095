// Cuts a byte stream into lines at each line feed. Bytes after the last line
// feed wait for the next chunk; lines have no length limit and nothing but
// the line feed is stripped.
#pragma once

#include <QByteArray>
#include <QList>

namespace orvane {

class LineSplitter {
public:
    // The complete lines that chunk finishes, in order.
    QList<QByteArray> append(const QByteArray& chunk);
    const QByteArray& remainder() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    QByteArray buffer_;
};

} // namespace orvane
