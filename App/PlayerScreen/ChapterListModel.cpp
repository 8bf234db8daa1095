/*
 * Offers the video's chapters as a flat list and tracks which one is playing. reload() replaces
 * the rows, while follow() updates only the rows concerned as the position moves.
 */
#include "ChapterListModel.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"

#include <algorithm>

namespace orvane {

ChapterListModel::ChapterListModel(PlayerModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
    connect(&model_, &PlayerModel::videoChanged, this, &ChapterListModel::reload);
    connect(&model_, &PlayerModel::positionChanged, this, &ChapterListModel::follow);
    reload();
}

// At 90 in a chapter from 60 to 180 this gives 0.25. Lengths below 1 count as 1, so an empty
// chapter does not divide by zero.
double ChapterListModel::progress(const Chapter& chapter, double position) {
    return (position - chapter.start_time) / std::max(chapter.end_time - chapter.start_time, 1.0);
}

int ChapterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(chapters_.size());
}

QVariant ChapterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Chapter& c = chapter(index.row());
    const bool current = current_ == index.row();
    switch (role) {
    case Qt::DisplayRole:
        return c.title;
    case startRole:
        return c.start_time;
    case endRole:
        return c.end_time;
    case currentRole:
        return current;
    case progressRole:
        return current ? QVariant(progress(c, model_.currentTime())) : QVariant();
    default:
        return {};
    }
}

void ChapterListModel::reload() {
    const std::vector<Chapter> chapters =
        model_.meta() ? model_.meta()->chapters : std::vector<Chapter>{};
    // The same chapters again keep their rows, so views are not reset and lose neither selection
    // nor scroll position.
    if (chapters == chapters_) {
        follow();
        return;
    }
    // A new video: a new list, and no scrolling until the chapter changes.
    beginResetModel();
    chapters_ = chapters;
    current_ = chapters_.empty() ? std::nullopt : model_.chapterIndex(model_.currentTime());
    endResetModel();
}

void ChapterListModel::follow() {
    const std::optional<int> now =
        chapters_.empty() ? std::nullopt : model_.chapterIndex(model_.currentTime());
    // current_ is replaced before the signals go out, because views answer them by calling data(),
    // which reads it.
    const std::optional<int> before = std::exchange(current_, now);
    // While the chapter stays the same, this alone refreshes its progress. Going from row 2 to 3
    // updates both and emits currentChanged(3).
    if (before)
        emit dataChanged(index(*before), index(*before));
    if (now && now != before) {
        emit dataChanged(index(*now), index(*now));
        emit currentChanged(*now);
    }
}

} // namespace orvane
