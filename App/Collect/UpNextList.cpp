/*
 * Builds the Up Next list in its three styles: a header with the count and buttons, the rows or an
 * empty view in a stack, and, except in the panel, a footer with the download switch. The controls
 * don't touch the rows or labels themselves: they change the library, whose signals bring the
 * model and then refresh up to date. The same refresh sets the first state at the end of the
 * constructor. It reads the model's ids and looks each one up in the library, so the model must
 * have followed a change before it runs.
 */
#include "Collect/UpNextList.h"

#include "Collect/UpNextListView.h"
#include "Collect/UpNextModel.h"
#include "Library/Library.h"
#include "Models/Formatters.h"
#include "Shell/ElidedLabel.h"
#include "Shell/HoverTip.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ToggleBox.h"
#include "Shell/ViewEnvironment.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

QLabel* queueSecondaryLabel(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    applyTextStyle(*label, style);
    applyTextLevel(*label, TextLevel::secondary);
    return label;
}

// The content-unavailable view of an empty queue.
QWidget* emptyQueue(QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("upnext-empty"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);
    // This stretch and its twin at the end share the spare height, which keeps the icon and texts
    // in the middle.
    layout->addStretch(1);
    auto* icon = new QLabel(view);
    setSymbol(*icon, QStringLiteral("list.bullet"), 32);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Nothing in Up Next"), view);
    title->setObjectName(QStringLiteral("upnext-empty-title"));
    applyTextStyle(*title, TextStyle::title2);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* description = queueSecondaryLabel(
        QStringLiteral("Right-click a video and choose Play Next, or press Ctrl+D while watching."),
        TextStyle::body, view);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addStretch(1);
    return view;
}

} // namespace

// The result becomes the ending of object names, such as upNextList-home and upnext-clear-home,
// which tell the styles' widgets apart. Renaming a style here renames those widgets too.
QString UpNextList::styleName(Style style) {
    switch (style) {
    case Style::home:
        return QStringLiteral("home");
    case Style::page:
        return QStringLiteral("page");
    case Style::panel:
        return QStringLiteral("panel");
    }
    // Reached only by a value outside the enumerators; there is no default case, so a compiler can
    // warn when a new style isn't handled.
    return {};
}

