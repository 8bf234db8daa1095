#include "Collect/AddVideosSheet.h"

#include "Collect/AddItemRow.h"
#include "Collect/AddRowsView.h"
#include "Collect/AddVideosModel.h"
#include "Collect/CollectionTokenField.h"
#include "Resolver/Engine.h"
#include "Shell/Motion.h"
#include "Shell/MotionPresence.h"
#include "Shell/MotionValue.h"
#include "Shell/SegmentButton.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The space between the sheet's parts.
constexpr int partGap = 14;

QFrame* sheetDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

QLabel* optionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

AddVideosSheet::AddVideosSheet(PlayerModel& model, Engine& engine, Clock& clock,
                               Downloads* downloads, const QString& initial, QWidget* parent,
                               std::function<bool()> reduceMotion)
    : QDialog(parent), model_(new AddVideosModel(model, engine, clock, downloads, this)),
      reduceMotion_(std::move(reduceMotion)) {
    setObjectName(QStringLiteral("addVideosSheet"));
    setWindowTitle(QStringLiteral("Add Videos"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 22, 22, 22);
    // The list brings its own gap below it, so that gap comes and goes
    // with the list's height; the other parts stand 14 apart.
    stack->setSpacing(0);
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QVBoxLayout();
    header->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Add Videos"), this);
    applyTextStyle(*title, TextStyle::title2);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* intro = new QLabel(
        QStringLiteral("Paste links, one per line: videos, playlists and channels, or any web page "
                       "to pick the videos on it. Dropping links on the window opens this too."),
        this);
    intro->setWordWrap(true);
    // The sheet is 620 wide: its content sets the width, the layout the rest.
    intro->setFixedWidth(sheetWidth - 44);
    applyTextStyle(*intro, TextStyle::callout);
    applyTextLevel(*intro, TextLevel::secondary);
    header->addWidget(title);
    header->addWidget(intro);
    stack->addLayout(header);
    stack->addSpacing(partGap);

    links_ = new QPlainTextEdit(this);
    links_->setObjectName(QStringLiteral("add-links"));
    links_->setAccessibleName(QStringLiteral("Links"));
    links_->setTabChangesFocus(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(textStyleSpec(TextStyle::callout).pixelSize);
    links_->setFont(mono);
    links_->setFixedHeight(76);
    links_->document()->setDocumentMargin(6);
    links_->setStyleSheet(
        QStringLiteral("QPlainTextEdit#add-links { border: 1px solid palette(mid);"
                       " border-radius: 7px; background: palette(base); }"));
    stack->addWidget(links_);
    stack->addSpacing(partGap);

    listSlot_ = new QWidget(this);
    listSlot_->setObjectName(QStringLiteral("add-rows-slot"));
    listSlot_->setFixedHeight(0);
    auto* slotColumn = new QVBoxLayout(listSlot_);
    slotColumn->setContentsMargins(0, 0, 0, 0);
    slotColumn->setSpacing(0);
    rowsArea_ = new AddRowsView(*model_, reduceMotion_, listSlot_);
    rowsArea_->setStyleSheet(QStringLiteral("QScrollArea#add-rows { border: 1px solid palette(mid);"
                                            " border-radius: 9px; background: palette(button); }"));
    // The list fades in and out under a veil of the sheet's own colour: an
    // effect on the list would not draw the rows' own effects inside it.
    listVeil_ = new QWidget(listSlot_);
    listVeil_->setObjectName(QStringLiteral("add-rows-veil"));
    listVeil_->setAttribute(Qt::WA_TransparentForMouseEvents);
    listVeil_->setAutoFillBackground(true);
    listVeil_->hide();
    listSlot_->installEventFilter(this);
    listFade_ = new MotionValue(*this, 0, [this](double fade) {
        const double shown = std::clamp(fade, 0.0, 1.0);
        listVeil_->setVisible(shown < 1);
        if (shown < 1) {
            QPalette veil = palette();
            QColor ground = veil.color(QPalette::Window);
            ground.setAlphaF(static_cast<float>(1 - shown));
            veil.setColor(QPalette::Window, ground);
            listVeil_->setPalette(veil);
            listVeil_->setGeometry(listSlot_->rect());
            listVeil_->raise();
        }
        // Gone out: hidden once the fade has ended, checked on the next turn
        // (a spring passes 0 on its way, and a restarted run shows its end
        // for a moment before it starts).
        if (fade == 0 && listFade_->target() == 0)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!listFade_->isRunning() && listFade_->value() == 0 &&
                        listFade_->target() == 0 && !listShown_) {
                        listSlot_->hide();
                        rowsArea_->hide();
                    }
                },
                Qt::QueuedConnection);
    });
    // Closed, the list and its place are hidden.
    listSlot_->hide();
    // The list's height follows its rows with the spring their places take.
    // Within its last 14 pixels the gap below closes with it.
    listHeight_ = new MotionValue(*this, 0, [this](double height) {
        const int list = std::max(0, static_cast<int>(std::lround(height)));
        rowsArea_->setFixedHeight(list);
        listSlot_->setFixedHeight(list + std::min(list, partGap));
    });
    connect(rowsArea_, &AddRowsView::contentHeightChanged, this, [this] { refreshListHeight(); });
    slotColumn->addWidget(rowsArea_);
    slotColumn->addStretch(1);
    stack->addWidget(listSlot_);

    auto* options = new QGridLayout();
    options->setHorizontalSpacing(12);
    options->setVerticalSpacing(10);
    options->setColumnStretch(1, 1);
    collections_ = new CollectionTokenField(*model_, this);
    options->addWidget(optionLabel(QStringLiteral("Collections"), this), 0, 0);
    options->addWidget(collections_, 0, 1);

    auto* upNext = new QWidget(this);
    upNext->setObjectName(QStringLiteral("add-upnext"));
    auto* upNextRow = new QHBoxLayout(upNext);
    upNextRow->setContentsMargins(0, 0, 0, 0);
    upNextRow->setSpacing(0);
    auto* upNextGroup = new QButtonGroup(upNext);
    const QString placements[] = {QStringLiteral("Don’t add"), QStringLiteral("Play next"),
                                  QStringLiteral("Add to end")};
    for (int i = 0; i < 3; ++i) {
        auto* segment = new SegmentButton(placements[i], upNext);
        segment->setObjectName(QStringLiteral("add-upnext-") + QString::number(i));
        upNextGroup->addButton(segment, i);
        upNextRow->addWidget(segment);
        upNext_.push_back(segment);
    }
    connect(upNextGroup, &QButtonGroup::idToggled, this, [this](int placement, bool checked) {
        if (checked)
            model_->setUpNext(placement);
    });
    options->addWidget(optionLabel(QStringLiteral("Up Next"), this), 1, 0);
    options->addWidget(upNext, 1, 1, Qt::AlignLeft);

    auto* offline = new QHBoxLayout();
    offline->setSpacing(10);
    download_ = new QCheckBox(QStringLiteral("Download"), this);
    download_->setObjectName(QStringLiteral("add-download"));
    quality_ = new QComboBox(this);
    quality_->setObjectName(QStringLiteral("add-quality"));
    quality_->addItem(QStringLiteral("1080p · plays anywhere"));
    quality_->addItem(QStringLiteral("Best · up to 4K"));
    sizeNote_ = new QLabel(this);
    sizeNote_->setObjectName(QStringLiteral("add-size-note"));
    sizeNote_->setTextFormat(Qt::PlainText);
    applyTextStyle(*sizeNote_, TextStyle::caption);
    offline->addWidget(download_);
    offline->addWidget(quality_);
    offline->addWidget(sizeNote_);
    offline->addStretch(1);
    connect(download_, &QCheckBox::toggled, this, [this](bool on) { model_->setDownload(on); });
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        model_->setQuality(index == 1 ? DownloadQuality::best : DownloadQuality::compatible);
    });
    options->addWidget(optionLabel(QStringLiteral("Offline"), this), 2, 0);
    options->addLayout(offline, 2, 1);
    stack->addLayout(options);
    stack->addSpacing(partGap);
    stack->addWidget(sheetDivider(this));
    stack->addSpacing(partGap);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(10);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("add-summary"));
    summary_->setTextFormat(Qt::PlainText);
    applyTextStyle(*summary_, TextStyle::callout);
    applyTextLevel(*summary_, TextLevel::secondary);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("add-cancel"));
    cancel_->setAutoDefault(false);
    add_ = new QPushButton(QStringLiteral("Add Videos"), this);
    add_->setObjectName(QStringLiteral("add-confirm"));
    add_->setDefault(true);
    footer->addWidget(summary_);
    footer->addStretch(1);
    footer->addWidget(cancel_);
    footer->addWidget(add_);
    stack->addLayout(footer);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (model_->canAdd())
            model_->add();
    });

    connect(links_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setText(links_->toPlainText()); });
    connect(model_, &AddVideosModel::rowsChanged, this, &AddVideosSheet::syncRows);
    connect(model_, &AddVideosModel::rowChanged, this, &AddVideosSheet::scheduleRefresh);
    connect(model_, &AddVideosModel::optionsChanged, this, &AddVideosSheet::refreshFooter);
    connect(model_, &AddVideosModel::finished, this, &QDialog::accept);

    model_->appear(initial);
    {
        const QSignalBlocker quiet(links_);
        links_->setPlainText(initial);
    }
    syncRows();
    refreshFooter();
}

