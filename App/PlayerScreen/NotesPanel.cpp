/*
 * Lists the open video's bookmarks as rows, with buttons to add one and to copy them all as
 * Markdown. The panel changes no list itself: adding goes to the model, and a signal from the
 * model or the library brings sync back to match the rows to the bookmarks. Rows live both in a
 * map by id, used to find them again, and in the layout, which holds their order. An empty list
 * swaps in a page with a hint.
 */
#include "NotesPanel.h"

#include "BookmarkRow.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/ViewEnvironment.h"
#include "UnavailableView.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>

namespace orvane {

NotesPanel::NotesPanel(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("notesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    add_ = new QPushButton(tr("Add Bookmark (B)"), this);
    add_->setObjectName(QStringLiteral("addBookmark"));
    connect(add_, &QPushButton::clicked, this, [this] { env_.model.addBookmark(); });
    bar->addWidget(add_);
    bar->addStretch(1);
    copy_ = new QPushButton(tr("Copy as Markdown"), this);
    copy_->setObjectName(QStringLiteral("copyMarkdown"));
    connect(copy_, &QPushButton::clicked, this, &NotesPanel::copyMarkdown);
    bar->addWidget(copy_);
    layout->addLayout(bar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    empty_ = new UnavailableView(tr("No bookmarks yet"), QStringLiteral("bookmark"),
                                 tr("Press B while watching to mark a moment. Press B again "
                                    "right away, or right-click it here, to remove it."),
                                 body);
    empty_->setObjectName(QStringLiteral("notesEmpty"));
    stack_->addWidget(empty_);
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("notesList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 4, 0, 4);
    listLayout_->setSpacing(0);
    // Takes the spare height below the rows, so a short list stays at the top. It remains the last
    // item, as sync inserts rows in front of it.
    listLayout_->addStretch(1);
    scroll->setWidget(list_);
    stack_->addWidget(scroll);
    layout->addWidget(body, 1);

    connect(&env.model, &PlayerModel::videoChanged, this, &NotesPanel::sync);
    connect(&env.library, &Library::entriesChanged, this, &NotesPanel::sync);
    sync();
}

// Read from the layout because the map is sorted by id, not by the order on screen. The closing
// stretch has no widget, so the cast gives null and it is left out.
std::vector<BookmarkRow*> NotesPanel::rows() const {
    std::vector<BookmarkRow*> ordered;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = dynamic_cast<BookmarkRow*>(listLayout_->itemAt(i)->widget()))
            ordered.push_back(row);
    return ordered;
}

void NotesPanel::sync() {
    // Rows are reused by id rather than built anew. With rows A and B and bookmarks B and C, B
    // moves over to kept, C gets a new row, and A is what remains in rows_.
    const std::vector<Bookmark> bookmarks = env_.model.bookmarks();
    std::map<QUuid, BookmarkRow*> kept;
    for (const Bookmark& bookmark : bookmarks) {
        const auto found = rows_.find(bookmark.id);
        BookmarkRow* row = nullptr;
        if (found != rows_.end()) {
            row = found->second;
            // Taking a reused row out leaves in rows_ just those whose bookmark is gone, which the
            // next loop removes.
            rows_.erase(found);
            row->setBookmark(bookmark);
        } else {
            row = new BookmarkRow(env_, bookmark, list_);
        }
        kept.emplace(bookmark.id, row);
    }
    // A removed bookmark's row may be the one whose button removed it: it
    // goes from the list now and is deleted once its click has returned.
    for (auto& [id, row] : rows_) {
        listLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);
    // Into list order, before the closing stretch.
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        // Every id has an entry by now, since the first loop put one into kept for each bookmark.
        BookmarkRow* row = rows_.at(bookmarks[i].id);
        const int at = listLayout_->indexOf(row);
        // Positions before i are already right, so a row is moved only when it is out of place.
        // Going from A, B, C to C, A, B takes C from 2 to 0, after which A and B already fit.
        if (at != static_cast<int>(i)) {
            // A new row has index -1 and is not in the layout yet, so there is nothing to take out
            // before it is inserted.
            if (at >= 0)
                listLayout_->removeWidget(row);
            listLayout_->insertWidget(static_cast<int>(i), row);
        }
        row->show();
    }
    copy_->setEnabled(!bookmarks.empty());
    // The indexes follow the order in which the constructor added the pages: 0 is the hint, 1 the
    // scrolling list.
    stack_->setCurrentIndex(bookmarks.empty() ? 0 : 1);
}

void NotesPanel::copyMarkdown() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // The text comes from the model, not from the rows, so the panel need not be up to date for
    // it. Clipboard mode means the ordinary clipboard, not the mouse selection some platforms keep
    // beside it.
    clipboard->setText(env_.model.notesMarkdown(), QClipboard::Clipboard);
    env_.model.show(tr("Notes copied"));
}

} // namespace orvane
