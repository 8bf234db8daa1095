/*
 * Builds the row of bulk actions and wires each button to the library, the downloads or the player
 * model. The page hands in ids and a collection through setState, which derives the count, the
 * state of Download, the removal label and the collection menu from them. An action passes its ids
 * on and then calls done_, so that the page can empty its selection. Removal from the library
 * differs: it leaves the ids with the model and does not call done_.
 */
#include "Browse/SelectionBar.h"

#include "Browse/VideoMenu.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

namespace orvane {

// env is kept by reference and must outlive the bar. done is called without a test, so it must
// hold a function.
SelectionBar::SelectionBar(const ViewEnvironment& env, std::function<void()> done, QWidget* parent)
    : QWidget(parent), env_(env), done_(std::move(done)) {
    setObjectName(QStringLiteral("selectionBar"));
    setAutoFillBackground(false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);

    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("selectionCount"));
    count_->setTextFormat(Qt::PlainText);
    QFont countFont = styledFont(font(), TextStyle::callout);
    countFont.setWeight(QFont::DemiBold);
    count_->setFont(countFont);
    row->addWidget(count_);

    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("sel-clear"));
    clear_->setAutoRaise(true);
    setSymbol(*clear_, QStringLiteral("xmark.circle.fill"));
    HoverTip::attach(*clear_, QStringLiteral("Deselect all"), env.clock);
    clear_->setAccessibleName(QStringLiteral("Deselect all"));
    connect(clear_, &QToolButton::clicked, this, [this] { done_(); });
    row->addWidget(clear_);
    row->addStretch(1);

    upNext_ = new QPushButton(QStringLiteral("Add to Up Next"), this);
    upNext_->setObjectName(QStringLiteral("sel-upnext"));
    // Every action works on a copy: the library's change signals rebuild the
    // bar (and its ids) while the action is still running.
    connect(upNext_, &QPushButton::clicked, this, [this] {
        const QStringList ids = ids_;
        env_.library.addToEnd(ids);
        done_();
    });
    row->addWidget(upNext_);

    download_ = new QPushButton(QStringLiteral("Download"), this);
    download_->setObjectName(QStringLiteral("sel-download"));
    connect(download_, &QPushButton::clicked, this, [this] {
        const QStringList ids = ids_;
        // downloads may be null. The request is then skipped, but done_ still runs and the
        // selection is emptied.
        if (env_.downloads)
            env_.downloads->request(ids);
        done_();
    });
    row->addWidget(download_);

    collections_ = new QPushButton(QString::fromLatin1(CollectionsMenu::title), this);
    collections_->setObjectName(QStringLiteral("sel-collections"));
    collectionsMenu_ = new QMenu(collections_);
    collectionsMenu_->setObjectName(QStringLiteral("sel-collectionsMenu"));
    // With a menu set, a click opens the menu, so this button needs no clicked handler.
    collections_->setMenu(collectionsMenu_);
    // Filled again at each opening, since the library's collections may have changed after the
    // last setState.
    connect(collectionsMenu_, &QMenu::aboutToShow, this, &SelectionBar::fillCollections);
    row->addWidget(collections_);

    remove_ = new QPushButton(this);
    remove_->setObjectName(QStringLiteral("sel-remove"));
    connect(remove_, &QPushButton::clicked, this, [this] {
        const QStringList ids = ids_;
        if (collection_) {
            // Copied like the ids: a setState during the removal replaces collection_, and a
            // reference into it would not survive that.
            const QUuid collectionID = collection_->id;
            env_.library.removeFromCollection(ids, collectionID);
            done_();
        } else {
            // The window asks first; the selection stays whatever the answer.
            env_.model.setConfirmRemove(ids);
        }
    });
    row->addWidget(remove_);
    // Comes last because setState writes to the label, buttons and menu made above. Without ids it
    // shows "0 selected" and disables Download.
    setState({}, std::nullopt);
}

void SelectionBar::setState(QStringList ids, std::optional<VideoCollection> collection) {
    ids_ = std::move(ids);
    collection_ = std::move(collection);
    count_->setText(QString::number(ids_.size()) + QStringLiteral(" selected"));
    const Library& library = env_.library;
    // One id without a download is enough to keep the button on: with two of three downloaded it
    // stays enabled. An id the library does not hold counts as not downloaded. An empty list
    // counts as all downloaded, which disables the button.
    const bool allDownloaded = std::all_of(ids_.begin(), ids_.end(), [&](const QString& id) {
        const auto entry = library.entries().constFind(id);
        return entry != library.entries().constEnd() && entry->download.has_value();
    });
    download_->setEnabled(!allDownloaded);
    remove_->setText(collection_ ? menuText(QStringLiteral("Remove from ") + collection_->name)
                                 : QStringLiteral("Remove from Library\u2026"));
    // The menu leaves out the current collection, so it has to follow each change of collection_.
    fillCollections();
}

void SelectionBar::fillCollections() {
    // Clearing deletes the actions the menu owns, so repeated fills do not pile up.
    collectionsMenu_->clear();
    for (const VideoCollection& collection : env_.library.org().collections) {
        if (collection_ && collection.id == collection_->id)
            continue;
        // Captured by value, because the action runs long after the loop's reference is gone.
        const QUuid id = collection.id;
        collectionsMenu_->addAction(menuText(collection.name), this, [this, id] {
            const QStringList ids = ids_;
            env_.library.addToCollection(ids, id);
            done_();
        });
    }
    // If there is no other collection to offer, the separator comes first, and QMenu by default
    // hides a leading separator.
    collectionsMenu_->addSeparator();
    collectionsMenu_->addAction(QStringLiteral("New Collection\u2026"), this, [this] {
        const QStringList ids = ids_;
        env_.model.setNewCollectionFor(ids);
        done_();
    });
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A factor of 104 divides the brightness by 1.04, a slight step away from the page. The fill
    // must precede the line, which is blended over its top pixel row.
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(104));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace orvane
