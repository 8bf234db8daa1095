/*
 * Lays out a scrolling column: the video's rows on top, then the engine line and the list of
 * shortcuts. Only the top part depends on the video; rebuildVideo() swaps it as a whole for a new
 * one and otherwise just rewrites its texts. Changed segments or a changed engine version touch a
 * single label. shown_ holds the details last displayed and decides between rebuilding and
 * rewriting, while the label pointers are null when no video is shown.
 */
#include "PlayerScreen/InfoPanel.h"

#include "Models/Formatters.h"
#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/FollowButton.h"
#include "PlayerScreen/Linkified.h"
#include "PlayerScreen/SiteNames.h"
#include "Resolver/Engine.h"
#include "Resolver/EngineNotices.h"
#include "Shell/BreakableLabel.h"
#include "Shell/Counted.h"
#include "Shell/LinkColor.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {
namespace {

// Plain text keeps markup in a title or channel name from being interpreted; it appears as typed.
BreakableLabel* textRow(const QString& name, TextStyle style, QWidget* parent,
                        bool secondary = false) {
    auto* label = new BreakableLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    applyTextStyle(*label, style);
    if (secondary)
        applyTextLevel(*label, TextLevel::secondary);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The text colour at 15% opacity stands out faintly on light and dark backgrounds alike. It is
    // read once, when the line is made.
    QColor hairline = line->palette().color(QPalette::WindowText);
    hairline.setAlphaF(0.15f);
    applyTextColor(*line, hairline);
    return line;
}

} // namespace

const QString& InfoPanel::shortcutsText() {
    static const QString text = QStringLiteral("Space/K play · ←/→ 10s · Shift+←/→ 60s · J/L 10s\n"
                                               "[ / ] speed · \\ reset speed · N/P chapter\n"
                                               "F full screen · C captions · B bookmark (again: "
                                               "remove)\n"
                                               "S SponsorBlock · E pause at chapter end · M mute");
    return text;
}

