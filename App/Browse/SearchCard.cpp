/*
 * Shows one video result as a card and keeps its thumbnail and checkmark in step with the library.
 * shownEntry() picks what the thumbnail shows, and refresh() runs it again on entriesChanged,
 * while the organisation and download signals just refresh the thumbnail. A mouse click,
 * activate() and press() all end in click(), which queues the opening on the player model; the
 * menu's filing items add the video to the library and then act on it. Two overlays are children
 * of the thumbnail outside any layout, so placeLayers() positions them. The environment is held by
 * reference and must outlive the card.
 */
#include "Browse/SearchCard.h"

#include "Browse/Thumbnail.h"
#include "Browse/VideoCard.h"
#include "Browse/VideoMenu.h"
#include "Downloads/Downloads.h"
#include "Library/Library.h"
#include "Platform/Async/Clock.h"
#include "Player/PlayerModel.h"
#include "Resolver/UserLocale.h"
#include "Shell/ElidedLabel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int padding = 6;
constexpr int markSize = 22;
constexpr int markInset = 6;

// The play symbol over the picture while the pointer is on the card: a
// white disc at 90 % with a dark triangle cut out, on a soft shadow.
class PlaySymbol : public QWidget {
    Q_OBJECT
public:
    explicit PlaySymbol(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("playSymbol"));
        // The symbol covers the whole thumbnail, so without this it would take the clicks and
        // drags meant for what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setProperty(symbolProperty, QStringLiteral("play.circle.fill"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const double radius = 19;
        painter.setPen(Qt::NoPen);
        // Three overlapping discs of radius 25, 23 and 21 make the shadow: each adds a thin layer
        // of black, so it darkens towards the white disc. They also fill the middle, where the
        // three layers together give about 29 % black.
        for (int ring = 6; ring > 0; ring -= 2) {
            painter.setBrush(QColor(0, 0, 0, 28));
            painter.drawEllipse(centre, radius + ring, radius + ring);
        }
        QPainterPath disc;
        disc.addEllipse(centre, radius, radius);
        QPainterPath triangle;
        triangle.moveTo(centre + QPointF(-6, -9));
        triangle.lineTo(centre + QPointF(10, 0));
        triangle.lineTo(centre + QPointF(-6, 9));
        triangle.closeSubpath();
        painter.setBrush(QColor(255, 255, 255, 230));
        // The triangle is a hole and not a painted shape, so its darkness is the stacked shadow
        // and the picture showing through.
        painter.drawPath(disc.subtracted(triangle));
    }
};

// The in-library mark: a white check on a green disc.
class InLibraryMark : public QWidget {
    Q_OBJECT
public:
    explicit InLibraryMark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("inLibrary"));
        setProperty(symbolProperty, QStringLiteral("checkmark.circle.fill"));
        setFixedSize(markSize, markSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel is left free on each side so that the smoothed edge is not cut off by the
        // widget's bounds.
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(disc);
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QPointF c = disc.center();
        // The check is drawn for a disc 22 wide and scaled to the real one: with markSize 22 the
        // disc is 20 wide, s is about 0.91, and the left end lies about 4.5 left of the centre.
        const double s = disc.width() / 22.0;
        QPainterPath check;
        check.moveTo(c + QPointF(-5 * s, 0.5 * s));
        check.lineTo(c + QPointF(-1.5 * s, 4 * s));
        check.lineTo(c + QPointF(5 * s, -3.5 * s));
        painter.drawPath(check);
    }
};

// The live mark: white bold small caps on a red rounded rectangle.
QLabel* liveMark(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("LIVE"), parent);
    label->setObjectName(QStringLiteral("liveMark"));
    QFont font = styledFont(label->font(), TextStyle::caption);
    // This counts on styledFont() giving a font sized in pixels; for one sized in points,
    // pixelSize() would be -1.
    font.setPixelSize(font.pixelSize() - 1);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgb(255,59,48); border-radius: 3px;"
                       " padding: 0px 4px; }"));
    return label;
}

} // namespace

// A stored entry wins, so what the library knows of the video is shown; the fallback is built
// afresh on each call from the result's metadata and the clock's present time.
LibraryEntry SearchCard::shownEntry(const SearchResult& result, const ViewEnvironment& env) {
    if (const auto stored = env.library.entry(result.id))
        return *stored;
    return LibraryEntry::create(result.id, result.meta(), env.clock.now());
}