QDialog* AddVideosSheet::forEnvironment(const ViewEnvironment& env, const QString& initial,
                                        QWidget* parent) {
    return new AddVideosSheet(env.model, env.engine ? *env.engine : Engine::shared(), env.clock,
                              env.downloads, initial, parent, env.reduceMotion);
}

AddVideosSheet::~AddVideosSheet() {
    model_->disappear();
}

void AddVideosSheet::done(int result) {
    model_->disappear();
    QDialog::done(result);
}

AddItemRow* AddVideosSheet::row(const QString& line) const {
    return rowsArea_->row(line);
}

void AddVideosSheet::syncRows() {
    const bool shown = !model_->items().empty();
    if (shown != listShown_) {
        showList(shown);
    } else {
        refreshListHeight();
        // On the next turn, once the new rows have taken the states the
        // parse gave them (a line that is no link fails at once).
        QMetaObject::invokeMethod(rowsArea_, &AddRowsView::playArrivals, Qt::QueuedConnection);
    }
    scheduleRefresh();
}

void AddVideosSheet::showList(bool shown) {
    listShown_ = shown;
    const bool reduce = reduceMotion();
    const MotionAnimation animation = Motion::animation(Motion::quick(), reduce);
    const bool playing = isVisible() && animation.duration.count() > 0;
    if (shown)
        // The first rows come in with the list, not on their own.
        rowsArea_->dropArrivals();
    if (playing && !reduce) {
        // The list opens from and closes to nothing as it fades, and the
        // options below glide with its edge.
        listSlot_->show();
        rowsArea_->show();
        listFade_->animateTo(shown ? 1 : 0, animation);
        if (shown)
            refreshListHeight();
        else
            listHeight_->animateTo(0, animation);
        return;
    }
    // Under Reduce Motion the options take their place at once and the
    // list's picture fades in or out over them.
    // Played on the sheet: the list's own place closes at once.
    const PresenceScene scene{.stage = this};
    const ViewChange change{};
    if (!shown && playing)
        Motion::remove(*rowsArea_, change, animation, scene);
    listFade_->jumpTo(shown ? 1 : 0);
    listSlot_->setVisible(shown);
    rowsArea_->setVisible(shown);
    if (shown) {
        refreshListHeight(false);
        if (playing)
            Motion::insert(*rowsArea_, change, animation, scene);
    } else {
        listHeight_->jumpTo(0);
    }
}