// Only YouTube videos list segments; others name their site if the id yields one.
QString InfoPanel::facts(const VideoMeta& meta, std::size_t segmentCount) {
    QStringList parts;
    parts << fmtDuration(meta.duration);
    parts << counted(static_cast<qint64>(meta.chapters.size()), QStringLiteral("chapter"),
                     QStringLiteral("chapters"));
    if (meta.isYouTube()) {
        parts << counted(static_cast<qint64>(segmentCount), QStringLiteral("SponsorBlock segment"),
                         QStringLiteral("SponsorBlock segments"));
    } else if (const std::optional<QString> site = VideoKey::site(meta.id)) {
        parts << SiteNames::displayName(*site);
    }
    // Empty parts would leave doubled separators: "", "A", "B" must join as "A · B", not " · A ·
    // B".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

// The paths are tested first: without them the version is not consulted. With paths but no version
// yet, the line says the engine is starting.
QString InfoPanel::engineLine(const Engine& engine) {
    QString how;
    if (!engine.paths())
        how = QStringLiteral("yt-dlp on PATH (dev)");
    else if (const std::optional<QString> version = engine.version())
        how = QStringLiteral("bundled · yt-dlp ") + *version;
    else
        how = QStringLiteral("bundled · yt-dlp starting…");
    return QStringLiteral("Engine: ") + how;
}

// env and engine are kept by reference and must outlive the panel.
InfoPanel::InfoPanel(const ViewEnvironment& env, Engine& engine, QWidget* parent)
    : QWidget(parent), env_(env), engine_(engine) {
    setObjectName(QStringLiteral("infoPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("infoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, and with no horizontal bar long text has to wrap
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    // An empty placeholder that holds the place above the divider, for rebuildVideo() to replace.
    videoRows_ = new QWidget(content);
    stack->addWidget(videoRows_);
    stack->addWidget(divider(content));
    engineLine_ = textRow(QStringLiteral("engineLine"), TextStyle::caption, content, true);
    stack->addWidget(engineLine_);
    stack->addWidget(textRow(QStringLiteral("shortcutsTitle"), TextStyle::headline, content));
    // Fetches the title row just added, as the last item of the layout, so nothing may be added
    // between the two statements.
    static_cast<QLabel*>(stack->itemAt(stack->count() - 1)->widget())
        ->setText(QStringLiteral("Shortcuts"));
    QLabel* keys = textRow(QStringLiteral("shortcuts"), TextStyle::caption, content, true);
    // The size is lowered by one pixel but never below 8: 11 becomes 10, while 8 stays 8.
    QFont mono =
        styledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), TextStyle::caption);
    // A size smaller than the caption text's, so the longest line fits the panel.
    mono.setPixelSize(std::max(8, mono.pixelSize() - 1));
    keys->setFont(mono);
    keys->setText(shortcutsText());
    stack->addWidget(keys);
    // Takes up the spare height, so the rows stay together at the top of a tall panel.
    stack->addStretch(1);
    scroll->setWidget(content);

    PlayerModel& model = env.model;
    connect(&model, &PlayerModel::videoChanged, this, &InfoPanel::rebuildVideo);
    connect(&model, &PlayerModel::segmentsChanged, this, &InfoPanel::refreshFacts);
    connect(&engine.notices(), &EngineNotices::versionChanged, this, &InfoPanel::refreshEngine);
    // The signals report only later changes, so both parts are filled once by hand.
    rebuildVideo();
    refreshEngine();
}

void InfoPanel::rebuildVideo() {
    const std::optional<VideoMeta>& meta = env_.model.meta();
    // The follow button is the channel's: the same video of the same
    // channel keeps its rows.
    if (meta && shown_ && title_ && meta->id == shown_->id &&
        meta->channelURL == shown_->channelURL) {
        // Unchanged texts are not set again, which leaves a selection the user made in them alone.
        if (*meta != *shown_)
            showTexts(*meta);
        shown_ = meta;
        refreshFacts();
        return;
    }
    shown_ = meta;
    // These labels are children of the rows deleted below; clearing the pointers keeps later calls
    // from reaching them.
    title_ = channel_ = description_ = nullptr;
    // The rows are the video's: a new video makes them anew.
    QLayout* stack = videoRows_->parentWidget()->layout();
    // Made beside the old rows under the same parent, so that it can take their exact place in the
    // layout before they are deleted with their children.
    QWidget* rows = new QWidget(videoRows_->parentWidget());
    stack->replaceWidget(videoRows_, rows);
    delete videoRows_;
    videoRows_ = rows;
    facts_ = nullptr;

    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    if (!meta) {
        // Hidden, the empty rows take no spacing in the column. The next video gets a new widget,
        // so no matching show() is needed.
        rows->hide();
        return;
    }
    title_ = textRow(QStringLiteral("infoTitle"), TextStyle::headline, rows);
    column->addWidget(title_);

    auto* channelRow = new QHBoxLayout;
    channel_ = textRow(QStringLiteral("infoChannel"), TextStyle::body, rows, true);
    channelRow->addWidget(channel_, 1);
    // The button keeps its own copy of the details, which is why a changed channel link has to
    // lead to a rebuild.
    if (FollowButton::applies(*meta))
        channelRow->addWidget(new FollowButton(env_, *meta, rows));
    column->addLayout(channelRow);

    facts_ = textRow(QStringLiteral("infoFacts"), TextStyle::caption, rows, true);
    column->addWidget(facts_);
    column->addWidget(divider(rows));

    description_ = new BreakableLabel(rows);
    description_->setObjectName(QStringLiteral("infoDescription"));
    description_->setTextFormat(Qt::RichText);
    // With this off, Qt emits linkActivated instead of opening the link itself, and the click goes
    // through openLink(). StrictMode makes a malformed address an invalid QUrl and does not try to
    // correct it.
    description_->setOpenExternalLinks(false);
    description_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    applyTextStyle(*description_, TextStyle::callout);
    connect(description_, &QLabel::linkActivated, this,
            [](const QString& link) { openLink(QUrl(link, QUrl::StrictMode)); });
    column->addWidget(description_);
    showTexts(*meta);
    refreshFacts();
}

// Needs the rows to exist; both callers in rebuildVideo() see to that. Rich text would fold line
// breaks and runs of spaces, so pre-wrap keeps the description's own layout. A missing description
// shows as empty.
void InfoPanel::showTexts(const VideoMeta& meta) {
    title_->setPlainText(meta.title);
    channel_->setPlainText(meta.channel);
    setLinkedText(*description_, QStringLiteral("<span style=\"white-space: pre-wrap\">") +
                                     linkified(meta.description.value_or(QString())) +
                                     QStringLiteral("</span>"));
}

// Segments may change while no video is shown; facts_ is null then and the call does nothing.
void InfoPanel::refreshFacts() {
    const std::optional<VideoMeta>& meta = env_.model.meta();
    if (facts_ && meta)
        facts_->setText(facts(*meta, env_.model.segments().size()));
}

void InfoPanel::refreshEngine() {
    engineLine_->setText(engineLine(engine_));
}

} // namespace orvane
