// The rows of a video list page, keyed by library id: one row per entry in
// page order and the table's six columns. New lists are applied in place
// (removals, moves, inserts, dataChanged for changed entries), and download
// ticks and the loaded video touch only the cells they change, so views keep
// their selection, focus and scroll position. When the rules of the list
// are known (a derived list of the library, a collection's members), a
// change of a few entries is placed row by row without the list being read
// again: a saved position costs by that one row, not by the library.
#pragma once

#include "Browse/EntryChanges.h"
#include "Browse/VideoListSource.h"
#include "Browse/VideoTableCells.h"
#include "Downloads/Downloads.h"
#include "Models/LibraryEntry.h"
#include "Models/VideoCollection.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace orvane {

struct ViewEnvironment;

class VideoListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { title, length, progress, collections, added, offline, columnCount_ };
    enum Role {
        IdRole = Qt::UserRole + 1,
        ChannelRole,
        PlayingRole,  // the row's video is the loaded one
        ProgressRole, // VideoTableCells::ProgressCell
        OfflineRole,  // VideoTableCells::OfflineCell
        ToneRole,     // VideoTableCells::Tone of a text cell
    };

    using Source = std::function<std::vector<LibraryEntry>()>;

    // rowsFollowOrganization: the entries read depend on the organisation
    // as well; when not, an organisation change (Download All's requests)
    // leaves the rows as they are and does not read them again.
    // placement: how the entries read follow a change of single entries.
    VideoListModel(const ViewEnvironment& env, Source entries,
                   std::function<std::optional<VideoCollection>()> collection,
                   QObject* parent = nullptr, bool rowsFollowOrganization = true,
                   EntryPlacement placement = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    const std::vector<LibraryEntry>& entries() const { return entries_; }
    QStringList ids() const;
    int row(const QString& id) const { return currentRows().value(id, -1); }
    // Every id's row, as a copy that shares the model's own until it
    // changes: taken before a change, it tells where the rows were.
    QHash<QString, int> rowIndex() const { return currentRows(); }
    const std::optional<VideoCollection>& collection() const { return collectionValue_; }
    // The ids of the set that are rows, in row order.
    QStringList inRowOrder(const QSet<QString>& ids) const;
    // How many rows have a downloaded copy, and their lengths together.
    qsizetype downloadedCount() const { return totals_.downloaded; }
    double totalDuration() const { return static_cast<double>(totals_.milliseconds) / 1000; }

    // Reads the list again and applies the difference.
    void refresh();

signals:
    // After a refresh that changed which ids are shown or their order.
    void orderChanged();
    // After every refresh, once the rows are current.
    void refreshed();
    // After a download tick or a player change touched the marks of rows.
    void marksChanged(const QStringList& ids);

private:
    // Above this many changed rows, one dataChanged covers their span.
    static constexpr std::size_t manyRows = 64;

    // What a row's offline mark is drawn from, per video in the download
    // manager's hands, so that a change touches only the rows it concerns.
    struct ActiveMark {
        double fraction = 0;
        bool operator==(const ActiveMark&) const = default;
    };
    using ActiveMarks = QHash<QString, ActiveMark>;
    using QueueMarks = QHash<QString, Downloads::Queued>;

    // What the header counts of the rows, kept as rows change.
    struct Totals {
        qsizetype downloaded = 0;
        qint64 milliseconds = 0; // whole: adding and taking away leaves no drift
        void count(const LibraryEntry& entry, int sign);
    };

    // The refresh, reading the rows again only when readRows.
    void refreshWith(bool readRows);
    // The refresh the library's signals asked for: the named entries alone
    // when the rules of the list allow, else the whole list.
    void refreshChanges();
    void apply(std::vector<LibraryEntry> next);
    // Places each named entry by the rules of the list; false when one of
    // them needs the whole list read (a member not shown yet).
    bool place(const QSet<QString>& ids);
    // True when the row moved, came or went.
    bool placeInList(const QString& id);
    // Where an entry with that key goes among the rows without skip (-1: all
    // of them): after the rows that come before it or tie with it.
    int rowFor(const Date& key, int skip) const;
    bool fitsAt(int row, const Date& key) const;
    void insertRow(int row, LibraryEntry entry);
    void removeRow(int row);
    void moveRow(int from, int to);
    // Replaces the row's entry with wanted, telling the views when it differs.
    void update(int row, LibraryEntry&& wanted);
    // Numbers the rows from first to last, as far as they are not left to
    // be numbered lazily.
    void renumber(int first, int last);
    // The rows numbered first to last before a change are now numbered by
    // more (fewer when by is negative); every row was numbered before it.
    void shift(int first, int last, int by);
    void reindex();
    // The row of every id, brought up to date first if a change in progress
    // left the rows from staleFrom_ down unnumbered.
    const QHash<QString, int>& currentRows() const;
    void activeChanged();
    void queueChanged();
    void failedChanged();
    void loadedChanged();
    void touch(const QSet<QString>& ids, Column column);
    ActiveMarks activeMarks() const;
    QueueMarks queueMarks() const;

    const ViewEnvironment& env_;
    Source source_;
    EntryPlacement placement_;
    EntryChanges changes_;
    Totals totals_;
    std::function<std::optional<VideoCollection>()> collection_;
    std::optional<VideoCollection> collectionValue_;
    std::vector<LibraryEntry> entries_;
    // Kept up to date lazily while a change is applied: an insertion or a
    // removal renumbers every row below it, which is paid once per change
    // (or when a view asks mid-change), not once per row that comes or goes.
    mutable QHash<QString, int> rows_;
    mutable int staleFrom_ = std::numeric_limits<int>::max();
    ActiveMarks lastActive_;
    QueueMarks lastQueue_;
    QHash<QString, QString> lastFailed_;
    std::optional<QString> lastLoaded_;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::VideoTableCells::ProgressCell)
Q_DECLARE_METATYPE(orvane::VideoTableCells::OfflineCell)
