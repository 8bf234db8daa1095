// The transcript's paragraphs as list rows, narrowed by a search needle.
// The paragraph being spoken is found in the full transcript (never in the
// filtered rows), 0.3 s ahead of the position; a tick reports only the rows
// that stop or start being current, so scroll and selection survive.
#pragma once

#include "Models/TranscriptLine.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orvane {

class PlayerModel;

class TranscriptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        startRole = Qt::UserRole + 1, // seconds
        currentRole,                  // bool
        lineIDRole,                   // the paragraph's id
    };

    explicit TranscriptListModel(PlayerModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The search text as a needle: blanks and tabs trimmed from both ends
    // (line breaks kept), lower-cased without regard to the locale.
    static QString needle(const QString& query);
    // The last paragraph starting at most 0.3 s after position; none before
    // the first.
    static std::optional<std::int64_t> currentLine(const std::vector<TranscriptLine>& lines,
                                                   double position);

    void setQuery(const QString& query);
    bool searching() const { return !needle_.isEmpty(); }
    std::optional<std::int64_t> currentID() const { return current_; }
    // The row showing the paragraph; invalid when it is filtered out.
    QModelIndex indexOfLine(std::int64_t id) const;
    const TranscriptLine& line(int row) const;

signals:
    // The paragraph being spoken became another one (possibly none).
    void currentChanged(std::optional<std::int64_t> id);

private:
    void reload();
    void refilter();
    void follow();

    PlayerModel& model_;
    std::vector<TranscriptLine> lines_;
    std::vector<std::size_t> shown_; // positions in lines_, ascending
    QString needle_;
    std::optional<std::int64_t> current_;
};

} // namespace orvane
