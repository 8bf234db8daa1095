/*
 * Turns the state of one pasted line into a header with thumbnail, texts and a trailing control,
 * plus a checklist of videos when the line is a list. The constructor builds the fixed widgets
 * once; refresh() then copies the model's row and sets them from it, handing one animate flag to
 * the badge, the trailing control and the checklist. Input goes the other way: handlers call the
 * model with line_ as the key. So that this loop does not feed itself, refresh() blocks the
 * signals of the boxes and buttons it checks. The static functions compute texts and addresses
 * without touching a widget.
 */
#include "Collect/AddItemRow.h"

#include "Collect/AddVideosModel.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Shell/FadeInImage.h"
#include "Shell/HoverTip.h"
#include "Shell/MiddleElidedLabel.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "Shell/RollingNumber.h"
#include "Shell/Spinner.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

// Each whitespace-separated word with its first letter upper case and the
// rest lower case.
QString capitalizedWords(const QString& text) {
    // Lowering the whole text first means that just the first letters need work afterwards: "my
    // VIDEO site" becomes "my video site", then "My Video Site".
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        // Only whitespace starts a new word, so a hyphen does not: "foo-bar" becomes "Foo-bar".
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

// The chevron as far as it has turned about its centre: upside down at 1.
// Under Reduce Motion the two ends cross-fade instead of turning.
class TurnedIconEngine final : public QIconEngine {
public:
    // An engine holds one fixed moment of the turn. The row makes a new one for each step of the
    // motion, with turn already clamped to 0…1, which the opacities in paint() rely on.
    TurnedIconEngine(QIcon source, double turn, bool crossFade)
        : source_(std::move(source)), turn_(turn), crossFade_(crossFade) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Draws the source once at a given angle and strength. With turn_ at 0.25, the turning
        // variant draws one picture at 45 degrees, while the cross-fade draws the upright one at
        // 0.75 and the upside-down one at 0.25.
        const auto draw = [&](double degrees, double opacity) {
            // At either end of a cross-fade one of the two pictures has no opacity left and is
            // skipped.
            if (opacity <= 0)
                return;
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // Multiplied rather than set, so that an opacity the caller already put on the painter
            // still counts.
            painter->setOpacity(painter->opacity() * opacity);
            const QPointF centre = QRectF(rect).center();
            // QPainter rotates about its origin, so the origin is moved to the centre for the
            // rotation and back again; otherwise the chevron would swing around the corner of the
            // button.
            painter->translate(centre);
            painter->rotate(degrees);
            painter->translate(-centre);
            source_.paint(painter, rect, Qt::AlignCenter, mode, state);
            painter->restore();
        };
        if (crossFade_) {
            draw(0, 1 - turn_);
            draw(180, turn_);
        } else {
            draw(180 * turn_, 1);
        }
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        // A new QPixmap has undefined content, so it is cleared before the partly transparent
        // chevron is drawn on it.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return picture;
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return source_.actualSize(size, mode, state);
    }
    // QIcon asks for a clone when a shared icon has to detach; the copy carries the same moment of
    // the turn.
    QIconEngine* clone() const override { return new TurnedIconEngine(source_, turn_, crossFade_); }

private:
    QIcon source_;
    double turn_;
    bool crossFade_;
};

// Empty parts are dropped before joining, so a missing channel leaves no doubled separator:
// "Vimeo", "" and "LIVE" give "Vimeo · LIVE", and nothing but empty parts gives an empty string.
QString joined(const QStringList& parts) {
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(QStringLiteral(" · "));
}

// Only a count of exactly 1 takes the singular: "0 videos", "1 video", "2 videos". The noun has to
// be one whose plural just adds an s.
QString countOf(qsizetype count, const char* noun) {
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(noun) +
           (count == 1 ? QString() : QStringLiteral("s"));
}

// Thumbnails come from pages and engines: only web addresses are fetched.
std::optional<QUrl> webOnly(std::optional<QUrl> url) {
    // QUrl keeps the scheme in lower case, so an address written with "HTTPS" passes as well.
    // Other schemes, such as file, come back as no address at all.
    if (url && (url->scheme() == QLatin1String("http") || url->scheme() == QLatin1String("https")))
        return url;
    return std::nullopt;
}

std::optional<QUrl> thumbOf(const SearchResult& video) {
    return webOnly(VideoKey::thumbURL(video.id, video.thumbnail));
}