UpNextList::UpNextList(const ViewEnvironment& env, Style style, QWidget* parent)
    : QWidget(parent), env_(env), style_(style), model_(new UpNextModel(env.library, this)) {
    setObjectName(QStringLiteral("upNextList-") + styleName(style));
    const bool isPage = style == Style::page;
    // The header and footer use this padding as it is, while the rows get 6 less: 18 on the page
    // and 8 elsewhere.
    const int sidePadding = isPage ? 24 : 14;

    auto* layout = new QVBoxLayout(this);
    // No margins here, because the header and footer bring their own; this lets the divider run
    // the full width.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(sidePadding, isPage ? 16 : 12, sidePadding, 8);
    headerLayout->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    if (style != Style::panel) {
        auto* title = new QLabel(QStringLiteral("Up Next"), header);
        title->setObjectName(QStringLiteral("upnext-title"));
        QFont font = title->font();
        font.setPixelSize(isPage ? 26 : 15);
        font.setWeight(isPage ? QFont::Bold : QFont::DemiBold);
        title->setFont(font);
        titleRow->addWidget(title, 0, Qt::AlignBottom);
    }
    // Elided rather than pushing the buttons out of a narrow column.
    count_ = new ElidedLabel(header);
    count_->setObjectName(QStringLiteral("upnext-count"));
    applyTextLevel(*count_, TextLevel::secondary);
    // The count alone stretches, so it takes the spare width and holds the buttons at the right
    // edge.
    titleRow->addWidget(count_, 1, Qt::AlignBottom);
    shuffle_ = new QToolButton(header);
    shuffle_->setObjectName(QStringLiteral("upnext-shuffle"));
    shuffle_->setAutoRaise(true);
    setSymbol(*shuffle_, QStringLiteral("shuffle"));
    // The button shows only a symbol, so its name has to be given to assistive technology
    // separately.
    shuffle_->setAccessibleName(QStringLiteral("Shuffle"));
    HoverTip::attach(*shuffle_, QStringLiteral("Shuffle"), env.clock);
    connect(shuffle_, &QToolButton::clicked, this, [this] { env_.library.shuffleUpNext(); });
    titleRow->addWidget(shuffle_);
    clear_ = new QToolButton(header);
    clear_->setText(QStringLiteral("Clear"));
    clear_->setObjectName(QStringLiteral("upnext-clear-") + styleName(style));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::PointingHandCursor);
    connect(clear_, &QToolButton::clicked, this, [this] { env_.library.clearUpNext(); });
    titleRow->addWidget(clear_);
    headerLayout->addLayout(titleRow);
    caption_ = queueSecondaryLabel(
        QStringLiteral("When this video ends, the next one starts. Drag to reorder."),
        TextStyle::caption, header);
    caption_->setObjectName(QStringLiteral("upnext-caption"));
    caption_->setWordWrap(true);
    headerLayout->addWidget(caption_);
    layout->addWidget(header);

    content_ = new QStackedWidget(this);
    empty_ = emptyQueue(content_);
    // The view shares this list's model, so the ids that refresh counts are those behind the rows.
    rows_ = new UpNextListView(env, *model_, style != Style::page, content_);
    content_->addWidget(empty_);
    content_->addWidget(rows_);
    // Rows line up with the header's text (the delegate keeps 6 of its own).
    rows_->setSideMargin(sidePadding - 6);
    layout->addWidget(content_, 1);

    if (style != Style::panel) {
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        layout->addWidget(divider);
        auto* footer = new QWidget(this);
        auto* footerLayout = new QHBoxLayout(footer);
        footerLayout->setContentsMargins(sidePadding, 12, sidePadding, 12);
        footerLayout->setSpacing(8);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(2);
        // The number 3 is written out in this label and in the accessible name below, so both must
        // change along with keptCount.
        auto* keepLabel = new QLabel(QStringLiteral("Keep the next 3 downloaded"), footer);
        applyTextStyle(*keepLabel, TextStyle::callout);
        labels->addWidget(keepLabel);
        labels->addWidget(queueSecondaryLabel(QStringLiteral("So Up Next plays without internet."),
                                              TextStyle::caption, footer));
        footerLayout->addLayout(labels);
        keep_ = new ToggleBox(footer);
        keep_->setObjectName(QStringLiteral("upnext-keep-") + styleName(style));
        // The visible text is a separate label, so the switch needs a name of its own.
        keep_->setAccessibleName(QStringLiteral("Keep the next 3 downloaded"));
        // Written only when the user switches it (a click, a key or
        // assistive technology's Toggle); showing a value never writes.
        connect(keep_, &QCheckBox::toggled, this, [this](bool on) {
            // Works on a copy of the whole organization and changes one rule, so setting it back
            // leaves the other settings as they were. Switching off stores 0, which refresh shows
            // as unchecked.
            Organization org = env_.library.org();
            org.rules.upNextCount = on ? keptCount : 0;
            env_.library.setOrg(std::move(org));
            env_.library.saveOrganize();
        });
        // The switch beside its label, however wide the page: the room
        // left over goes after both.
        footerLayout->addWidget(keep_, 0, Qt::AlignVCenter);
        footerLayout->addStretch(1);
        layout->addWidget(footer);
    }

    // The rows follow the library first (the model connected before this),
    // so one refresh per change sees them done, however many rows moved.
    connect(&env.library, &Library::orgChanged, this, &UpNextList::refresh);
    // Entries matter as well as the order: a video's duration, or whether it has an entry at all,
    // alters the count without any change to the queue.
    connect(&env.library, &Library::entriesChanged, this, &UpNextList::refresh);
    // No signal has arrived yet, so this call chooses between rows and empty view and sets the
    // switch for the first time.
    refresh();
}

void UpNextList::refresh() {
    // Summed in place: the queue can hold the whole library, and copying
    // its entries on every change would cost the window's thread dearly.
    const Library::Entries& entries = env_.library.entries();
    // Ids without a library entry are left out of both sums. With A at 600 seconds, B unknown and
    // C at 300, the count is 2 and the total 900; with B alone it is 0 and the empty view shows,
    // although the model still holds an id.
    qsizetype queuedCount = 0;
    double totalSeconds = 0;
    for (const QString& id : model_->ids()) {
        const auto entry = entries.constFind(id);
        if (entry == entries.cend())
            continue;
        ++queuedCount;
        totalSeconds += entry->meta.duration;
    }
    const bool queued = queuedCount > 0;
    count_->setVisible(queued);
    count_->setText(queued ? fmtCount(queuedCount, totalSeconds) : QString());
    // Shuffling needs at least two videos to have an effect, while clearing makes sense from one.
    shuffle_->setVisible(queuedCount >= 2);
    clear_->setVisible(queued);
    caption_->setVisible(queued);
    content_->setCurrentWidget(queued ? static_cast<QWidget*>(rows_) : empty_);
    if (keep_) {
        // Without the blocker, setChecked would emit toggled and the handler would write to the
        // library in the middle of a refresh. It would also replace the stored number: a count of
        // 5 turns the switch on, and the handler would then store keptCount in its place.
        const QSignalBlocker quiet(keep_);
        keep_->setChecked(env_.library.org().rules.upNextCount > 0);
    }
}

} // namespace orvane