bool AddVideosSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listSlot_ && event->type() == QEvent::Resize)
        listVeil_->setGeometry(listSlot_->rect());
    return QDialog::eventFilter(watched, event);
}

double AddVideosSheet::listFade() const {
    return listFade_->value();
}

void AddVideosSheet::scheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPending_ = false;
            refreshFooter();
            refreshListHeight();
        },
        Qt::QueuedConnection);
}

int AddVideosSheet::wantedListHeight() const {
    const std::vector<AddItem>& items = model_->items();
    const bool anyExpanded =
        std::any_of(items.begin(), items.end(), [](const AddItem& item) { return item.expanded; });
    const int limit = anyExpanded ? expandedListHeight : listHeight;
    const int content = rowsArea_->contentHeight() + 2 * rowsArea_->frameWidth();
    // Up to three closed rows are shown whole; more, or an open checklist,
    // take the limit and scroll.
    const bool whole = items.size() <= 3 && !anyExpanded;
    return whole ? std::min(content, limit) : limit;
}

void AddVideosSheet::refreshListHeight(bool animate) {
    if (!listShown_)
        return; // going, or gone: its height is on its way to nothing
    const std::vector<AddItem>& items = model_->items();
    const bool anyExpanded =
        std::any_of(items.begin(), items.end(), [](const AddItem& item) { return item.expanded; });
    const int content = rowsArea_->contentHeight() + 2 * rowsArea_->frameWidth();
    const int limit = anyExpanded ? expandedListHeight : listHeight;
    const bool whole = items.size() <= 3 && !anyExpanded;
    const int height = wantedListHeight();
    // Rows are made, and come in, for the height the list is growing to.
    // Rows shown whole never scroll, not even while the list grows to them.
    rowsArea_->setVerticalScrollBarPolicy(whole && content <= limit ? Qt::ScrollBarAlwaysOff
                                                                    : Qt::ScrollBarAsNeeded);
    if (height == listHeight_->target() &&
        (listHeight_->isRunning() || rowsArea_->minimumHeight() == height))
        return;
    // A change the rows play in sight moves the list's edge with them; the
    // list coming in, a hidden list and changes out of sight take the new
    // height at once.
    rowsArea_->setComingHeight(height - 2 * rowsArea_->frameWidth());
    const std::optional<MotionAnimation>& motion = rowsArea_->changeMotion();
    if (listFade_->isRunning() && listFade_->target() == 1)
        // Opening: the rows' change goes with the list's own glide.
        listHeight_->animateTo(height, Motion::quick());
    else if (animate && motion && rowsArea_->isVisible() && !PresenceTransition::of(*rowsArea_))
        listHeight_->animateTo(height, *motion);
    else
        listHeight_->jumpTo(height);
}

void AddVideosSheet::refreshFooter() {
    summary_->setText(model_->summary());
    add_->setText(model_->addTitle());
    add_->setEnabled(model_->canAdd());
    for (std::size_t i = 0; i < upNext_.size(); ++i) {
        const QSignalBlocker quiet(upNext_[i]);
        upNext_[i]->setChecked(static_cast<int>(i) == model_->upNext());
    }
    {
        const QSignalBlocker quiet(download_);
        download_->setChecked(model_->download());
    }
    quality_->setCurrentIndex(model_->quality() == DownloadQuality::best ? 1 : 0);
    quality_->setEnabled(model_->download());
    const std::optional<AddVideosModel::SizeNote> note = model_->sizeNote();
    sizeNote_->setVisible(note.has_value());
    if (note) {
        sizeNote_->setText(note->text);
        if (note->over)
            applyTextColor(*sizeNote_, QColor(0xff, 0x95, 0x00));
        else
            applyTextLevel(*sizeNote_, TextLevel::secondary);
    }
}

} // namespace orvane
