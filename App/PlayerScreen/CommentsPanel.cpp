/*
 * Shows the model's comments as one of three stacked pages, loading, unavailable or the list, and
 * acts on the links clicked in them. Showing the panel and a change of the comments both pass
 * through loadIfShown; a change then also picks the page and matches the rows to the comments in
 * syncRows. linked writes timestamps as links of the seek scheme, and follow and seekTime read
 * that form back, so the writing and the reading have to change together.
 */
#include "CommentsPanel.h"

#include "CommentRow.h"
#include "Linkified.h"
#include "LoadStatePages.h"
#include "Player/PlayerModel.h"
#include "Shell/BreakableLabel.h"
#include "Shell/ViewEnvironment.h"
#include "UnavailableView.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orvane {
namespace {

// Escaping comes first: done the other way round, it would turn the inserted break tags into
// visible text.
QString escaped(QStringView part) {
    return part.toString().toHtmlEscaped().replace(u'\n', QLatin1String("<br>"));
}

struct LinkTarget {
    QString href;
    bool accent = false;
};

} // namespace

CommentsPanel::CommentsPanel(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("commentsPanel"));
    stack_ = new QStackedLayout(this);
    loading_ = LoadStatePages::loadingView(this, QStringLiteral("commentsLoading"),
                                           QObject::tr("Loading comments…"),
                                           QStringLiteral("commentsLoadingLabel"));
    stack_->addWidget(loading_);
    unavailable_ =
        new UnavailableView(tr("No comments"), QStringLiteral("text.bubble"),
                            tr("Comments are off for this video, or couldn't be loaded."), this);
    unavailable_->setObjectName(QStringLiteral("commentsUnavailable"));
    stack_->addWidget(unavailable_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("commentsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget(scroll);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(0, 4, 0, 4);
    listLayout_->setSpacing(0);
    // The stretch stays behind the rows, which are inserted by position from 0, and takes the
    // spare height so that a few comments sit at the top.
    listLayout_->addStretch(1);
    scroll->setWidget(listContent_);
    list_ = scroll;
    stack_->addWidget(list_);

    connect(&env.model, &PlayerModel::commentsChanged, this, &CommentsPanel::commentsChanged);
    commentsChanged();
}

void CommentsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() is already true when the show event arrives, so the check in loadIfShown passes.
    loadIfShown();
}

void CommentsPanel::loadIfShown() {
    // The model fetches only the first time for a video.
    if (isVisible() && env_.model.commentsState() == TranscriptState::none)
        env_.model.loadComments();
}

QString CommentsPanel::linked(const Comment& comment, const QColor& accent) {
    const QString& text = comment.text;
    // Which link, if any, each UTF-16 unit of the text belongs to.
    std::vector<LinkTarget> targets;
    // Two passes: links first claim their units here, then each run of units with the same owner
    // becomes one anchor or plain piece. In "see 1:05 ok" units 4 to 7 belong to target 0 and the
    // rest stay at -1, which gives three pieces.
    std::vector<int> owner(static_cast<std::size_t>(text.size()), -1);
    const auto claim = [&](qsizetype start, qsizetype length, LinkTarget target) {
        if (start < 0 || length <= 0 || start + length > text.size())
            return; // a range outside the text is skipped
        targets.push_back(std::move(target));
        std::fill_n(owner.begin() + start, length, static_cast<int>(targets.size()) - 1);
    };
    // Web links claim before timestamps, because a later claim overwrites an earlier one. An
    // address with a timestamp in its middle is split into two anchors with the same target around
    // the seek link.
    for (const TextLink& link : detectLinks(text))
        claim(link.start, link.length, {QString::fromUtf8(link.url.toEncoded()), false});
    // The cast drops fractions and writes plain digits. As a double, 1234567 would be written as
    // 1.23457e+06, which seekTime refuses.
    for (const Comment::TimeReference& time : comment.times())
        claim(time.position, time.length,
              {QLatin1String(seekScheme) + QStringLiteral("://") +
                   QString::number(static_cast<long long>(time.seconds)),
               true});

    QString html;
    qsizetype at = 0;
    while (at < text.size()) {
        const int current = owner[static_cast<std::size_t>(at)];
        qsizetype end = at + 1;
        while (end < text.size() && owner[static_cast<std::size_t>(end)] == current)
            ++end;
        // The piece is cut out of the original text before it is made breakable and escaped, so
        // neither can shift the positions held in owner.
        const QString part = escaped(breakableText(text.sliced(at, end - at)));
        if (current < 0) {
            html += part;
        } else {
            const LinkTarget& target = targets[static_cast<std::size_t>(current)];
            // The address is escaped as well: a quote in it would otherwise end the attribute
            // early.
            html +=
                QStringLiteral("<a href=\"") + target.href.toHtmlEscaped() + QStringLiteral("\">");
            if (target.accent)
                html += QStringLiteral("<span style=\"color:") + accent.name() +
                        QStringLiteral("\">") + part + QStringLiteral("</span>");
            else
                html += part;
            html += QStringLiteral("</a>");
        }
        at = end;
    }
    return html;
}