QLabel* plainLabel(QWidget* parent, TextStyle style) {
    auto* label = new QLabel(parent);
    // Titles and channels come from outside, and QLabel would by default guess at rich text: a
    // title with tags in it is shown literally this way.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, style);
    return label;
}

// Setting an empty palette removes the label's own colours, so that it takes those of its parent
// again; this undoes an earlier dimming.
void setDimmed(QLabel& label, bool dimmed) {
    if (dimmed)
        applyTextLevel(label, TextLevel::secondary);
    else
        label.setPalette(QPalette());
}

// The status symbol in its colour: the theme draws this symbol in one
// colour of its own, so the picture is filled with the wanted one where it
// is opaque.
void setStatusSymbol(QLabel& label, const QString& symbol, const QColor& color) {
    setSymbol(label, symbol, 16);
    QPixmap tinted = label.pixmap();
    if (tinted.isNull())
        return;
    QPainter painter(&tinted);
    // SourceIn keeps the alpha of what is already there and replaces its colour, so the fill takes
    // the symbol's shape, soft edges included, instead of covering the whole square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    // Painting has to be finished before the pixmap is handed on, as a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    label.setPixmap(tinted);
}

// A thin line between entries, inset on its leading side.
QWidget* insetDivider(QWidget* parent, int inset) {
    // The inset is a margin of the holder, not of the line, so the layout around it can treat the
    // divider as an entry of full width.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(inset, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    layout->addWidget(line);
    return holder;
}

// The count of picked videos on the thumbnail: white bold digits on a
// dark rounded plate, rolling when the count changes.
class CountBadge : public RollingLabel {
public:
    explicit CountBadge(QWidget* parent) : RollingLabel(parent) {
        setContentsMargins(4, 0, 4, 0);
        setAlignment(Qt::AlignCenter);
        QFont small = font();
        small.setPointSizeF(9.5);
        small.setBold(true);
        setFont(small);
        QPalette white = palette();
        white.setColor(QPalette::WindowText, Qt::white);
        setPalette(white);
    }

protected:
    // The plate goes beneath the digits, so it is painted before the base class draws. The inner
    // block ends this painter first, because a widget can have just one active painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 178));
            painter.drawRoundedRect(QRectF(rect()), 3, 3);
        }
        RollingLabel::paintEvent(event);
    }
};

// The badge's number turns on a softer spring than the row's controls.
const MotionAnimation& badgeSpring() {
    // Made at the first call and shared by all badges from then on.
    static const MotionAnimation spring = Motion::spring(0.5, 0.85);
    return spring;
}

constexpr int statusSize = 16;

} // namespace

// Looks the key up in a small table and otherwise falls back to capitalizedWords().
QString AddItemRow::siteName(const QString& key) {
    struct Known {
        const char* key;
        const char* name;
    };
    // "ccc" is the extractor of the Chaos Computer Club's media site, which
    // goes by its web domain.
    static constexpr Known known[] = {
        {"tedtalk", "TED"},       {"ccc", "media.ccc.de"}, {"archiveorg", "Internet Archive"},
        {"peertube", "PeerTube"}, {"twitchvod", "Twitch"}, {"dailymotion", "Dailymotion"},
        {"vimeo", "Vimeo"},       {"generic", "Web"},      {"web", "Web"},
    };
    for (const Known& entry : known) {
        // The match is exact and minds upper and lower case: "tedtalk" gives "TED", but "TedTalk"
        // misses the table and comes back as "Tedtalk".
        if (key == QLatin1String(entry.key))
            return QString::fromUtf8(entry.name);
    }
    return capitalizedWords(key);
}

// The site has three sources: the host of the look-up link while the video is unconfirmed, the
// site part of its id once it is confirmed, and YouTube for a confirmed id without such a part.
// joined() then leaves out whatever the video lacks.
QString AddItemRow::detail(const SearchResult& video, const AddItem&, const Library& library) {
    QString site;
    if (video.unconfirmed) {
        // Until the engine confirms it, the id may be the harvested address
        // itself: the host the video will be looked up on says more.
        site = QUrl(AddItem::lookUpLink(video)).host();
        site.remove(QStringLiteral("www."));
    } else if (const std::optional<QString> part = VideoKey::site(video.id)) {
        site = siteName(*part);
    } else {
        site = QStringLiteral("YouTube");
    }
    // An unknown length counts as 0, and 0 is left out of the text rather than shown as a time.
    const double duration = video.duration.value_or(0);
    return joined({site, video.channel, duration > 0 ? fmtTime(duration) : QString(),
                   video.isLive ? QStringLiteral("LIVE") : QString(),
                   library.contains(video.id) ? QStringLiteral("in your library") : QString()});
}

