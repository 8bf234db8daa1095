// What the Add Videos sheet holds and does, without widgets: the pasted
// text and its rows (one per distinct line, looked up in the background and
// updated in place), the destination options, the running summary and size
// note, and Add, which hands the chosen videos to the player model.
#pragma once

#include "Collect/AddItem.h"
#include "Models/DownloadQuality.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvane {

class Clock;
class Downloads;
class Engine;
class Library;
class PlayerModel;

class AddVideosModel : public QObject {
    Q_OBJECT
public:
    // A pause this long after the last edit re-parses the text.
    static constexpr int reparseDelayMs = 450;
    // Lists are fetched with at most this many videos.
    static constexpr int listLimit = 500;
    // A peek request carries at most this many links.
    static constexpr int peekBatch = 8;
    // Look-ups of rows sent to the engine at the same time; the others wait
    // their turn (shown as looking) so that thousands of pasted links never
    // become thousands of engine requests at once.
    static constexpr int lookUpsAtOnce = 8;

    // downloads: none gives no downloaded bytes to the size note.
    AddVideosModel(PlayerModel& model, Engine& engine, Clock& clock, Downloads* downloads,
                   QObject* parent = nullptr);
    ~AddVideosModel() override;

    Library& library() const { return library_; }
    Clock& clock() const { return clock_; }
    PlayerModel& playerModel() const { return model_; }

    // What happens when the sheet is shown: the text, the offline rules'
    // quality, the collection or Watch Later page being viewed as the
    // destination, and an immediate parse.
    void appear(const QString& initial);
    // What happens when the sheet closes: the peeker stops before its next
    // batch.
    void disappear();

    // ---- Text and rows ------------------------------------------------------

    const QString& text() const { return text_; }
    // Every edit restarts the delayed re-parse.
    void setText(const QString& text);
    void parse();
    const std::vector<AddItem>& items() const { return items_; }
    // The first row with this line; none when the line left the sheet.
    const AddItem* item(const QString& line) const;
    // The user's choices of a row (picked, justOne, group, expanded).
    void setPicked(const QString& line, std::set<QString> picked);
    void setJustOne(const QString& line, bool justOne);
    void setGroup(const QString& line, bool group);
    void setExpanded(const QString& line, bool expanded);

    // Starts the look-up of the row with that line (failing a line that is
    // no link at once).
    void look(const AddItem& row);
    // Look-ups sent to the engine and not yet answered.
    int lookUpsInFlight() const { return inFlight_; }
    // Starts the peeker unless one runs.
    void lookUpRows();
    bool peeking() const { return peeking_; }

    // ---- Options ------------------------------------------------------------

    const std::vector<QUuid>& collections() const { return collections_; }
    void chooseCollection(const QUuid& id);
    void removeCollection(const QUuid& id);
    const QString& collectionInput() const { return collectionInput_; }
    void setCollectionInput(const QString& text);
    // Chooses (creating when needed) the collection named in the field.
    void addToken();
    // The library's collections, Watch Later included, not yet chosen.
    std::vector<QUuid> collectionsToOffer() const;

    int upNext() const { return upNext_; } // 0 don't add, 1 play next, 2 add to end
    void setUpNext(int placement);
    bool download() const { return download_; }
    void setDownload(bool download);
    DownloadQuality quality() const { return quality_; }
    void setQuality(DownloadQuality quality);

    // ---- Derived on every read ----------------------------------------------

    std::vector<VideoMeta> metas() const;
    QStringList ids() const;
    int pendingPicks() const;
    QString summary() const;
    struct SizeNote {
        QString text;
        bool over = false;
        bool operator==(const SizeNote&) const = default;
    };
    // Only while download is on.
    std::optional<SizeNote> sizeNote() const;
    QString addTitle() const;
    bool canAdd() const;
    // The animation key of the rows: each line with its state code.
    QStringList motionKey() const;

    // Adds the chosen videos and then asks the sheet to close.
    void add();

signals:
    // The list of rows changed (rows came or went).
    void rowsChanged();
    // One row changed in place.
    void rowChanged(const QString& line);
    void optionsChanged();
    void textChanged();
    // Add finished: the sheet closes.
    void finished();

private:
    AddItem* mutableItem(const QString& line);
    void editRow(const QString& line, const std::function<void(AddItem&)>& change);
    void scheduleReparse();
    void writeOutcome(const QString& line, AddItem::State state,
                      std::optional<std::pair<QString, Resolver::Resolved>> resolution = {});
    void startLookUps();
    // Keeps listRows_ in step after the row with this line may have become
    // a list.
    void noteListRow(const QString& line);
    // The links of the next peek batch: picked unconfirmed videos first, at
    // most peekBatch, without repeats.
    QStringList nextPeekBatch() const;

    PlayerModel& model_;
    Library& library_;
    Engine& engine_;
    Clock& clock_;
    Downloads* downloads_;

    QString text_;
    std::vector<AddItem> items_;
    QHash<QString, std::size_t> rowOfLine_; // index into items_
    // The rows showing a listing, in order (indices into items_): only they
    // take part in peeking, so a batch costs nothing for the other rows.
    std::vector<std::size_t> listRows_;
    // Rows whose look-up waits for a free place, in order.
    std::deque<std::pair<QString, Resolver::LinkKind>> lookUps_;
    int inFlight_ = 0;
    std::vector<QUuid> collections_;
    QString collectionInput_;
    int upNext_ = 0;
    bool download_ = false;
    DownloadQuality quality_ = DownloadQuality::compatible;

    std::stop_source reparse_;
    // Shared with the running peeker task; set when the sheet closes.
    std::shared_ptr<std::stop_source> peekerStop_;
    bool peeking_ = false;
};

} // namespace orvane