std::optional<double> CommentsPanel::seekTime(const QString& link) {
    const QString prefix = QLatin1String(seekScheme) + QStringLiteral("://");
    if (!link.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    const QStringView number = QStringView(link).sliced(prefix.size());
    // Digits with at most one decimal point between them: no sign, blank,
    // exponent, path or anything a number parser would forgive.
    qsizetype digits = 0;
    qsizetype points = 0;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return std::nullopt;
    }
    // "65" and "65.5" pass; an empty number, ".5", "5." and "1.2.3" do not.
    if (digits == 0 || points > 1 || number.startsWith(u'.') || number.endsWith(u'.'))
        return std::nullopt;
    // Digits alone can still fail: a number too large for a double clears ok.
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return seconds;
}

void CommentsPanel::follow(const QString& link) {
    // The test is wider than the prefix seekTime wants, so a malformed timestamp ends here and
    // does not go on to openLink.
    if (link.startsWith(QLatin1String(seekScheme) + QLatin1Char(':'))) {
        if (const std::optional<double> seconds = seekTime(link))
            env_.model.seek(*seconds);
        return;
    }
    openLink(QUrl(link, QUrl::StrictMode));
}

std::vector<CommentRow*> CommentsPanel::rows() const {
    std::vector<CommentRow*> ordered;
    // The stretch has no widget; the cast of its null pointer gives null and skips it.
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = dynamic_cast<CommentRow*>(listLayout_->itemAt(i)->widget()))
            ordered.push_back(row);
    return ordered;
}

void CommentsPanel::commentsChanged() {
    // A new video empties the comments while the page is on screen: its
    // comments are asked for as they would be on showing the page, so the
    // page does not wait for a load nobody started.
    loadIfShown();
    // Read after loadIfShown, which may have moved the state on.
    LoadStatePages::show(*stack_, env_.model.commentsState(), *loading_, *unavailable_, *list_);
    syncRows();
}

void CommentsPanel::syncRows() {
    const std::vector<Comment>& comments = env_.model.comments();
    // Rows that can stay move from rows_ to kept, so what remains in rows_ has gone or changed.
    // With rows a, b, c and new comments c, a, d, the rows c and a are kept, d is created and b is
    // deleted.
    std::map<QString, CommentRow*> kept;
    for (const Comment& comment : comments) {
        if (kept.count(comment.id))
            continue; // one row per id
        const auto found = rows_.find(comment.id);
        // A row cannot update itself, so the whole comment must be equal; a new like count alone
        // means a new row.
        if (found != rows_.end() && found->second->comment() == comment) {
            kept.emplace(comment.id, found->second);
            rows_.erase(found);
            continue;
        }
        kept.emplace(comment.id, new CommentRow(
                                     comment, env_.clock,
                                     [this](const QString& link) { follow(link); }, listContent_));
    }
    for (auto& [id, row] : rows_) {
        listLayout_->removeWidget(row);
        // Until the event loop deletes it, the row is still a child of the list and would show at
        // its old place. The delay also lets a signal handler of the row that is still running
        // finish.
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);
    // Rows before position are final. In the example the layout holds a, c: c is found at 1 and
    // moved to 0, a is then at 1 and stays, and d, not in the layout yet, goes in at 2.
    int position = 0;
    for (const Comment& comment : comments) {
        CommentRow* row = rows_.at(comment.id);
        const int at = listLayout_->indexOf(row);
        if (at == position) {
            ++position;
            continue;
        }
        if (at >= 0 && at < position)
            continue; // a repeated id already placed
        if (at >= 0)
            listLayout_->removeWidget(row);
        listLayout_->insertWidget(position++, row);
        row->show();
    }
}

} // namespace orvane
