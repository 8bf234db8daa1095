/*
 * Shows the ways to keep the loaded video in a frameless popup whose arrow points at its anchor.
 * rebuild() makes the whole content for one video id, and refresh() then only updates it from the
 * library, replacing the collection boxes when their list has changed. Position and shape follow a
 * fixed chain: the content sets the height, place() picks the side, followAnchor() moves the
 * window and sets the arrow, and cutMask() and paintEvent() both use outline(). The popover closes
 * by clearing the model's showSave, and a hide from elsewhere is reported back to it.
 */
#include "Collect/SavePopover.h"

#include "Collect/OfflineToggle.h"
#include "Library/Library.h"
#include "Player/PlayerModel.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ToggleBox.h"
#include "Shell/ViewEnvironment.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QShortcut>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {
namespace {

// Spaces and tabs only: a name of blanks is no name.
QString trimmedOfBlanks(const QString& text) {
    // The second loop stops at begin, so a text of blanks only gives an empty string and the two
    // ends never cross.
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QFrame* popoverDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain QFrame line is drawn in the WindowText colour, so replacing that entry colours the
    // divider.
    palette.setColor(QPalette::WindowText, quaternaryColor(palette));
    line->setPalette(palette);
    return line;
}

QLabel* plainSecondaryLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, style);
    applyTextLevel(*label, TextLevel::secondary);
    return label;
}

} // namespace

SavePopover::SavePopover(const ViewEnvironment& env, QWidget* anchor)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), env_(env), anchor_(anchor) {
    setObjectName(QStringLiteral("savePopover"));
    // The popover's owner decides when it is deleted; closing the window only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(popoverWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    // Needs the layout made just above, and gives it its first margins before any content is put
    // in.
    setOpensAbove(false);

    // The popup holds the keyboard, so the menu's Save command cannot see
    // its key while it is open: the popover answers it the same way.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] { env_.model.toggleSave(); });

    // The signal may come for the video already shown. Rebuilding then would throw away a
    // half-typed collection name and the focus, so only a new id counts.
    connect(&env_.model, &PlayerModel::videoChanged, this, [this] {
        if (env_.model.entryID() != id_)
            rebuild();
    });
    connect(&env_.library, &Library::orgChanged, this, &SavePopover::refresh);
    connect(&env_.library, &Library::entriesChanged, this, &SavePopover::refresh);
    rebuild();
}

