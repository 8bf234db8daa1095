/*
 * Builds a page that shows one list of videos under a header, as a card grid or a table, with a
 * bar for the selected rows. Grid and table read the same VideoListModel and share one
 * PageSelection, so a change of layout keeps the selection. When the model reports refreshed,
 * refresh() rewrites the header from the model's counts, then showContent() picks the empty state,
 * grid or table and showForm() fades to it. The chosen layout lives in the defaults under
 * layoutKey rather than in the page, and the two header buttons are set from that value.
 * Collection actions go to the library.
 */
#include "Browse/VideoListPage.h"

#include "Browse/CardGrid.h"
#include "Browse/PageHeader.h"
#include "Browse/PageSelection.h"
#include "Browse/RenameCollectionDialog.h"
#include "Browse/SelectionBar.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoListModel.h"
#include "Browse/VideoTable.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Player/WindowState.h"
#include "Shell/ElidedLabel.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// Makes one half of the layout switch. The button is only checkable here; that exactly one of the
// two stays checked comes from the exclusive QButtonGroup the constructor puts them in.
QToolButton* segment(const QString& symbol, const QString& tip, const QString& name,
                     QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoRaise(false);
    setSymbol(*button, symbol);
    button->setToolTip(tip);
    button->setAccessibleName(tip); // an icon alone names nothing
    return button;
}

} // namespace