// The actions run after this method has returned, so they hold copies of the id and metadata, but
// the library, model and downloads by reference or pointer; those must outlive the menu's items.
void SearchCard::fillMenu(QMenu& menu, const ViewEnvironment& env, const SearchResult& result) {
    clearMenu(menu);
    Library& library = env.library;
    PlayerModel& model = env.model;
    const QString id = result.id;
    const VideoMeta meta = result.meta();
    // The library's Up Next, collection and download operations act only on
    // videos it holds.
    const auto addFirst = [&library, meta] {
        library.add(meta);
    };

    // Unlike the filing items below, this does not call addFirst. The opening waits for the event
    // loop, after the action's handler has returned, and is dropped if the model is destroyed
    // before then.
    menu.addAction(QStringLiteral("Play"), [&model, id] {
        QMetaObject::invokeMethod(
            &model, [&model, id] { model.open(id); }, Qt::QueuedConnection);
    });
    menu.addAction(QStringLiteral("Play Next"), [addFirst, &library, id] {
        addFirst();
        library.playNext({id});
    });
    menu.addAction(QStringLiteral("Add to End of Up Next"), [addFirst, &library, id] {
        addFirst();
        library.addToEnd({id});
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Save to Watch Later"), [addFirst, &library, id] {
        addFirst();
        library.addToCollection({id}, Library::watchLaterID());
    });
    QMenu* collections = menu.addMenu(QString::fromLatin1(CollectionsMenu::title));
    collections->setObjectName(QStringLiteral("addToCollection"));
    for (const VideoCollection& collection : library.userCollections()) {
        // Copied out because the loop's reference does not last until the action is triggered.
        const QUuid collectionID = collection.id;
        collections->addAction(menuText(collection.name), [addFirst, &library, id, collectionID] {
            addFirst();
            library.addToCollection({id}, collectionID);
        });
    }
    collections->addSeparator();
    collections->addAction(QStringLiteral("New Collection\u2026"), [addFirst, &model, id] {
        // The library gets the video before the model is told, so it is already held when the new
        // collection is made.
        addFirst();
        model.setNewCollectionFor(QStringList{id});
    });
    // Downloads may be absent from the environment; the menu then has no such item.
    if (Downloads* downloads = env.downloads) {
        menu.addAction(QStringLiteral("Download"), [addFirst, downloads, id] {
            addFirst();
            downloads->request(id);
        });
    }
    // Following needs both an address and a name for the channel; a result lacking either gets
    // neither the item nor its separator.
    if (result.channelURL && !result.channel.isEmpty()) {
        menu.addSeparator();
        addFollowItem(menu, env, *result.channelURL, result.channel);
    }
}

// The parameter is moved from in the initialiser list, so the body must read result_ and never
// result.
SearchCard::SearchCard(const ViewEnvironment& env, SearchResult result, QWidget* parent)
    : BrowseCard(parent), env_(env), result_(std::move(result)) {
    setObjectName(QStringLiteral("searchResult-") + result_.id);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(7);

    // The thumbnail asks about reduced motion whenever it needs to, through a reference to the
    // environment; an unset reduceMotion counts as false.
    thumbnail_ = new Thumbnail(env.model, env.library, env.downloads, this,
                               [&env] { return env.reduceMotion && env.reduceMotion(); });
    column->addWidget(thumbnail_);
    playSymbol_ = new PlaySymbol(thumbnail_);
    playSymbol_->hide();
    inLibraryMark_ = new InLibraryMark(thumbnail_);
    HoverTip::attach(*inLibraryMark_, QStringLiteral("In your library"), env.clock);
    // The filter calls placeLayers(), which uses both overlays, so it is installed after they
    // exist.
    thumbnail_->installEventFilter(this);

    column->addWidget(makeTitle(QStringLiteral("resultTitle")));

    auto* metaLine = new QWidget(this);
    metaLine->setObjectName(QStringLiteral("resultMeta"));
    auto* row = new QHBoxLayout(metaLine);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (result_.isLive)
        row->addWidget(liveMark(metaLine), 0, Qt::AlignVCenter);
    channel_ = new ElidedLabel(metaLine);
    channel_->setObjectName(QStringLiteral("resultChannel"));
    applyTextStyle(*channel_, TextStyle::caption);
    applyTextLevel(*channel_, TextLevel::secondary);
    channel_->setText(result_.channel);
    // Its own width while there is room; the first to give way when not.
    channel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(channel_, 0, Qt::AlignVCenter);
    if (result_.published) {
        auto* dot = new QLabel(QStringLiteral("\u00B7"), metaLine);
        dot->setObjectName(QStringLiteral("resultDot"));
        // The relative time is worked out once, here; refresh() does not touch it.
        auto* when =
            new QLabel(UserLocale::relativeText(*result_.published, env.clock.now()), metaLine);
        when->setObjectName(QStringLiteral("resultPublished"));
        when->setTextFormat(Qt::PlainText);
        for (QWidget* label : {static_cast<QWidget*>(dot), static_cast<QWidget*>(when)}) {
            applyTextStyle(*label, TextStyle::caption);
            applyTextLevel(*label, TextLevel::secondary);
            row->addWidget(label, 0, Qt::AlignVCenter);
        }
    }
    row->addStretch(1);
    column->addWidget(metaLine);
    column->addStretch(1);

    setToolTip(plainToolTip(result_.title));
    setAccessibleName(result_.title);
    connect(&env.library, &Library::entriesChanged, this, &SearchCard::refresh);
    connect(&env.library, &Library::orgChanged, this, [this] { thumbnail_->refresh(); });
    if (Downloads* downloads = env.downloads) {
        // Both signals must have the same signature for the braced list to deduce a single type.
        for (auto signal : {&Downloads::activeChanged, &Downloads::queueChanged})
            connect(downloads, signal, this, [this] { thumbnail_->refresh(); });
    }
    // The first fill does not wait for a signal, and the overlays are placed once without waiting
    // for the thumbnail's first resize.
    refresh();
    fitTitle();
    placeLayers();
}

