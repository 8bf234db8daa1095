/*
 * Builds the transcript panel: a stack that switches between a loading view, a notice that there
 * is no transcript, and the page with search field, caption source, match count and list. Search
 * text goes to TranscriptListModel, a clicked row seeks the player, and a change of the spoken
 * paragraph scrolls the list. The three refresh methods copy model state into the widgets, each on
 * its own signals and once at the end of construction.
 */
#include "TranscriptPanel.h"

#include "CentreScroll.h"
#include "LoadStatePages.h"
#include "Player/CaptionSourceText.h"
#include "Player/PlayerModel.h"
#include "Shell/Counted.h"
#include "Shell/Motion.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "TranscriptListModel.h"
#include "TranscriptRowDelegate.h"
#include "UnavailableView.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedLayout>

namespace orvane {

TranscriptPanel::TranscriptPanel(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("transcriptPanel"));
    // The row model has to exist before the list and the connections below use it, and creating it
    // already loads the current transcript.
    rows_ = new TranscriptListModel(env.model, this);
    stack_ = new QStackedLayout(this);
    loading_ = LoadStatePages::loadingView(this, QStringLiteral("transcriptLoading"),
                                           QObject::tr("Loading transcript…"));
    stack_->addWidget(loading_);
    unavailable_ = new UnavailableView(tr("No transcript"), QStringLiteral("captions.bubble"),
                                       QString(), this);
    unavailable_->setObjectName(QStringLiteral("transcriptUnavailable"));
    stack_->addWidget(unavailable_);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("transcriptPage"));
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 8);
    auto* glass = new QLabel(page_);
    setSymbol(*glass, QStringLiteral("magnifyingglass"), 14);
    bar->addWidget(glass);
    search_ = new QLineEdit(page_);
    search_->setObjectName(QStringLiteral("transcriptSearch"));
    search_->setPlaceholderText(tr("Search transcript"));
    search_->setFrame(false);
    // The stretch of 1 gives the search field all the spare width, which keeps the checkbox at the
    // right edge.
    bar->addWidget(search_, 1);
    follow_ = new QCheckBox(tr("Follow"), page_);
    follow_->setObjectName(QStringLiteral("transcriptFollow"));
    // Checked before any connection is made, so following is on from the start.
    follow_->setChecked(true);
    applyTextStyle(*follow_, TextStyle::caption);
    bar->addWidget(follow_);
    layout->addLayout(bar);

    sourceLine_ = new QWidget(page_);
    sourceLine_->setObjectName(QStringLiteral("captionSourceLine"));
    auto* source = new QHBoxLayout(sourceLine_);
    source->setContentsMargins(10, 0, 10, 6);
    source->setSpacing(5);
    sourceSymbol_ = new QLabel(sourceLine_);
    sourceSymbol_->setObjectName(QStringLiteral("captionSourceSymbol"));
    source->addWidget(sourceSymbol_);
    source_ = new QLabel(sourceLine_);
    source_->setObjectName(QStringLiteral("captionSource"));
    source_->setTextFormat(Qt::PlainText);
    applyTextStyle(*source_, TextStyle::caption);
    applyTextLevel(*source_, TextLevel::secondary);
    source->addWidget(source_, 1);
    layout->addWidget(sourceLine_);

    auto* divider = new QFrame(page_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    count_ = new QLabel(page_);
    count_->setObjectName(QStringLiteral("transcriptCount"));
    count_->setContentsMargins(8, 8, 8, 8);
    applyTextStyle(*count_, TextStyle::caption);
    applyTextLevel(*count_, TextLevel::secondary);
    layout->addWidget(count_);

    list_ = new QListView(page_);
    list_->setObjectName(QStringLiteral("transcriptList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new TranscriptRowDelegate(*list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item could only stop at row edges, which would make an animated move jump and
    // keep a row from being centred exactly.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the rows out again when the panel is resized; the default would keep the layout
    // made for the old width.
    list_->setResizeMode(QListView::Adjust);
    // Without tracking, the list gets mouse moves only while a button is held down.
    list_->setMouseTracking(true);
    // Lets the panel's own background show through behind the rows.
    list_->viewport()->setAutoFillBackground(false);
    layout->addWidget(list_, 1);
    stack_->addWidget(page_);

    // The reduced-motion setting is read once, at construction, and is tested first because it may
    // be unset. The list must already exist, as CentreScroll works on it.
    scroll_ = std::make_unique<CentreScroll>(
        *list_, Motion::animation(Motion::easeOut(0.2), env.reduceMotion && env.reduceMotion()));

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rows_->setQuery(text);
        refreshCount();
    });
    // The index counts visible rows, and line() maps it back to the transcript, so a click on a
    // search result seeks to that paragraph's own start.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { env_.model.seek(rows_->line(index.row()).start); });
    // Only a change of the spoken paragraph moves the list, and only while
    // following an unfiltered transcript.
    connect(rows_, &TranscriptListModel::currentChanged, this,
            [this](std::optional<std::int64_t> id) {
                // Without a needle every paragraph has a row, so indexOfLine finds the one wanted.
                // An empty id, before the first paragraph, leaves the list where it is.
                if (id && follow_->isChecked() && !rows_->searching())
                    scroll_->scrollTo(rows_->indexOfLine(*id));
            });
    // A new transcript can change the number of matches while the search text stays the same, so
    // the count follows resets as well as typing.
    connect(rows_, &QAbstractItemModel::modelReset, this, &TranscriptPanel::refreshCount);
    // The row model connected to this signal in its constructor, and Qt runs slots in the order
    // they were connected, so the rows are up to date before the page is switched.
    connect(&env.model, &PlayerModel::transcriptChanged, this, &TranscriptPanel::refreshState);
    connect(&env.model, &PlayerModel::captionsChanged, this, &TranscriptPanel::refreshSource);
    connect(&env.model, &PlayerModel::videoChanged, this, &TranscriptPanel::refreshSource);
    // The signals report only later changes, so the state the player is already in has to be read
    // once here.
    refreshState();
    refreshSource();
    refreshCount();
}

// Defined here, where CentreScroll is a complete type, because deleting it through the unique_ptr
// needs that.
TranscriptPanel::~TranscriptPanel() = default;

void TranscriptPanel::refreshState() {
    LoadStatePages::show(*stack_, env_.model.transcriptState(), *loading_, *unavailable_, *page_);
}

void TranscriptPanel::refreshSource() {
    const std::optional<CaptionTrack>& track = env_.model.captionTrack();
    // Hides the whole line, so that without a caption track its margins take no space either. The
    // old symbol and text stay in the hidden labels until a track arrives.
    sourceLine_->setVisible(track.has_value());
    if (!track)
        return;
    setSymbol(*sourceSymbol_,
              track->isAuto ? QStringLiteral("waveform") : QStringLiteral("person.fill"), 11);
    source_->setText(captionNameAndSource(*track, QStringLiteral(" \u00B7 ")));
}

void TranscriptPanel::refreshCount() {
    count_->setVisible(rows_->searching());
    // Counts matching paragraphs, not occurrences: a paragraph holding the search text twice adds
    // one. The text is set even while the label is hidden, so it is current when a search begins.
    count_->setText(counted(rows_->rowCount(), tr("match"), tr("matches")));
}

} // namespace orvane
