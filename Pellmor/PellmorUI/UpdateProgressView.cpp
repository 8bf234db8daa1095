/*
 * Shows a running install by reading the checker afresh each time it signals a change of stage or
 * state. refresh() derives the whole display from that reading: version, bar, stage line, and
 * whether Cancel or the reopening note is visible. It also compares isInstalling() with the value
 * from the previous refresh, and calls dismiss_ when an install has just ended. Cancel asks the
 * checker to stop and dismisses at once, without waiting for the install to return.
 */
#include "UpdateProgressView.h"

#include "Pellmor/UpdateChecker.h"
#include "PellmorUIStrings.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace orvane::pellmor {
namespace {

constexpr int windowWidth = 340;
// QProgressBar counts in whole numbers, so a fraction is scaled to this many steps: 0.25 becomes
// 250.
constexpr int barSteps = 1000;

// opacity scales the role's own alpha: the secondary colour is already a
// translucent text colour, the tertiary one fainter still.
QLabel* makeLine(QWidget* parent, const char* name, qreal points, QPalette::ColorRole role,
                 qreal opacity = 1) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSizeF(points);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor colour = palette.color(role);
    // The factors multiply: a role colour with alpha 0.5 and an opacity of 0.7 ends at 0.35.
    colour.setAlphaF(colour.alphaF() * opacity);
    // QLabel paints its text with WindowText, so the colour goes there whichever role it was read
    // from.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// wasInstalling_ starts from the checker's present value, so the refresh() at the end of the
// constructor sees no change and cannot dismiss a window whose owner does not hold it yet. A
// window opened before its install begins therefore stays open.
UpdateProgressView::UpdateProgressView(UpdateChecker& checker, std::function<void()> dismiss,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), checker_(checker),
      dismiss_(std::move(dismiss)), wasInstalling_(checker.isInstalling()) {
    setObjectName(QStringLiteral("updateProgress"));
    const QString appName = checker_.configuration().appName;
    setWindowTitle(uiLocalizedFormat(
        "Updating %@", "Title of the update progress window. The argument is the app's name.",
        {appName}));
    setFixedWidth(windowWidth);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(24, 28, 24, 24);

    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("updateProgressIcon"));
        image->setPixmap(icon.pixmap(QSize(64, 64), devicePixelRatioF()));
        image->setFixedSize(64, 64);
        image->setScaledContents(true);
        column->addWidget(image, 0, Qt::AlignHCenter);
        column->addSpacing(12);
    }

    auto* heading = makeLine(this, "updateProgressHeading", 14, QPalette::WindowText);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::Medium);
    heading->setFont(headingFont);
    heading->setText(windowTitle());
    column->addWidget(heading);

    version_ = makeLine(this, "updateProgressVersion", 11, QPalette::PlaceholderText);
    column->addSpacing(2);
    column->addWidget(version_);
    column->addSpacing(18);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("updateProgressBar"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    column->addWidget(bar_);
    column->addSpacing(10);

    stage_ = makeLine(this, "updateProgressStage", 11, QPalette::PlaceholderText);
    // One line at most: the label may shrink and the text is elided to fit.
    stage_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(stage_);
    column->addSpacing(16);

    reopen_ = makeLine(this, "updateProgressReopen", 11, QPalette::PlaceholderText, 0.7);
    reopen_->setText(uiLocalizedFormat(
        "%@ will reopen in a moment.",
        "Shown in the update progress window once the app is relaunching. The argument is the "
        "app's name.",
        {appName}));
    column->addWidget(reopen_);

    cancel_ = new QPushButton(uiLocalized("Cancel", "Button: stop the update download."), this);
    cancel_->setObjectName(QStringLiteral("updateProgressCancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &UpdateProgressView::cancel);
    column->addWidget(cancel_, 0, Qt::AlignHCenter);

    // Either signal may come with a change of isInstalling(), so both lead to refresh(). The
    // direct call after them fills the window for the first time and has to come last, since it
    // touches every widget made above.
    connect(&checker_, &UpdateChecker::installStageChanged, this, &UpdateProgressView::refresh);
    connect(&checker_, &UpdateChecker::stateChanged, this, &UpdateProgressView::refresh);
    refresh();
}

void UpdateProgressView::refresh() {
    const auto update = checker_.availableUpdate();
    version_->setVisible(update.has_value());
    if (update)
        version_->setText(uiLocalizedFormat(
            "Version %@", "Line under the update progress heading. The argument is the version.",
            {update->version}));

    const std::optional<InstallStage>& stage = checker_.installStage();
    // Only a download can have a measurable fraction. No stage, another stage or a download
    // without a fraction all give an empty value here.
    const std::optional<double> fraction =
        stage && stage->kind == InstallStage::Kind::downloading ? stage->fraction() : std::nullopt;
    // The range is set again each time because the busy state below changes it: a range of 0 to 0
    // makes the bar show activity without a position.
    if (fraction) {
        bar_->setRange(0, barSteps);
        // Capped at 1.0, because QProgressBar ignores a value outside its range: 1.02 would give
        // 1020 and leave the bar where it was.
        bar_->setValue(static_cast<int>(std::min(*fraction, 1.0) * barSteps));
    } else {
        bar_->setRange(0, 0);
    }

    const QString line = stage ? stage->text()
                               : uiLocalized("Finishing…", "Update progress line while no stage "
                                                           "is reported.");
    // 48 is the left and right margin of 24 each, so a line has 340 - 48 = 292 to fit in. The full
    // text is elided afresh each time, never an already shortened one.
    stage_->setText(stage_->fontMetrics().elidedText(line, Qt::ElideRight, windowWidth - 48));

    const bool relaunching = stage && stage->kind == InstallStage::Kind::relaunching;
    reopen_->setVisible(relaunching);
    cancel_->setVisible(!relaunching);

    const bool installing = checker_.isInstalling();
    // True only on the step from installing to not installing. The new value is stored before
    // dismiss_ runs, so a refresh() caused by the dismissal does not see the same ending again.
    const bool ended = wasInstalling_ && !installing;
    wasInstalling_ = installing;
    if (ended && dismiss_)
        dismiss_();
}

// If cancelInstall() makes refresh() notice the end of the install, dismiss_ runs twice. The
// callback must bear that and must not delete this view at once, since the code here still reads
// dismiss_ afterwards.
void UpdateProgressView::cancel() {
    checker_.cancelInstall();
    if (dismiss_)
        dismiss_();
}

void UpdateProgressView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void UpdateProgressView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Frameless, so the window draws its own edge against what lies behind.
    QPainter painter(this);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2f);
    painter.setPen(edge);
    // At a width of 340 the side lines fall on columns 0 and 339.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace orvane::pellmor