QString AddItemRow::listDetail(const AddItem& row) {
    const Resolver::Listing* listing = row.listing();
    if (!listing)
        return QString();
    // Videos without a known length add 0, so lengths of 60, unknown and 120 seconds total 180. If
    // none is known, the total is left out.
    double total = 0;
    for (const SearchResult& video : listing->videos)
        total += video.duration.value_or(0);
    return joined({listing->isPage ? QStringLiteral("Page") : QStringLiteral("Playlist"),
                   listing->channel, countOf(static_cast<qsizetype>(row.visible().size()), "video"),
                   total > 0 ? fmtDuration(total) : QString()});
}

QString AddItemRow::videoDetail(const AddItem::Found& found) {
    // A find can come without any metadata; then the one thing left to say is whether the library
    // has it. With metadata, the first entry speaks for the row.
    if (found.metas.empty())
        return found.known ? QStringLiteral("already in your library") : QString();
    const VideoMeta& meta = found.metas.front();
    return joined({meta.channel, meta.duration > 0 ? fmtTime(meta.duration) : QString(),
                   found.known ? QStringLiteral("already in your library") : QString()});
}

// A list tries the video the link pointed at, then the visible videos in order until one has a web
// address. A found video uses its first metadata entry, and a pending or failed row has no
// thumbnail.
std::optional<QUrl> AddItemRow::thumbnail(const AddItem& row) {
    if (const Resolver::Listing* listing = row.listing()) {
        if (row.single) {
            for (const SearchResult& video : listing->videos) {
                if (video.id == *row.single) {
                    if (std::optional<QUrl> url = thumbOf(video))
                        return url;
                    // The video was found but has no usable picture: the search for it ends, and
                    // the visible videos below get their turn.
                    break;
                }
            }
        }
        for (const SearchResult& video : row.visible()) {
            if (std::optional<QUrl> url = thumbOf(video))
                return url;
        }
        return std::nullopt;
    }
    if (const AddItem::Found* found = row.found(); found && !found->metas.empty())
        return webOnly(VideoKey::thumbURL(found->metas.front().id, found->metas.front().thumbnail));
    return std::nullopt;
}

