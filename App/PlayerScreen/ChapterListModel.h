// The loaded video's chapters as list rows, identified by their index. The
// playback tick moves the current row: only the rows that stop or start
// being current (or whose progress moves) are reported as changed, so the
// list keeps its scroll position and selection.
#pragma once

#include "Models/Chapter.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace orvane {

class PlayerModel;

class ChapterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        startRole = Qt::UserRole + 1, // seconds
        endRole,                      // seconds
        currentRole,                  // bool
        progressRole,                 // double, only on the current row
    };

    explicit ChapterListModel(PlayerModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::optional<int> currentIndex() const { return current_; }
    const Chapter& chapter(int row) const { return chapters_[static_cast<std::size_t>(row)]; }

    // How far playback has got through the chapter: the divisor is at least
    // one second, and the value is not clamped (a gap after the chapter's
    // end shows past 1).
    static double progress(const Chapter& chapter, double position);

signals:
    // The current chapter became another one (not none).
    void currentChanged(int row);

private:
    void reload();
    void follow();

    PlayerModel& model_;
    std::vector<Chapter> chapters_;
    std::optional<int> current_;
};

} // namespace orvane