bool SearchCard::isInLibrary() const {
    return env_.library.entries().contains(result_.id);
}

// An unchanged entry still refreshes the thumbnail, as what it draws may depend on more than the
// entry. The checkmark asks the library itself, since shownEntry() returns an entry for videos it
// does not hold too.
void SearchCard::refresh() {
    const LibraryEntry entry = shownEntry(result_, env_);
    if (!(entry == thumbnail_->entry()))
        thumbnail_->setEntry(entry);
    else
        thumbnail_->refresh();
    inLibraryMark_->setVisible(isInLibrary());
}

// The queued call holds the model and a copy of the id, not the card, so it still works if the
// card is deleted before it runs.
void SearchCard::click() {
    PlayerModel& model = env_.model;
    const QString id = result_.id;
    QMetaObject::invokeMethod(
        &model, [&model, id] { model.open(id); }, Qt::QueuedConnection);
}

void SearchCard::placeLayers() {
    // The symbol fills the thumbnail and centres itself when painting, so no offset has to be
    // computed here.
    playSymbol_->setGeometry(thumbnail_->rect());
    inLibraryMark_->move(markInset, markInset);
    // Over the thumbnail's own playing mark in the same corner.
    inLibraryMark_->raise();
}

// Raising the symbol puts it above the checkmark, so the checkmark must be raised after it to stay
// on top.
void SearchCard::hoverChanged() {
    if (!isHovered()) {
        playSymbol_->hide();
        return;
    }
    playSymbol_->show();
    playSymbol_->raise();
    inLibraryMark_->raise();
}

void SearchCard::clicked(QMouseEvent&) {
    click();
}

void SearchCard::paintEvent(QPaintEvent*) {
    if (hasFocus()) {
        QPainter painter(this);
        paintFocusRing(painter, *this);
    }
}

void SearchCard::contextMenuEvent(QContextMenuEvent* event) {
    // Filled anew for each opening, so it lists the collections as they are now. exec() blocks
    // until the menu closes, which lets it live on the stack.
    QMenu menu(this);
    fillMenu(menu, env_, result_);
    menu.exec(event->globalPos());
}

// Qt has already set the new size when it delivers a resize event, so placeLayers() reads the
// right rectangle. The event is passed on, not swallowed.
bool SearchCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == thumbnail_ && event->type() == QEvent::Resize)
        placeLayers();
    return BrowseCard::eventFilter(watched, event);
}

std::unique_ptr<QMimeData> SearchCard::dragData() const {
    return VideoCard::dragData(result_.id);
}

void SearchCard::startDrag() {
    // Not deleted here: Qt disposes of the drag object once the drag is over.
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence release(); keeping the unique_ptr would free it
    // twice.
    drag->setMimeData(dragData().release());
    // The card itself is the drag image.
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction);
}

} // namespace orvane

#include "SearchCard.moc"