QString AddItemRow::groupLabel(const QString& title, const Library& library) {
    // Case is ignored in the comparison: a list titled "Music" is offered as an addition to an
    // existing collection "music". The label quotes the list's title, not the collection's
    // spelling.
    for (const VideoCollection& collection : library.org().collections) {
        if (QString::compare(collection.name, title, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Add to collection “") + title + QStringLiteral("”");
    }
    return QStringLiteral("Group in new collection “") + title + QStringLiteral("”");
}

// The row remembers its line rather than a pointer to the model's item. Handlers look the item up
// again on each use, so they cope with an item that has gone or been replaced in the meantime.
AddItemRow::AddItemRow(AddVideosModel& model, QString line, QWidget* parent,
                       std::function<bool()> reduceMotion)
    : QWidget(parent), model_(model), line_(std::move(line)),
      reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("add-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header_ = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 9, 12, 9);
    headerRow->setSpacing(12);
    column->addWidget(header);

    image_ = new FadeInImage(header);
    image_->setObjectName(QStringLiteral("add-thumbnail"));
    image_->setFixedSize(64, 36);
    headerRow->addWidget(image_, 0, Qt::AlignVCenter);
    // A child of the picture and in no layout, so it floats over the thumbnail; refreshBadge()
    // sizes and places it by hand.
    badge_ = new CountBadge(image_);
    badge_->setObjectName(QStringLiteral("add-badge"));
    badge_->setTextFormat(Qt::PlainText);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = plainLabel(header, TextStyle::callout);
    title_->setObjectName(QStringLiteral("add-title"));
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    rawLine_ = new MiddleElidedLabel(header);
    rawLine_->setObjectName(QStringLiteral("add-line"));
    applyTextStyle(*rawLine_, TextStyle::callout);
    detail_ = plainLabel(header, TextStyle::caption);
    detail_->setObjectName(QStringLiteral("add-detail"));
    group_ = new QCheckBox(header);
    group_->setObjectName(QStringLiteral("add-group"));
    applyTextStyle(*group_, TextStyle::caption);
    // toggled also fires when code changes the box, not just on a click, which is why refresh()
    // blocks the box's signals while setting it.
    connect(group_, &QCheckBox::toggled, this, [this](bool on) { model_.setGroup(line_, on); });
    texts->addWidget(title_);
    texts->addWidget(rawLine_);
    texts->addWidget(detail_);
    texts->addSpacing(2);
    texts->addWidget(group_);
    headerRow->addLayout(texts, 1);
    headerRow->addSpacing(8);

    // The spinner and the symbol share one place, so that one can fade out
    // as the other comes in without the header moving.
    status_ = new QWidget(header);
    status_->setFixedSize(statusSize, statusSize);
    spinner_ = new Spinner(status_, 14);
    spinner_->setGeometry(1, 1, 14, 14);
    symbol_ = new QLabel(status_);
    symbol_->setObjectName(QStringLiteral("add-status"));
    symbol_->setAlignment(Qt::AlignCenter);
    symbol_->setGeometry(0, 0, statusSize, statusSize);
    whole_ = new QWidget(header);
    whole_->setObjectName(QStringLiteral("add-whole"));
    auto* wholeRow = new QHBoxLayout(whole_);
    wholeRow->setContentsMargins(0, 0, 0, 0);
    wholeRow->setSpacing(0);
    all_ = new QToolButton(whole_);
    all_->setObjectName(QStringLiteral("add-all"));
    justThis_ = new QToolButton(whole_);
    justThis_->setObjectName(QStringLiteral("add-just-one"));
    justThis_->setText(QStringLiteral("Just this video"));
    // A button group is exclusive by default, so checking one button unchecks the other. That is
    // why connecting justThis_ alone is enough: choosing "All" reaches the model as its
    // toggled(false).
    auto* choice = new QButtonGroup(whole_);
    for (QToolButton* button : {all_, justThis_}) {
        button->setCheckable(true);
        choice->addButton(button);
        wholeRow->addWidget(button);
    }
    connect(justThis_, &QToolButton::toggled, this,
            [this](bool on) { model_.setJustOne(line_, on); });
    choose_ = new QToolButton(header);
    choose_->setObjectName(QStringLiteral("add-choose"));
    choose_->setAutoRaise(true);
    choose_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    choose_->setLayoutDirection(Qt::RightToLeft); // the chevron after the count
    applyTextStyle(*choose_, TextStyle::caption);
    applyMonospacedDigits(*choose_);
    // Attached without a text; refresh() fills it in, as the wording depends on whether the
    // checklist is open.
    HoverTip::attach(*choose_, QString(), model_.clock());
    setSymbol(*choose_, QStringLiteral("chevron.down"));
    // The upright picture is kept before any turning. Each step is drawn from it, since taking the
    // button's current icon would add one turn on top of another.
    chevron_ = choose_->icon();
    // Called with each new value of the turn. The clamp holds the angle and the cross-fade
    // opacities in range, and the QIcon takes ownership of the engine.
    turn_ = new MotionValue(*choose_, 0, [this](double turn) {
        choose_->setIcon(QIcon(new TurnedIconEngine(chevron_, std::clamp(turn, 0.0, 1.0),
                                                    turnReduced_)));
    });
    // Asks the model for the opposite of its current state and leaves the widgets alone; chevron
    // and checklist follow in refresh().
    connect(choose_, &QToolButton::clicked, this, [this] {
        if (const AddItem* row = model_.item(line_))
            model_.setExpanded(line_, !row->expanded);
    });
    for (QWidget* control : {status_, whole_, static_cast<QWidget*>(choose_)})
        headerRow->addWidget(control, 0, Qt::AlignVCenter);

    checklist_ = new QWidget(this);
    checklist_->setObjectName(QStringLiteral("add-checklist"));
    auto* listColumn = new QVBoxLayout(checklist_);
    listColumn->setContentsMargins(0, 0, 0, 6);
    listColumn->setSpacing(0);
    // The tools and the entries fade in each on their own (an effect inside
    // another does not draw), which together is the checklist fading in.
    tools_ = new QWidget(checklist_);
    auto* tools = new QHBoxLayout(tools_);
    tools->setContentsMargins(12, 0, 12, 6);
    tools->setSpacing(12);
    auto* selectAll = new QPushButton(QStringLiteral("Select All"), tools_);
    selectAll->setObjectName(QStringLiteral("add-select-all"));
    auto* selectNone = new QPushButton(QStringLiteral("Select None"), tools_);
    selectNone->setObjectName(QStringLiteral("add-select-none"));
    for (QPushButton* button : {selectAll, selectNone}) {
        button->setFlat(true);
        applyTextStyle(*button, TextStyle::caption);
        tools->addWidget(button);
    }
    // Picks the videos that are visible at the moment of the click. The set counts an id once even
    // if the list names it twice.
    connect(selectAll, &QPushButton::clicked, this, [this] {
        const AddItem* row = model_.item(line_);
        if (!row)
            return;
        std::set<QString> all;
        for (const SearchResult& video : row->visible())
            all.insert(video.id);
        model_.setPicked(line_, std::move(all));
    });
    connect(selectNone, &QPushButton::clicked, this, [this] { model_.setPicked(line_, {}); });
    tools->addStretch(1);
    lookingUpTitles_ = plainLabel(tools_, TextStyle::caption);
    lookingUpTitles_->setObjectName(QStringLiteral("add-looking-up-titles"));
    lookingUpTitles_->setText(QStringLiteral("Looking up titles…"));
    applyTextLevel(*lookingUpTitles_, TextLevel::quaternary);
    tools->addWidget(lookingUpTitles_);
    listColumn->addWidget(tools_);
    // The entries have a layout of their own, so they can be dropped and rebuilt beneath the tools
    // without disturbing them.
    entriesLayout_ = new QVBoxLayout();
    entriesLayout_->setSpacing(0);
    listColumn->addLayout(entriesLayout_);
    column->addWidget(checklist_);

    // The group checkbox's label depends on which collections exist, so it has to follow changes
    // made elsewhere while the sheet is open.
    connect(&model_.library(), &Library::orgChanged, this, &AddItemRow::refresh);
    connect(&model_.library(), &Library::entriesChanged, this, &AddItemRow::refresh);
    // Comes after all the building, as it touches the widgets made above. With made_ still false,
    // onScreen() answers no and the first state is set without motion.
    refresh();
    // What changes in the turn the row is made in (a line that is no link
    // fails at once) shows as it is; from the next turn on, changes play.
    QMetaObject::invokeMethod(this, [this] { made_ = true; }, Qt::QueuedConnection);
}

double AddItemRow::chevronTurn() const {
    return turn_->value();
}

QWidget* AddItemRow::spinner() const {
    return spinner_;
}

bool AddItemRow::onScreen() const {
    // isVisible() alone would also hold for a row scrolled out of sight; the visible region is
    // empty once the parents clip the row away completely.
    return made_ && isVisible() && !visibleRegion().isEmpty();
}

// The boxes are found by their object name, one per entry widget, in the order of entryWidgets_.
// Renaming "add-entry" breaks this and with it refreshChecklist().
std::vector<QCheckBox*> AddItemRow::entries() const {
    std::vector<QCheckBox*> boxes;
    for (QWidget* entry : entryWidgets_)
        boxes.push_back(entry->findChild<QCheckBox*>(QStringLiteral("add-entry")));
    return boxes;
}

void AddItemRow::refresh() {
    const AddItem* found = model_.item(line_);
    if (!found)
        return;
    // A copy, so that all parts below are set from one and the same state, whatever happens to the
    // model's item during the redraw. The pointers that follow are taken from the copy.
    const AddItem row = *found;
    const Resolver::Listing* listing = row.listing();
    const AddItem::Found* hit = row.found();
    const AddItem::Failed* failure = row.failed();
    const bool pending = !listing && !hit && !failure;

    // Asked once, before any part is changed, so that badge, chevron, trailing control and
    // checklist agree on whether to move.
    const bool animate = onScreen();
    image_->setUrl(thumbnail(row));
    refreshBadge(row, animate);

    // The pasted text stands in for a title while there is none: a pending or failed row shows
    // rawLine_, a list or a found video shows title_.
    rawLine_->setVisible(pending || failure);
    rawLine_->setFullText(row.line);
    if (pending)
        applyTextLevel(*rawLine_, TextLevel::secondary);
    else
        rawLine_->setPalette(QPalette());
    title_->setVisible(listing || hit);
    if (listing)
        title_->setText(listing->title);
    else if (hit)
        title_->setText(hit->metas.empty() ? QString() : hit->metas.front().title);

    if (pending) {
        detail_->setText(QStringLiteral("Looking up…"));
        applyTextLevel(*detail_, TextLevel::quaternary);
        detail_->setWordWrap(false);
    } else if (failure) {
        detail_->setText(failure->message);
        applyTextColor(*detail_, QColor(0xff, 0x95, 0x00));
        detail_->setWordWrap(true);
        // Leaves room for two wrapped lines and 2 pixels more, so a long message cannot stretch
        // the row: a line spacing of 15 gives 32.
        detail_->setMaximumHeight(detail_->fontMetrics().lineSpacing() * 2 + 2);
    } else {
        detail_->setText(listing ? listDetail(row) : videoDetail(*hit));
        detail_->setWordWrap(false);
        applyTextLevel(*detail_, TextLevel::secondary);
    }

    // Grouping needs a list that adds more than its single video, and a title to name the
    // collection after.
    const bool showGroup = listing && !row.addsOnlySingle() && !listing->title.isEmpty();
    group_->setVisible(showGroup);
    if (showGroup) {
        // Without the blocker, setChecked() would send the model's own value back to it through
        // setGroup().
        const QSignalBlocker quiet(group_);
        group_->setText(groupLabel(listing->title, model_.library()));
        group_->setChecked(row.group);
    }

    refreshTrailing(row, animate);
    if (failure) {
        // The theme draws the warning in orange already, with its mark cut
        // out in another colour that a fill would cover.
        setSymbol(*symbol_, QStringLiteral("exclamationmark.triangle.fill"), 16);
        symbol_->setAccessibleName(QString());
    } else if (hit) {
        setStatusSymbol(*symbol_, QStringLiteral("checkmark.circle.fill"), QColor(0x2e, 0xa0, 0x43));
        symbol_->setAccessibleName(QStringLiteral("Found"));
    }
    // whole_ and choose_ exclude each other: a list that came with a single video offers "All" or
    // that one, any other list offers its checklist.
    whole_->setVisible(listing && row.single);
    if (listing && row.single) {
        // Both need blocking: checking one button makes the group uncheck the other, so justThis_
        // could emit toggled even when all_ is the one being set.
        const QSignalBlocker quietAll(all_);
        const QSignalBlocker quietOne(justThis_);
        all_->setText(QStringLiteral("All ") + QString::number(listing->videos.size()));
        (row.justOne ? justThis_ : all_)->setChecked(true);
    }
    choose_->setVisible(listing && !row.single);
    if (listing && !row.single) {
        // The button reads as picked of visible, for example "3 of 12".
        const auto visibleCount = row.visible().size();
        choose_->setText(QString::number(row.picked.size()) + QStringLiteral(" of ") +
                         QString::number(visibleCount));
        // The chevron turns over with the checklist's short ease-out.
        const double turn = row.expanded ? 1 : 0;
        // A refresh for some other reason during the turn finds the target unchanged and lets the
        // motion run on. Off screen the chevron jumps instead, which also ends at the right place.
        if (animate && turn != turn_->target()) {
            // Set before the motion starts, because the callback of turn_ reads it for each
            // picture; it then holds for the whole turn even if the setting changes midway.
            turnReduced_ = reduceMotion();
            turn_->animateTo(turn, Motion::animation(Motion::easeOut(0.15), turnReduced_));
        } else if (!animate) {
            turn_->jumpTo(turn);
        }
        const QString tip = row.expanded ? QStringLiteral("Hide the videos")
                                         : QStringLiteral("Choose which videos to add");
        if (HoverTip* hover = HoverTip::of(*choose_))
            hover->setText(tip);
        choose_->setAccessibleName(
            row.expanded ? QStringLiteral("Hide the videos")
                         : QStringLiteral("Choose videos, ") + QString::number(row.picked.size()) +
                               QStringLiteral(" of ") + QString::number(visibleCount) +
                               QStringLiteral(" chosen"));
    }

    const bool open = listing && row.expanded && !row.addsOnlySingle();
    openChecklist(row, open, animate);
}

void AddItemRow::refreshBadge(const AddItem& row, bool animate) {
    // The count belongs to lists. It goes away with "Just this video", where the number of picks
    // says nothing.
    const bool shown = row.listing() && !row.justOne;
    badge_->setVisible(shown);
    if (!shown)
        return;
    const int picks = static_cast<int>(row.picked.size());
    const bool reduce = reduceMotion();
    // The default MotionAnimation stands for a change without motion, so off screen the number is
    // simply replaced.
    badge_->roll(picks, QString::number(picks),
                 animate ? Motion::animation(badgeSpring(), reduce) : MotionAnimation{}, reduce);
    // The size has to be settled first, as the position hangs on it: on the 64 by 36 picture, a
    // badge of 18 by 14 goes to 44, 20, which leaves 2 pixels to the right and below.
    badge_->adjustSize();
    badge_->move(image_->width() - badge_->width() - 2, image_->height() - badge_->height() - 2);
}

void AddItemRow::refreshTrailing(const AddItem& row, bool animate) {
    // The control plays only when the state moves on, on the bouncy
    // spring: the symbol grows in from 0.4 of its size as it fades in, the
    // spinner fades; under Reduce Motion both only fade.
    const int code = row.stateCode();
    // shownCode_ starts at -1, so the first call does not count as a move. Later refreshes with
    // the same code, such as a change of picks, do not replay the motion either.
    const bool moved = shownCode_ >= 0 && code != shownCode_;
    shownCode_ = code;
    const bool reduce = reduceMotion();
    const MotionAnimation spring =
        animate && moved ? Motion::animation(Motion::bouncy(), reduce) : MotionAnimation{};
    const bool pending = !row.listing() && !row.found() && !row.failed();
    const bool status = pending || row.found() || row.failed();
    // Has to run before status_ is hidden below, since the leaving picture is taken from what is
    // still showing. isHidden() asks about the widget's own state, not that of its parents.
    if (!status && !status_->isHidden() && spring.duration.count() > 0)
        // A list's controls take the place at once; the spinner's picture
        // fades out over them.
        Motion::remove(*status_, ViewChange{}, spring, PresenceScene{.stage = header_});
    status_->setVisible(status);
    // Spinner and symbol get the same spring, so one leaves as the other arrives in their shared
    // place. For a list both are told to be hidden.
    InPlacePresence::of(*spinner_).setShown(pending, ViewChange{}, spring);
    InPlacePresence::of(*symbol_)
        .setShown(!pending && status,
                  Motion::change(ViewChange{.scale = 0.4, .anchor = QPointF(0.5, 0.5)}, reduce),
                  spring);
}

void AddItemRow::openChecklist(const AddItem& row, bool open, bool animate) {
    // Opened and closed by the choose button inside its short ease-out: the
    // checklist fades in and out, and its entries appear one by one.
    const bool wasOpen = !checklist_->isHidden();
    const MotionAnimation fade =
        animate && open != wasOpen ? Motion::easeOut(0.15) : MotionAnimation{};
    if (open) {
        // The entries are made before the checklist is shown, so it opens at its full height. They
        // appear one by one only on opening, not when an open checklist is refreshed.
        refreshChecklist(row, made_ && !wasOpen);
        InPlacePresence& tools = InPlacePresence::of(*tools_);
        // Puts the tools into their hidden state without motion first, so that the fade just below
        // has something to start from. In an already open checklist this would make them flicker.
        if (!wasOpen)
            tools.setShown(false, ViewChange{}, MotionAnimation{});
        checklist_->show();
        tools.setShown(true, ViewChange{}, fade);
        return;
    }
    // The picture has to be taken while the checklist is still there, so this precedes hide(). The
    // stage is the row's parent because the row itself shrinks at once and would cut the picture
    // off.
    if (wasOpen && fade.duration.count() > 0)
        // The row closes at once; the checklist's picture fades out where
        // it was, over the rows that glide up.
        Motion::remove(*checklist_, ViewChange{}, fade, PresenceScene{.stage = parentWidget()});
    // Also called when it is closed already: a child hidden explicitly stays hidden when Qt shows
    // its parent, so the checklist does not come up with the row.
    checklist_->hide();
    // Opened again, its entries appear again.
    dropEntries();
}

void AddItemRow::dropEntries() {
    // Deleted later, not here: ticking an entry's box changes the model, and a redraw that follows
    // may get here while that box is still emitting its signal.
    for (QWidget* entry : entryWidgets_)
        entry->deleteLater();
    entryWidgets_.clear();
    // Forgetting the keys together with the widgets makes the next opening build the entries anew;
    // the two lists have to be cleared as a pair.
    entryIDs_.clear();
}

void AddItemRow::refreshChecklist(const AddItem& row, bool stagger) {
    lookingUpTitles_->setVisible(!row.unconfirmed(true).isEmpty() ||
                                 !row.unconfirmed(false).isEmpty());
    const std::vector<SearchResult> visible = row.visible();
    QStringList ids;
    // The key covers id, title and the unconfirmed flag, so a change in any of them rebuilds the
    // entries. The separator keeps the fields apart: "ab" with "c" differs from "a" with "bc".
    // Picks are left out, so ticking a box keeps the widgets.
    for (const SearchResult& video : visible)
        ids.append(video.id + QChar(u'\x1f') + video.title + QChar(u'\x1f') +
                   QString::number(video.unconfirmed));
    if (ids != entryIDs_) {
        // Entries change only when the peeker confirms or drops a video:
        // made afresh, while the row itself (and the list's scroll) stays.
        // Entries new to a checklist already open appear too.
        const int before = stagger ? 0 : static_cast<int>(entryWidgets_.size());
        // Worked out before dropEntries() empties the list. If an open checklist goes from 5
        // entries to 7, before is 5 and the entries at index 5 and 6 appear; on opening, before is
        // 0 and all may.
        const bool appear = made_ && (stagger || !entryWidgets_.empty());
        // The distance from the checklist's top to the next entry, by size hints. With tools of 30
        // and entries of 40, index 17 starts at 710 and still fades in, while index 18 at 750 is
        // past appearReach and is simply there.
        int reach = tools_->sizeHint().height();
        dropEntries();
        entryIDs_ = ids;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            const SearchResult& video = visible[i];
            auto* entry = new QWidget(checklist_);
            auto* entryColumn = new QVBoxLayout(entry);
            entryColumn->setContentsMargins(0, 0, 0, 0);
            entryColumn->setSpacing(0);
            entryColumn->addWidget(insetDivider(entry, 12));
            auto* line = new QWidget(entry);
            auto* lineRow = new QHBoxLayout(line);
            lineRow->setContentsMargins(12, 5, 12, 5);
            lineRow->setSpacing(10);
            auto* box = new QCheckBox(line);
            box->setObjectName(QStringLiteral("add-entry"));
            box->setProperty("videoID", video.id);
            box->setAccessibleName(video.title);
            lineRow->addWidget(box);
            auto* thumb = new FadeInImage(line);
            thumb->setFixedSize(48, 27);
            thumb->setUrl(thumbOf(video));
            lineRow->addWidget(thumb);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(1);
            QLabel* title = plainLabel(line, TextStyle::callout);
            title->setObjectName(QStringLiteral("add-entry-title"));
            title->setText(video.title);
            // An unconfirmed video is marked twice, by its dimmed title and by the small spinner
            // at the end of its line.
            setDimmed(*title, video.unconfirmed);
            QLabel* detailText = plainLabel(line, TextStyle::caption);
            detailText->setObjectName(QStringLiteral("add-entry-detail"));
            detailText->setText(detail(video, row, model_.library()));
            applyTextLevel(*detailText, TextLevel::secondary);
            texts->addWidget(title);
            texts->addWidget(detailText);
            lineRow->addLayout(texts, 1);
            lineRow->addSpacing(6);
            if (video.unconfirmed)
                lineRow->addWidget(new Spinner(line, 10));
            entryColumn->addWidget(line);
            // Copied for the handler below, which outlives both the reference and the local list
            // it points into.
            const QString id = video.id;
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                const AddItem* current = model_.item(line_);
                if (!current)
                    return;
                // Starts from the model's present picks, not from those the entry was made with,
                // so ticks made since then are kept.
                std::set<QString> picked = current->picked;
                if (on)
                    picked.insert(id);
                else
                    picked.erase(id);
                model_.setPicked(line_, std::move(picked));
            });
            entriesLayout_->addWidget(entry);
            entryWidgets_.push_back(entry);
            // Only entries that were not there before appear, and only
            // those someone could see before their fade would have ended.
            const int index = static_cast<int>(i);
            if (appear && index >= before && reach < appearReach)
                Motion::staggeredAppearInPlace(*entry, index, reduceMotion());
            // Added for entries that do not fade as well, since they take up room all the same.
            reach += entry->sizeHint().height();
        }
    }
    // The two lists run in parallel: equal keys mean the same videos in the same order, and
    // otherwise the entries were just rebuilt from visible. This runs on each refresh, which is
    // how Select All and Select None reach kept entries.
    for (std::size_t i = 0; i < entryWidgets_.size(); ++i) {
        QCheckBox* box = entries()[i];
        // Without this, setting the boxes one by one would call setPicked() for each box that
        // changes, in the middle of the redraw.
        const QSignalBlocker quiet(box);
        box->setChecked(row.picked.contains(visible[i].id));
    }
}

} // namespace orvane
