// The receiving side of a drag, as a user's drop from another application
// reaches it: drag-enter, drag-move, a short pause and the drop, sent to the
// widget under the point that takes drops. No drag is started (QDrag::exec
// would run its own event loop and wait for a real pointer).
#pragma once

#include <QCoroTask>
#include <QMimeData>
#include <QPoint>
#include <QString>
#include <QUrl>
#include <memory>
#include <variant>

class QWidget;

namespace orvane::UITest {

// What is dropped: plain text, or one URL.
using Payload = std::variant<QString, QUrl>;
std::unique_ptr<QMimeData> mimeData(const Payload& payload);

// The deepest visible widget of window's tree under point (window
// coordinates) that accepts drops, in the last-stacked branch holding the
// point; null when there is none.
QWidget* dropCandidate(QWidget* window, QPoint point);

// Drops payload at the centre of id's control plus offset (x right, y
// down) in window. True when a widget accepted the drop. Each failure says
// one line: "can't find <id>", "nothing takes drops at <id>", "<Class>
// refused the drag at <id>" (nobody on the way up accepted the enter).
QCoro::Task<bool> drop(Payload payload, QString id, QWidget* window, QPoint offset = {});

} // namespace orvane::UITest