VideoListPage::VideoListPage(const ViewEnvironment& env, VideoListSource source, QWidget* parent)
    : QWidget(parent), env_(env), source_(std::move(source)),
      selection_(std::make_unique<PageSelection>()) {
    setObjectName(QStringLiteral("videoListPage"));
    // The model comes before any widget because refresh(), the grid, the table and the selection
    // bar all read their rows from it. As a child of the page it is deleted with it.
    model_ = new VideoListModel(env_, source_.entries, source_.collection, this,
                                source_.rowsFollowOrganization, source_.placement);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new PageHeader(this);
    titleLabel_ = header->title();
    subtitle_ = header->subtitle();

    playAll_ = new QPushButton(QStringLiteral("Play All"), header);
    playAll_->setObjectName(QStringLiteral("playAll"));
    setSymbol(*playAll_, QStringLiteral("play.fill"));
    playAll_->setToolTip(QStringLiteral("Play these in order: the first now, the rest in Up Next"));
    connect(playAll_, &QPushButton::clicked, this, &VideoListPage::playAll);
    header->addTrailing(playAll_);
    downloadAll_ = new QPushButton(QStringLiteral("Download All"), header);
    downloadAll_->setObjectName(QStringLiteral("downloadAll"));
    setSymbol(*downloadAll_, QStringLiteral("arrow.down.circle"));
    downloadAll_->setToolTip(QStringLiteral("Download every video here for offline viewing"));
    connect(downloadAll_, &QPushButton::clicked, this, &VideoListPage::downloadAll);
    header->addTrailing(downloadAll_);

    auto* layoutSwitch = new QWidget(header);
    layoutSwitch->setObjectName(QStringLiteral("layout"));
    auto* segments = new QHBoxLayout(layoutSwitch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    gridButton_ = segment(QStringLiteral("square.grid.2x2"), QStringLiteral("Grid"),
                          QStringLiteral("layout-grid"), layoutSwitch);
    listButton_ = segment(QStringLiteral("list.bullet"), QStringLiteral("List"),
                          QStringLiteral("layout-list"), layoutSwitch);
    auto* group = new QButtonGroup(layoutSwitch);
    // Exclusive means that checking one button unchecks the other, so one click toggles both. The
    // handlers below therefore act only on the button that went on; otherwise each click would
    // store a layout twice.
    group->setExclusive(true);
    group->addButton(gridButton_);
    group->addButton(listButton_);
    segments->addWidget(gridButton_);
    segments->addWidget(listButton_);
    // The user's switch, by a click, a key or assistive technology.
    connect(gridButton_, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            setLayoutValue(QStringLiteral("grid"));
    });
    connect(listButton_, &QToolButton::toggled, this, [this](bool on) {
        if (on)
            setLayoutValue(QStringLiteral("list"));
    });
    header->addTrailing(layoutSwitch);

    options_ = new QToolButton(header);
    options_->setObjectName(QStringLiteral("collectionOptions"));
    options_->setAutoRaise(true);
    options_->setPopupMode(QToolButton::InstantPopup);
    options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    setSymbol(*options_, QStringLiteral("ellipsis.circle"));
    options_->setToolTip(QStringLiteral("Collection options"));
    options_->setAccessibleName(QStringLiteral("Collection options"));
    optionsMenu_ = new QMenu(options_);
    optionsMenu_->setObjectName(QStringLiteral("collectionOptionsMenu"));
    options_->setMenu(optionsMenu_);
    // The menu is filled each time it is about to open, so its items and check mark follow the
    // collection as it is then, not as it was when the page was built.
    connect(optionsMenu_, &QMenu::aboutToShow, this, &VideoListPage::fillOptions);
    header->addTrailing(options_);
    header->placeIn(*column);

    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("pageContent"));
    // The empty state is the one form built up front. Grid and table join the stack in
    // showContent() when they are first needed.
    empty_ = new QWidget(content_);
    empty_->setObjectName(QStringLiteral("emptyState"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    emptySymbol_ = new QLabel(empty_);
    emptySymbol_->setObjectName(QStringLiteral("emptySymbol"));
    emptySymbol_->setAlignment(Qt::AlignCenter);
    auto* emptyTitle = new QLabel(source_.emptyTitle, empty_);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setTextFormat(Qt::PlainText);
    emptyTitle->setAlignment(Qt::AlignCenter);
    applyTextStyle(*emptyTitle, TextStyle::title2);
    auto* emptyMessage = new QLabel(source_.emptyMessage, empty_);
    emptyMessage->setObjectName(QStringLiteral("emptyMessage"));
    emptyMessage->setTextFormat(Qt::PlainText);
    emptyMessage->setAlignment(Qt::AlignCenter);
    emptyMessage->setWordWrap(true);
    applyTextLevel(*emptyMessage, TextLevel::secondary);
    emptyColumn->addWidget(emptySymbol_);
    emptyColumn->addWidget(emptyTitle);
    emptyColumn->addWidget(emptyMessage);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    // The bar gets a way to clear the selection instead of the selection itself. It starts hidden,
    // which matches the empty selection the page begins with.
    bar_ = new SelectionBar(
        env_, [this] { selection_->clear(); }, this);
    bar_->hide();
    column->addWidget(bar_);

    connect(selection_.get(), &PageSelection::changed, this, &VideoListPage::selectionChanged);
    // After the rows: the header's counts are read from them.
    connect(model_, &VideoListModel::refreshed, this, &VideoListPage::refresh);
    // Reacts to the stored value, so a layout written from outside this page changes the form here
    // too. Other keys are ignored.
    connect(&env_.defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(layoutKey))
            showContent();
    });
    // The title is stored before the first refresh() so that the comparison there finds no change
    // and does not clear a selection for nothing.
    title_ = source_.title();
    refresh();
}

// Defined here because destroying the unique_ptr in selection_ needs PageSelection as a complete
// type, which this file includes.
VideoListPage::~VideoListPage() = default;

// Only the exact value "list" gives the table. A missing value reads as "grid", and an unknown one
// falls back to the grid as well.
bool VideoListPage::showsTable() const {
    return env_.defaults.get<QString>(QString::fromLatin1(layoutKey), QStringLiteral("grid")) ==
           QLatin1String("list");
}

void VideoListPage::setLayoutValue(const QString& value) {
    env_.defaults.set(QString::fromLatin1(layoutKey), value);
    showContent();
}

// Answers with the grid only while it is the form on show. It is null before the grid is first
// built, and also while the table or the empty state covers it.
CardGrid* VideoListPage::grid() const {
    return content_->currentWidget() == grid_ ? grid_ : nullptr;
}

VideoTable* VideoListPage::table() const {
    return content_->currentWidget() == table_ ? table_ : nullptr;
}

