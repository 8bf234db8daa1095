/*
 * Stacks an empty notice and the chapter list, and ties the list to the player in both directions.
 * The chapter model reports a new current row, which scrolls the list, and a reset, which picks
 * the page to show. Clicks and the context menu go the other way, from a row to a seek or a clip
 * export through the environment.
 */
#include "ChaptersPanel.h"

#include "CentreScroll.h"
#include "ChapterListModel.h"
#include "ChapterRowDelegate.h"
#include "Player/PlayerModel.h"
#include "Shell/Motion.h"
#include "Shell/ViewEnvironment.h"
#include "UnavailableView.h"

#include <QListView>
#include <QMenu>
#include <QStackedLayout>

namespace orvane {

ChaptersPanel::ChaptersPanel(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("chaptersPanel"));
    rows_ = new ChapterListModel(env.model, this);
    stack_ = new QStackedLayout(this);

    empty_ = new UnavailableView(
        tr("No chapters"), QStringLiteral("list.bullet.indent"),
        tr("This video has no chapters. A product version could generate them from the "
           "transcript."),
        this);
    empty_->setObjectName(QStringLiteral("chaptersEmpty"));
    stack_->addWidget(empty_);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("chaptersList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new ChapterRowDelegate(*list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again on a resize, as their height depends on the width their titles wrap
    // to.
    list_->setResizeMode(QListView::Adjust);
    list_->setMouseTracking(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->setAutoFillBackground(false);
    stack_->addWidget(list_);

    // The default animation of a change.
    follow_ = std::make_unique<CentreScroll>(
        *list_, Motion::animation(Motion::easeInOut(0.35), env.reduceMotion && env.reduceMotion()));

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        env_.model.seek(rows_->chapter(index.row()).start_time);
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // The point is in the viewport's coordinates, as indexAt expects. Outside the rows the
        // index is invalid and no menu opens.
        const QModelIndex index = list_->indexAt(point);
        if (!index.isValid())
            return;
        QMenu* menu = contextMenu(index.row(), this);
        // The menu's parent is the panel, so without this each opened menu would stay until the
        // panel goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(point));
    });
    // Only a change to another chapter scrolls; the first showing does not.
    connect(rows_, &ChapterListModel::currentChanged, this,
            [this](int row) { follow_->scrollTo(rows_->index(row)); });
    connect(rows_, &QAbstractItemModel::modelReset, this, &ChaptersPanel::refresh);
    // The connection reports later resets only, so the first page is picked here.
    refresh();
}

// Defined here because the header only declares CentreScroll, and unique_ptr needs the complete
// type to delete it.
ChaptersPanel::~ChaptersPanel() = default;

QMenu* ChaptersPanel::contextMenu(int row, QWidget* parent) {
    // A copy, as the actions run later: by then the model may have been reset and the row may hold
    // another chapter or none.
    const Chapter chapter = rows_->chapter(row);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("chapterMenu"));
    QAction* go = menu->addAction(tr("Go to Chapter"), this,
                                  [this, chapter] { env_.model.seek(chapter.start_time); });
    go->setObjectName(QStringLiteral("goToChapter"));
    QAction* save = menu->addAction(tr("Save Chapter as Video…"), this, [this, chapter] {
        env_.exportClip(chapter.start_time, chapter.end_time, chapter.title);
    });
    save->setObjectName(QStringLiteral("saveChapter"));
    return menu;
}

void ChaptersPanel::refresh() {
    stack_->setCurrentWidget(rows_->rowCount() == 0 ? static_cast<QWidget*>(empty_) : list_);
}

} // namespace orvane
