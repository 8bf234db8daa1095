/*
 * Keeps a copy of the transcript and, for the visible rows, a list of positions into that copy.
 * reload replaces the copy, setQuery rebuilds the positions, and follow tracks the spoken
 * paragraph as playback moves. The first two reset the model, while follow reports single rows.
 * Both lookups are binary searches, so the paragraphs must be in ascending order of start and of
 * id.
 */
#include "TranscriptListModel.h"

#include "Player/PlayerModel.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr double lookAhead = 0.3; // seconds

// Separator_Space includes the no-break space but not line breaks, which are control characters.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

TranscriptListModel::TranscriptListModel(PlayerModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
    connect(&model_, &PlayerModel::transcriptChanged, this, &TranscriptListModel::reload);
    connect(&model_, &PlayerModel::positionChanged, this, &TranscriptListModel::follow);
    reload();
}

QString TranscriptListModel::needle(const QString& query) {
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && isBlank(query[from]))
        ++from;
    while (to > from && isBlank(query[to - 1]))
        --to;
    return query.mid(from, to - from).toLower();
}

std::optional<std::int64_t>
TranscriptListModel::currentLine(const std::vector<TranscriptLine>& lines, double position) {
    std::int64_t lo = 0;
    std::int64_t hi = static_cast<std::int64_t>(lines.size()) - 1;
    std::optional<std::int64_t> result;
    // Every line before lo starts early enough and every line after hi starts too late, so the
    // last hit is the answer. With starts 0, 5 and 10 and position 4.8 the limit is 5.1, which
    // picks the line at 5. An empty list makes hi -1 and skips the loop.
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        if (lines[static_cast<std::size_t>(mid)].start <= position + lookAhead) {
            result = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // Paragraph ids are their positions in the transcript.
    if (result)
        return lines[static_cast<std::size_t>(*result)].id;
    return std::nullopt;
}

int TranscriptListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which is itself a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

// The row is not checked here; callers must pass one from 0 to rowCount() - 1.
const TranscriptLine& TranscriptListModel::line(int row) const {
    return lines_[shown_[static_cast<std::size_t>(row)]];
}

QVariant TranscriptListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TranscriptLine& l = line(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return l.text;
    case startRole:
        return l.start;
    case currentRole:
        // An empty current_ equals no id, so no row is marked before the first paragraph.
        return current_ == l.id;
    case lineIDRole:
        return QVariant::fromValue(static_cast<qlonglong>(l.id));
    default:
        return {};
    }
}

QModelIndex TranscriptListModel::indexOfLine(std::int64_t id) const {
    // shown_ ascends and ids follow position, so the ids of the visible rows ascend too. The
    // search stops at the first id not below the wanted one, hence the equality check: with rows
    // for 2, 5 and 9, asking for 6 stops at 9 and gives an invalid index.
    const auto found = std::lower_bound(
        shown_.begin(), shown_.end(), id,
        [this](std::size_t position, std::int64_t wanted) { return lines_[position].id < wanted; });
    if (found == shown_.end() || lines_[*found].id != id)
        return {};
    return index(static_cast<int>(found - shown_.begin()));
}

void TranscriptListModel::setQuery(const QString& query) {
    // Needles are compared, not raw text, so typing a trailing blank or changing case does not
    // reset the list.
    const QString wanted = needle(query);
    if (wanted == needle_)
        return;
    needle_ = wanted;
    beginResetModel();
    refilter();
    endResetModel();
}

void TranscriptListModel::reload() {
    if (model_.transcript() == lines_)
        return;
    beginResetModel();
    lines_ = model_.transcript();
    refilter();
    // Set without emitting currentChanged, which comes only from follow(); views pick up the new
    // value through the reset.
    current_ = currentLine(lines_, model_.currentTime());
    endResetModel();
}

// Changes the row count, so it must run between beginResetModel and endResetModel, as both callers
// do.
void TranscriptListModel::refilter() {
    shown_.clear();
    shown_.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (needle_.isEmpty() || lines_[i].text.toLower().contains(needle_))
            shown_.push_back(i);
}

void TranscriptListModel::follow() {
    const std::optional<std::int64_t> now = currentLine(lines_, model_.currentTime());
    if (now == current_)
        return;
    // current_ is updated before the signals go out, so views asking data() again get the new
    // state. Both paragraphs are reported, the old one to lose its mark and the new one to gain
    // it; one that is filtered out has no row and is passed over.
    const std::optional<std::int64_t> before = std::exchange(current_, now);
    for (const std::optional<std::int64_t>& id : {before, now})
        if (id)
            if (const QModelIndex row = indexOfLine(*id); row.isValid())
                emit dataChanged(row, row, {currentRole});
    emit currentChanged(now);
}

} // namespace orvane