// Collects the ids in row order in one pass, once for all rows and once for the unfinished ones.
// With rows A (finished), B and C the result is B, C; with all three finished it is A, B, C, so a
// list watched to the end can be played again.
QStringList VideoListPage::playAllIDs() const {
    QStringList unfinished;
    QStringList all;
    for (const LibraryEntry& entry : model_->entries()) {
        all.append(entry.id);
        if (!entry.finished)
            unfinished.append(entry.id);
    }
    return unfinished.isEmpty() ? all : unfinished;
}

// Brings the header, the form and the selection bar in line with the model's current rows. It runs
// once from the constructor and then after each refresh of the model.
void VideoListPage::refresh() {
    const QString title = source_.title();
    if (title != title_) {
        // A new page or a renamed collection starts without a selection.
        title_ = title;
        selection_->clear();
    }
    titleLabel_->setText(title_);
    // The model keeps the counts as rows change: a refresh after one saved
    // position does not walk the whole list.
    const qsizetype count = model_->rowCount();
    const qsizetype downloaded = model_->downloadedCount();
    QString subtitle = fmtCount(count, model_->totalDuration());
    // With 12 rows of which 5 are downloaded, the subtitle ends in "5 downloaded" and Download All
    // stays enabled; at 12 of 12 the button is disabled. With no downloads that part is left out.
    if (downloaded > 0)
        subtitle += QStringLiteral(" \u00B7 ") + QString::number(downloaded) +
                    QStringLiteral(" downloaded");
    subtitle_->setText(subtitle);
    playAll_->setVisible(count > 0);
    downloadAll_->setVisible(count > 0);
    downloadAll_->setEnabled(downloaded != count);
    const auto collection = source_.collection();
    options_->setVisible(collection.has_value());
    setSymbol(*emptySymbol_, collection ? QStringLiteral("folder") : QStringLiteral("film.stack"),
              48);
    showContent();
    // Run even when the selection is the same, because the bar's ids are listed in row order and
    // the rows may just have moved, come or gone.
    selectionChanged();
}

// Chooses the form from the row count and the stored layout. It can be called repeatedly:
// showForm() returns at once when the wanted form is already showing.
void VideoListPage::showContent() {
    const bool table = showsTable();
    {
        // Both buttons are silenced, since checking one also unchecks the other through the group.
        // Without this, showing the stored layout would fire toggled, write the value back and
        // enter this method again.
        const QSignalBlocker quietGrid(gridButton_);
        const QSignalBlocker quietList(listButton_);
        gridButton_->setChecked(!table);
        listButton_->setChecked(table);
    }
    QWidget* wanted = empty_;
    if (model_->rowCount() > 0 && table) {
        // Built on first use and then kept, so a page that stays in one layout never pays for the
        // other, and switching back finds the same widget.
        if (!table_) {
            table_ = new VideoTable(env_, *model_, *selection_, content_);
            content_->addWidget(table_);
        }
        wanted = table_;
    } else if (model_->rowCount() > 0) {
        if (!grid_) {
            grid_ = new CardGrid(
                *model_, *selection_,
                [this](int row, QWidget* parent) {
                    // The row indexes the model's entries unchecked, so it must be a current row.
                    // The id list is passed as a function and read when called, so a card sees the
                    // order of that moment, not the one it was created in.
                    return new VideoCard(
                        env_, model_->entries()[static_cast<std::size_t>(row)], *selection_,
                        [this] { return model_->ids(); }, source_.collection, parent);
                },
                content_, [&env = env_] { return env.reduceMotion && env.reduceMotion(); });
            content_->addWidget(grid_);
        }
        wanted = grid_;
    }
    showForm(*wanted);
}

void VideoListPage::showForm(QWidget& form) {
    if (content_->currentWidget() == &form)
        return;
    // The form going out and the one coming in cross-fade (0.18 s,
    // ease-in-out), from the picture of the area as it is drawn now: a
    // change during the last cross-fade goes on from where that one was.
    // Out of sight the form changes at once.
    const bool playing = content_->isVisible() && window()->isVisible();
    // Grabbed before the running transitions are removed, because the picture has to include them
    // as they are drawn at this instant.
    const QPixmap before = playing ? content_->grab() : QPixmap();
    for (auto* running : content_->findChildren<SnapshotTransition*>(Qt::FindDirectChildrenOnly)) {
        running->hide();
        running->deleteLater();
    }
    // Its place in the stack now, so that its picture is the size it shows at.
    form.setGeometry(content_->contentsRect());
    content_->setCurrentWidget(&form);
    if (playing)
        SnapshotTransition::play(*content_, before, Motion::Transition::fade, Motion::fade());
}

