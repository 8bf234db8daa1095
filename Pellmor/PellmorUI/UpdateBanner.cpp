/*
 * A one-row strip that offers the checker's pending update, with a button that installs it or
 * opens its download and another that dismisses it. The checker holds the state: its signals lead
 * to refresh, which renews the texts and buttons and, when an offer comes or goes, shows or hides
 * the strip and emits offeringChanged. Clicks call into the checker or UpdateAlert and change no
 * widget themselves. The detail text is kept in full and cut to the label's width again whenever
 * either changes.
 */
#include "UpdateBanner.h"

#include "Pellmor/UpdateChecker.h"
#include "PellmorUIStrings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane::pellmor {
namespace {

constexpr int symbolSide = 16;

// A tooltip that shows text exactly: notes and failures come from outside,
// and a tooltip would otherwise render anything that looks like markup.
QString plainToolTip(const QString& text) {
    // The qt tag makes Qt treat the text as rich text in every case, so the escaped characters are
    // turned back and shown as typed; without it a text could show its entities instead.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// The download symbol, drawn in the accent colour so it follows the theme's
// highlight rather than an icon theme's fixed colours.
QPixmap downloadSymbol(const QColor& accent, qreal ratio) {
    // At a ratio of 2 the pixmap has 32 by 32 device pixels, yet after setDevicePixelRatio the
    // drawing below still works in 16 by 16 units.
    QPixmap pixmap(QSize(symbolSide, symbolSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so the area outside the disc has to be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(0.5, 0.5, symbolSide - 1, symbolSide - 1));
    QPen arrow(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    painter.setBrush(Qt::NoBrush);
    // With a side of 16, mid is 8: the shaft runs from y 4 to 11.5 and the head from (4.5, 8.2)
    // over (8, 11.7) to (11.5, 8.2).
    const qreal mid = symbolSide / 2.0;
    painter.drawLine(QPointF(mid, 4), QPointF(mid, 11.5));
    QPainterPath head;
    head.moveTo(mid - 3.5, 8.2);
    head.lineTo(mid, 11.7);
    head.lineTo(mid + 3.5, 8.2);
    painter.drawPath(head);
    return pixmap;
}

// The system's red, readable on the palette's background.
QColor failureRed(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x6b, 0x60)
                                                             : QColor(0xd7, 0x26, 0x1e);
}

QColor secondary(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

// Changes one role in a copy of the widget's palette and leaves the others. It also colours
// backgrounds: the hairline passes the Window role.
void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void setPointSize(QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal) {
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    widget->setFont(font);
}

} // namespace

UpdateBanner::UpdateBanner(UpdateChecker& checker, QColor accent, QColor hairline,
                           Transition transition, UpdateAlert::Opener open, QWidget* parent)
    : QWidget(parent), checker_(checker), accent_(std::move(accent)),
      hairline_(std::move(hairline)), transition_(std::move(transition)), open_(std::move(open)) {
    setObjectName(QStringLiteral("updateBanner"));
    setProperty("accent", accent_);
    setProperty("hairline", hairline_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);

    row_ = new QWidget(this);
    row_->setFixedHeight(rowHeight);
    auto* row = new QHBoxLayout(row_);
    row->setSpacing(10);
    row->setContentsMargins(14, 0, 14, 0);

    icon_ = new QLabel(row_);
    icon_->setObjectName(QStringLiteral("updateBannerIcon"));
    icon_->setProperty("symbolName", QStringLiteral("arrow.down.circle.fill"));
    icon_->setFixedSize(symbolSide, symbolSide);
    icon_->setPixmap(downloadSymbol(accent_, devicePixelRatioF()));
    row->addWidget(icon_);

    title_ = new QLabel(row_);
    title_->setObjectName(QStringLiteral("updateBannerTitle"));
    title_->setTextFormat(Qt::PlainText);
    setPointSize(title_, 12, QFont::Medium);
    row->addWidget(title_);

    detail_ = new QLabel(row_);
    detail_->setObjectName(QStringLiteral("updateBannerDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(false);
    // Shrinks to whatever the row leaves; the text is elided to fit.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail_->setMinimumWidth(0);
    setPointSize(detail_, 11);
    // The label's own resizes matter, as its width changes with its neighbours even when the
    // banner's does not.
    detail_->installEventFilter(this);
    row->addWidget(detail_, 1);

    updating_ = new QLabel(uiLocalized("Updating…", "Shown in the update banner while the update "
                                                    "installs."),
                           row_);
    updating_->setObjectName(QStringLiteral("updateBannerUpdating"));
    setPointSize(updating_, 11);
    setTextColour(updating_, QPalette::WindowText, secondary(palette()));
    row->addWidget(updating_);

    action_ = new QPushButton(row_);
    action_->setObjectName(QStringLiteral("updateBannerAction"));
    // In a dialog an auto-default button can be pressed with Return; this one can start an
    // install, so it must not be triggered that way.
    action_->setAutoDefault(false);
    setPointSize(action_, 11);
    connect(action_, &QPushButton::clicked, this, &UpdateBanner::act);
    row->addWidget(action_);

    dismiss_ = new QToolButton(row_);
    dismiss_->setObjectName(QStringLiteral("updateBannerDismiss"));
    dismiss_->setProperty("symbolName", QStringLiteral("xmark"));
    dismiss_->setText(QStringLiteral("✕"));
    dismiss_->setAutoRaise(true);
    dismiss_->setFixedSize(22, 22);
    setPointSize(dismiss_, 10, QFont::DemiBold);
    setTextColour(dismiss_, QPalette::ButtonText, secondary(palette()));
    dismiss_->setToolTip(plainToolTip(uiLocalized("Dismiss until the next version",
                                                  "Tooltip of the update banner's close button.")));
    // Nothing is hidden here; the strip goes when a checker signal leads refresh to find no
    // pending update.
    connect(dismiss_, &QToolButton::clicked, this, [this] { checker_.dismissCurrent(); });
    row->addWidget(dismiss_);

    stack->addWidget(row_);
    line_ = new QWidget(this);
    line_->setObjectName(QStringLiteral("updateBannerHairline"));
    line_->setFixedHeight(1);
    line_->setAutoFillBackground(true);
    setTextColour(line_, QPalette::Window, hairline_);
    stack->addWidget(line_);

    // The braced list compiles only while the four signals share one signature; a signal with
    // other parameters needs a connect of its own.
    for (auto signal : {&UpdateChecker::stateChanged, &UpdateChecker::dismissedVersionChanged,
                        &UpdateChecker::installStageChanged, &UpdateChecker::installFailureChanged})
        connect(&checker_, signal, this, &UpdateBanner::refresh);

    // Set before the first refresh so that it finds no change: a banner created with an update
    // already pending appears without a transition and without offeringChanged.
    offering_ = checker_.pendingUpdate().has_value();
    if (!offering_)
        setVisible(false);
    refresh();
}

void UpdateBanner::refresh() {
    const std::optional<UpdateManifest> update = checker_.pendingUpdate();
    // With no update the old texts stay in place, so a transition can still show them while the
    // banner leaves.
    if (update) {
        const QString appName = checker_.configuration().appName;
        title_->setText(UpdateAlert::availableTitle(appName, update->version));

        const std::optional<QString>& failure = checker_.installFailure();
        detailIsFailure_ = failure.has_value();
        // A failure text takes precedence over the release notes; with neither, the detail is
        // empty.
        detailText_ = failure ? *failure : update->notes.value_or(QString());
        setTextColour(detail_, QPalette::WindowText,
                      detailIsFailure_ ? failureRed(palette()) : secondary(palette()));
        detail_->setToolTip(detailIsFailure_ ? plainToolTip(detailText_) : QString());
        showDetail();

        const bool installing = checker_.isInstalling();
        updating_->setVisible(installing);
        action_->setVisible(!installing);
        // The same test as in act, so the label matches what a click does.
        const bool inPlace = UpdateAlert::offer(checker_).kind == UpdateAlert::Offer::Kind::install;
        action_->setText(inPlace ? uiLocalized("Update and Relaunch",
                                               "Button: install the update in place and reopen "
                                               "the app.")
                                 : uiLocalized("Download Archive…", "Button: open the update's "
                                                                    "download in the browser."));
        action_->setProperty("installsInPlace", inPlace);
        action_->setToolTip(inPlace ? QString() : plainToolTip(downloadHelp()));
    }

    const bool offering = update.has_value();
    if (offering == offering_)
        return;
    // Stored before the transition and the signal, so that a refresh they cause sees no change and
    // does not run them again.
    offering_ = offering;
    if (transition_)
        transition_(*this, offering);
    else
        setVisible(offering);
    emit offeringChanged(offering);
}

void UpdateBanner::showDetail() {
    // The cut starts from the full detailText_, not from the label's shortened text, so widening
    // the row brings words back. Line breaks become spaces to keep it to one line.
    const QString oneLine = QString(detailText_).replace(QLatin1Char('\n'), QLatin1Char(' '));
    detail_->setText(
        detail_->fontMetrics().elidedText(oneLine, Qt::ElideRight, std::max(0, detail_->width())));
}

void UpdateBanner::act() {
    // The pending update and the offer are read again at the click, since either may have changed
    // since the button was last labelled.
    const auto update = checker_.pendingUpdate();
    if (!update)
        return;
    if (UpdateAlert::offer(checker_).kind == UpdateAlert::Offer::Kind::install)
        UpdateAlert::install(checker_, open_);
    else
        UpdateAlert::openDownload(update->url, open_);
}

QString UpdateBanner::downloadHelp() const {
    const QString appName = checker_.configuration().appName;
    // The reason is a whole sentence, so it goes first and the instruction follows.
    if (const auto reason = checker_.ineligibilityReason())
        return uiLocalizedFormat("%@ Drag %@ to the folder it runs from to install it.",
                                 "Tooltip of the banner's download button when the app can't "
                                 "update itself. The first argument is a whole sentence saying "
                                 "why, the second the app's name.",
                                 {*reason, appName});
    return uiLocalizedFormat("Drag %@ to the folder it runs from to install it.",
                             "Tooltip of the banner's download button. The argument is the app's "
                             "name.",
                             {appName});
}

bool UpdateBanner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detail_ && event->type() == QEvent::Resize)
        showDetail();
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    // A thin material: the window colour, lifted slightly toward the base.
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    const QColor base = palette().color(QPalette::Base);
    // Three parts window to one part base, in whole numbers: 240 and 255 give (720 + 255) / 4 =
    // 243. Only the row is painted with it; the hairline fills its own background.
    const QColor material((window.red() * 3 + base.red()) / 4,
                          (window.green() * 3 + base.green()) / 4,
                          (window.blue() * 3 + base.blue()) / 4);
    painter.fillRect(row_->geometry(), material);
}

} // namespace orvane::pellmor