// Takes over content, which callers make without a parent. content_ must already exist, as the
// section's box becomes its child.
QWidget* SavePopover::section(const QString& title, QWidget* content) {
    auto* box = new QWidget(content_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = plainSecondaryLabel(title, TextStyle::caption, box);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    column->addWidget(label);
    content->setParent(box);
    column->addWidget(content);
    return box;
}

// Starts over for the model's current video. The buttons' handlers carry the id by value, so a new
// video needs new buttons and not just new texts.
void SavePopover::rebuild() {
    id_ = env_.model.entryID();
    collectionBoxes_.clear();
    // content_ becomes null before the old widgets are destroyed, so a refresh() set off during
    // their destruction returns early. The pointers cleared around it all refer to children of
    // that widget.
    delete std::exchange(content_, nullptr);
    heading_ = nullptr;
    collectionRows_ = nullptr;
    nameField_ = nullptr;
    queued_ = notQueued_ = nullptr;
    place_ = nullptr;
    if (!id_) {
        // With no video the popover is empty and takes the smallest height fitHeight() allows.
        fitHeight();
        return;
    }
    const QString id = *id_;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("saveContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    heading_ = new QLabel(content_);
    heading_->setObjectName(QStringLiteral("saveHeading"));
    heading_->setTextFormat(Qt::PlainText);
    applyTextStyle(*heading_, TextStyle::headline);
    column->addWidget(heading_);

    // Collections: one checkbox each, then the field for a new one.
    auto* collections = new QWidget;
    auto* collectionsColumn = new QVBoxLayout(collections);
    collectionsColumn->setContentsMargins(0, 0, 0, 0);
    collectionsColumn->setSpacing(4);
    collectionRows_ = new QVBoxLayout;
    collectionRows_->setSpacing(4);
    collectionsColumn->addLayout(collectionRows_);
    auto* newRow = new QHBoxLayout;
    newRow->setSpacing(6);
    auto* plus = new QLabel(collections);
    setSymbol(*plus, QStringLiteral("plus"), 12);
    plus->setFixedWidth(14);
    plus->setAlignment(Qt::AlignCenter);
    plus->setEnabled(false); // the dimmed, secondary look
    newRow->addWidget(plus);
    nameField_ = new QLineEdit(collections);
    nameField_->setObjectName(QStringLiteral("newCollectionName"));
    nameField_->setFrame(false);
    nameField_->setPlaceholderText(QStringLiteral("New Collection…"));
    {
        QPalette palette = nameField_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        nameField_->setPalette(palette);
    }
    connect(nameField_, &QLineEdit::returnPressed, this, &SavePopover::submitName);
    newRow->addWidget(nameField_, 1);
    collectionsColumn->addLayout(newRow);
    column->addWidget(section(QStringLiteral("Collections"), collections));
    column->addWidget(popoverDivider(content_));

    // Up Next: the place with Remove, or the two ways in.
    auto* upNext = new QWidget;
    auto* upNextColumn = new QVBoxLayout(upNext);
    upNextColumn->setContentsMargins(0, 0, 0, 0);
    upNextColumn->setSpacing(4);
    queued_ = new QWidget(upNext);
    auto* queuedRow = new QHBoxLayout(queued_);
    queuedRow->setContentsMargins(0, 0, 0, 0);
    place_ = plainSecondaryLabel(QString(), TextStyle::body, queued_);
    place_->setObjectName(QStringLiteral("saveUpNextPlace"));
    queuedRow->addWidget(place_);
    queuedRow->addStretch(1);
    auto* remove = new QPushButton(QStringLiteral("Remove"), queued_);
    remove->setObjectName(QStringLiteral("save-upnext-remove"));
    // After each change to Up Next the section is read again from the library, which swaps the two
    // alternative rows.
    connect(remove, &QPushButton::clicked, this, [this, id] {
        env_.library.removeFromUpNext(QStringList{id});
        refresh();
    });
    queuedRow->addWidget(remove);
    upNextColumn->addWidget(queued_);

    notQueued_ = new QWidget(upNext);
    auto* notQueuedColumn = new QVBoxLayout(notQueued_);
    notQueuedColumn->setContentsMargins(0, 0, 0, 0);
    notQueuedColumn->setSpacing(4);
    auto* ways = new QHBoxLayout;
    auto* playNext = new QPushButton(QStringLiteral("Play Next"), notQueued_);
    playNext->setObjectName(QStringLiteral("save-playnext"));
    connect(playNext, &QPushButton::clicked, this, [this, id] {
        env_.library.playNext(QStringList{id});
        refresh();
    });
    ways->addWidget(playNext);
    auto* addEnd = new QPushButton(QStringLiteral("Add to End"), notQueued_);
    addEnd->setObjectName(QStringLiteral("save-addend"));
    connect(addEnd, &QPushButton::clicked, this, [this, id] {
        env_.library.addToEnd(QStringList{id});
        refresh();
    });
    ways->addWidget(addEnd);
    ways->addStretch(1);
    notQueuedColumn->addLayout(ways);
    notQueuedColumn->addWidget(plainSecondaryLabel(
        QStringLiteral("When this video ends, Up Next plays."), TextStyle::caption, notQueued_));
    upNextColumn->addWidget(notQueued_);
    column->addWidget(section(QStringLiteral("Up Next"), upNext));
    column->addWidget(popoverDivider(content_));

    column->addWidget(new OfflineToggle(env_, id, content_));
    // The call may give no widget, in which case the row is left out.
    if (QWidget* iCloud = env_.iCloudToggle(env_, content_))
        column->addWidget(iCloud);
    column->addWidget(popoverDivider(content_));

    auto* bottom = new QHBoxLayout;
    auto* removeFromLibrary = new QPushButton(QStringLiteral("Remove from Library…"), content_);
    removeFromLibrary->setObjectName(QStringLiteral("removeFromLibrary"));
    removeFromLibrary->setFlat(true);
    removeFromLibrary->setCursor(Qt::PointingHandCursor);
    removeFromLibrary->setStyleSheet(
        QStringLiteral("QPushButton { color: #ff3b30; border: none; padding: 2px 0; }"));
    connect(removeFromLibrary, &QPushButton::clicked, this, [this, id] {
        // The popup holds the pointer and the keyboard, which the
        // confirmation needs: it closes first.
        env_.model.setShowSave(false);
        // Still runs on a living object: SaveButton disposes of a closed popover with
        // deleteLater(), so this handler ends first.
        env_.model.setConfirmRemove(QStringList{id});
    });
    bottom->addWidget(removeFromLibrary);
    bottom->addStretch(1);
    auto* doneButton = new QPushButton(QStringLiteral("Done"), content_);
    doneButton->setObjectName(QStringLiteral("save-done"));
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, &SavePopover::done);
    bottom->addWidget(doneButton);
    column->addLayout(bottom);

    layout()->addWidget(content_);
    // The order counts: refresh() makes the collection boxes, fitHeight() needs them to measure,
    // and focusFirst() gives the first of them the focus.
    refresh();
    fitHeight();
    focusFirst();
}

// Changes texts and states in place and leaves the name field and what is typed in it alone.
void SavePopover::refresh() {
    if (!id_ || !content_)
        return;
    heading_->setText(env_.library.isSaved(*id_) ? QStringLiteral("Saved")
                                                 : QStringLiteral("Save"));
    refreshCollections();
    refreshUpNext();
}

void SavePopover::refreshCollections() {
    const std::vector<VideoCollection>& collections = env_.library.org().collections;
    // The comparison covers length, order, ids and names. When only membership changed, the boxes
    // stay, which keeps the focus and spares the box whose toggled handler may be calling this.
    const bool sameList =
        std::equal(collections.cbegin(), collections.cend(), collectionBoxes_.cbegin(),
                   collectionBoxes_.cend(), [](const VideoCollection& collection, const auto& box) {
                       return collection.id == box.first && collection.name == box.second->text();
                   });
    if (!sameList) {
        for (const auto& box : collectionBoxes_)
            delete box.second;
        collectionBoxes_.clear();
        for (const VideoCollection& collection : collections) {
            auto* box = new ToggleBox(collection.name, collectionRows_->parentWidget());
            box->setObjectName(QStringLiteral("save-c-") + collection.name);
            // Copied out because the handler outlives this loop, while collection refers into the
            // library's data.
            const QUuid collectionID = collection.id;
            connect(box, &QCheckBox::toggled, this, [this, collectionID](bool in) {
                // Any change by the user (a click, a key, assistive
                // technology's Toggle) asks for the box's new state; the
                // box then shows what the library holds.
                const auto collection = env_.library.collection(collectionID);
                // toggle() flips membership, so it is called only when the library differs from
                // the box: with the video already in and the box turned on, a flip would take it
                // out again. A collection that no longer exists is skipped.
                if (id_ && collection && collection->videos.contains(*id_) != in)
                    env_.library.toggle(*id_, collectionID);
                // When nothing was toggled, this puts the box back to the library's state.
                refresh();
            });
            collectionRows_->addWidget(box);
            collectionBoxes_.emplace_back(collection.id, box);
        }
        // Tab goes through the boxes in their order and on to the field
        // for a new one, as they stand.
        QWidget* previous = nullptr;
        // New boxes are created after the name field and would by default come behind it in the
        // tab order.
        for (const auto& box : collectionBoxes_) {
            if (previous)
                QWidget::setTabOrder(previous, box.second);
            previous = box.second;
        }
        if (previous && nameField_)
            QWidget::setTabOrder(previous, nameField_);
    }
    // Both lists now match index by index, either found the same or just rebuilt. The blocker
    // keeps setChecked() from running the handler above as if the user had clicked.
    for (std::size_t i = 0; i < collections.size(); ++i) {
        const QSignalBlocker quiet(collectionBoxes_[i].second);
        collectionBoxes_[i].second->setChecked(collections[i].videos.contains(*id_));
    }
}

// indexOf() gives -1 for a video that is not in Up Next, which shows the two buttons. Position 0
// reads Plays next, and position 2 reads Number 3 in Up Next.
void SavePopover::refreshUpNext() {
    const qsizetype offset = env_.library.org().upNext.indexOf(*id_);
    queued_->setVisible(offset >= 0);
    notQueued_->setVisible(offset < 0);
    if (offset >= 0)
        place_->setText(offset == 0 ? QStringLiteral("Plays next")
                                    : QStringLiteral("Number ") + QString::number(offset + 1) +
                                          QStringLiteral(" in Up Next"));
}

// The trimmed text only decides whether there is a name at all; the field's text is passed on as
// typed.
void SavePopover::submitName() {
    if (!id_ || trimmedOfBlanks(nameField_->text()).isEmpty())
        return;
    // Copied, and nameField_ tested again below, because the library's signals run handlers of
    // this popover while the two calls are under way.
    const QString id = *id_;
    const QUuid collection = env_.library.createCollection(nameField_->text());
    env_.library.addToCollection(QStringList{id}, collection);
    if (nameField_)
        nameField_->clear();
}

// Clears the flag and leaves the hiding to whoever follows the model.
void SavePopover::done() {
    env_.model.setShowSave(false);
}

// Chooses the side once, for an opening; later changes of height keep that side and go through
// followAnchor() alone.
void SavePopover::place() {
    if (!anchor_)
        return;
    // The height has to be current, as the choice of side compares it with the room.
    fitHeight();
    bool above = false;
    if (const QScreen* screen = anchor_->screen()) {
        const QRect room = screen->availableGeometry();
        const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        const int roomBelow = room.bottom() - anchor.bottom();
        const int roomAbove = anchor.top() - room.top();
        // Opens above only if it does not fit below and there is more room above. With 240 pixels
        // below, 770 above and a height of 400 it opens above; if neither side is enough, the
        // larger one wins, and a tie stays below.
        above = height() > roomBelow && roomAbove > roomBelow;
    }
    setOpensAbove(above);
    followAnchor();
}

// The two vertical margins add up to the same on either side, so turning the popover over does not
// change the height place() has just judged by.
void SavePopover::setOpensAbove(bool above) {
    opensAbove_ = above;
    // The arrow stands in the extra margin on its side.
    layout()->setContentsMargins(padding, above ? padding : padding + arrowHeight, padding,
                                 above ? padding + arrowHeight : padding);
    fitHeight();
}

// Keeps the chosen side and works out the position anew, so it also serves when the height changes
// while the popover is open.
void SavePopover::followAnchor() {
    if (!anchor_)
        return;
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const int centreX = anchor.left() + anchor.width() / 2;
    // The tip touches the anchor: the row just under it, or just over it.
    QPoint topLeft(centreX - width() / 2,
                   opensAbove_ ? anchor.top() - height() : anchor.top() + anchor.height());
    if (const QScreen* screen = anchor_->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner max() keeps the upper bound from falling below the lower one when the popover
        // is wider than the screen, which std::clamp() does not allow. The + 1 is there because
        // QRect::right() is the last column inside, not one past it.
        topLeft.setX(std::clamp(topLeft.x(), room.left(),
                                std::max(room.left(), room.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), room.top(),
                                std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(topLeft);
    // Pushed back onto the screen, the body slides under the arrow; the arrow
    // keeps pointing at the anchor but never leaves the straight part of the
    // body's edge.
    arrowX_ = std::clamp(centreX - topLeft.x(), cornerRadius + arrowHalfWidth,
                         width() - cornerRadius - arrowHalfWidth);
    // Mask and painting both depend on arrowX_, and a move alone renews neither.
    cutMask();
    update();
}

// The curves are flattened to a polygon of whole pixels, so the window's edge is hard;
// paintEvent() draws the smooth border inside it.
void SavePopover::cutMask() {
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

// In the popover's own coordinates: on the top edge when it opens below its anchor, at its full
// height when it opens above.
QPoint SavePopover::arrowTip() const {
    return QPoint(arrowX_, opensAbove_ ? height() : 0);
}

QPainterPath SavePopover::outline() const {
    // Drawn for an arrow on the top edge, then mirrored when it opens above.
    const qreal right = width();
    const qreal bottom = height();
    const qreal top = arrowHeight;
    const qreal diameter = 2 * cornerRadius;
    const qreal tipX = arrowX_;
    QPainterPath path;
    // Runs clockwise from the left end of the top edge. Qt counts arc angles anticlockwise, so
    // each corner sweeps by -90 from where the last line ended.
    path.moveTo(cornerRadius, top);
    path.lineTo(tipX - arrowHalfWidth, top);
    path.lineTo(tipX, 0);
    path.lineTo(tipX + arrowHalfWidth, top);
    path.lineTo(right - cornerRadius, top);
    path.arcTo(QRectF(right - diameter, top, diameter, diameter), 90, -90);
    path.lineTo(right, bottom - cornerRadius);
    path.arcTo(QRectF(right - diameter, bottom - diameter, diameter, diameter), 0, -90);
    path.lineTo(cornerRadius, bottom);
    path.arcTo(QRectF(0, bottom - diameter, diameter, diameter), 270, -90);
    path.lineTo(0, top + cornerRadius);
    path.arcTo(QRectF(0, top, diameter, diameter), 180, -90);
    path.closeSubpath();
    if (!opensAbove_)
        return path;
    // Maps y to bottom - y: at a height of 400 the tip moves from 0 to 400 and the body's far edge
    // from 400 to 0, while x stays.
    return QTransform(1, 0, 0, -1, 0, bottom).map(path);
}

// Sets the height the content needs at the fixed width. It is called whenever content or margins
// may have changed, and does no more when the height comes out the same.
void SavePopover::fitHeight() {
    QLayout* outer = layout();
    // Brings the layout up to date first; its size hints could otherwise still describe the
    // content before the change.
    outer->activate();
    // Wrapped labels need more height the narrower they are, so the layout is asked for its height
    // at this very width where it supports that.
    const int height = outer->hasHeightForWidth() ? outer->totalHeightForWidth(popoverWidth)
                                                  : outer->totalSizeHint().height();
    const int before = this->height();
    // The lower bound leaves room for the paddings and the arrow even when there is no content.
    setFixedHeight(std::max(height, 2 * padding + arrowHeight));
    // Opened above, a taller body would otherwise cover the anchor.
    if (this->height() != before && isVisible())
        followAnchor();
}

// Takes the first collection box, or the name field when there are no collections, so the boxes
// must have been made by then.
void SavePopover::focusFirst() {
    // Set while the popover is hidden: it opens with the focus there, so the
    // keyboard and a screen reader start inside it.
    QWidget* first = !collectionBoxes_.empty() ? static_cast<QWidget*>(collectionBoxes_.front().second)
                                               : nameField_;
    if (first)
        first->setFocus(Qt::PopupFocusReason);
}

// A child that changes its size, such as a status line that wraps or a collection that is added,
// reaches the popover as a LayoutRequest. Nothing else resizes the window after that, since its
// height is fixed.
bool SavePopover::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

// Return and Escape are accepted here in every case, so neither travels on to the anchor.
void SavePopover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The field submits its own Return (and lets it travel on).
        if (!(nameField_ && nameField_->hasFocus()))
            done();
        event->accept();
        return;
    case Qt::Key_Escape:
        // Closes through the model as Done does, instead of leaving the key to QWidget, which
        // would close the popup itself.
        done();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SavePopover::mousePressEvent(QMouseEvent* event) {
    // A press on the Save button closes the popover and nothing more: were
    // it handed on to the button, its click would open the popover again.
    const QPoint global = event->globalPosition().toPoint();
    // The event's position is relative to the popover, while the anchor has to be compared in
    // screen coordinates. Presses elsewhere outside keep the usual replay.
    if (!rect().contains(event->position().toPoint()) && anchor_ &&
        QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()).contains(global))
        setAttribute(Qt::WA_NoMouseReplay);
    // Comes after the attribute is set, because for a popup the base class closes the window on a
    // press outside it.
    QWidget::mousePressEvent(event);
}

// Catches closings the model did not start, such as a press outside. Without it showSave would
// stay set with nothing on screen, and the next click on the button would only clear it. When the
// model started the close, the flag is already false and nothing is sent.
void SavePopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (env_.model.showSave())
        env_.model.setShowSave(false);
}

void SavePopover::paintEvent(QPaintEvent*) {
    // The same path the mask was cut from, so body and border end exactly where the window does.
    const QPainterPath shape = outline();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mask cuts the window along the same path. Clipped to it, a border
    // twice as wide as wanted shows its inner half whole, where a thin one
    // would lose its outer half to the mask.
    painter.setClipPath(shape);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.strokePath(shape, QPen(palette().color(QPalette::Mid), 2));
}

// The mask belongs to the former size; kept, it would cut off the added part of a popover that
// grew.
void SavePopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cutMask();
}

} // namespace orvane