// Sets the bar's contents while something is selected, and animates only when its visibility has
// to change. With nothing selected the state is left alone, so the bar leaves with its last
// contents.
void VideoListPage::selectionChanged() {
    const bool shown = !selection_->isEmpty();
    if (shown)
        bar_->setState(model_->inRowOrder(selection_->ids()), source_.collection());
    if (shown == bar_->isVisible())
        return;
    // The bar moves in from the bottom edge with a fade, and leaves the same way.
    const bool reduce = env_.reduceMotion();
    const MotionAnimation spring = Motion::animation(Motion::spring(0.2, 0.85), reduce);
    const ViewChange fromBelow = Motion::change({.edge = Qt::BottomEdge}, reduce);
    // The removal is started while the bar is still visible and the insertion once it has been
    // made visible, so the two calls stand on either side of setVisible().
    if (!shown)
        Motion::remove(*bar_, fromBelow, spring);
    bar_->setVisible(shown);
    if (shown)
        Motion::insert(*bar_, fromBelow, spring);
}

// Rebuilds the menu from the collection as it is now. Watch Later gets only the download toggle:
// neither Rename nor Delete is offered for it.
void VideoListPage::fillOptions() {
    optionsMenu_->clear();
    const auto collection = source_.collection();
    if (!collection)
        return;
    const bool watchLater = collection->id == Library::watchLaterID();
    const QUuid id = collection->id;
    if (!watchLater)
        optionsMenu_->addAction(QStringLiteral("Rename\u2026"), this, &VideoListPage::showRename);
    QAction* keep = optionsMenu_->addAction(QStringLiteral("Keep Everything Downloaded"));
    keep->setCheckable(true);
    // Checked before the signal is connected, so that showing the stored state does not call
    // setDownloadAll().
    keep->setChecked(collection->downloadAll);
    connect(keep, &QAction::toggled, this,
            [this, id](bool on) { env_.library.setDownloadAll(id, on); });
    if (!watchLater) {
        optionsMenu_->addSeparator();
        QAction* remove =
            optionsMenu_->addAction(QStringLiteral("Delete Collection"), this, [this, id] {
                // Home first, so the page never shows a collection that is
                // gone. Leaving the page may end it: nothing after reads it.
                const ViewEnvironment& env = env_;
                env.model.setPage(LibraryPage::home());
                env.library.deleteCollection(id);
            });
        remove->setProperty("destructive", true);
    }
}

// Opens the dialog without waiting for it, so the outcome arrives through its signals. The
// collection's id is captured by value, so the rename reaches the collection the dialog was opened
// for. newName_ keeps the typed text on accept and on cancel, and is reset to the current name at
// the next opening.
void VideoListPage::showRename() {
    const auto collection = source_.collection();
    if (!collection)
        return;
    newName_ = collection->name;
    auto* dialog = new RenameCollectionDialog(newName_, this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = collection->id;
    connect(dialog, &QDialog::accepted, this, [this, dialog, id] {
        newName_ = dialog->name();
        env_.library.rename(id, newName_);
    });
    connect(dialog, &QDialog::rejected, this, [this, dialog] { newName_ = dialog->name(); });
    dialog->open();
}

void VideoListPage::playAll() {
    env_.model.play(playAllIDs());
}

// Requests the rows that have no download value yet, in row order and in a single call. Does
// nothing when the environment has no download manager.
void VideoListPage::downloadAll() {
    if (!env_.downloads)
        return;
    // The ids first: each request changes the library, which refreshes the
    // rows being read.
    QStringList wanted;
    for (const LibraryEntry& entry : model_->entries())
        if (!entry.download)
            wanted.append(entry.id);
    env_.downloads->request(wanted);
}

} // namespace orvane
