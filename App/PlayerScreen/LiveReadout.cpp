/*
 * Shows how far playback lies behind the live edge and lets a click jump back to it. Position and
 * video changes both lead to refresh, which compares the distance with the threshold and reworks
 * the button when the side of it changes, while the time label follows along at every call. The
 * colour of the dot is painted into the icon, so it has to be made anew when either the state or
 * the palette changes.
 */
#include "PlayerScreen/LiveReadout.h"

#include "Models/Formatters.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TimelineCanvas.h"
#include "Shell/HoverTip.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace orvane {
namespace {

QIcon dotIcon(const QColor& color) {
    const qreal scale = 2;
    // 14 by 14 real pixels shown as 7 by 7 logical ones, which keeps the dot sharp on dense
    // screens. Once the ratio is set, the painter works in logical units, hence the 7 in the
    // ellipse.
    QPixmap pixmap(QSize(7, 7) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    // Painting must be over before the icon takes the pixmap.
    painter.end();
    QIcon icon;
    // The same dot whether the button is enabled or not.
    icon.addPixmap(pixmap, QIcon::Normal);
    // Without a pixmap of its own the disabled state would get a greyed one, and the button is
    // disabled just when the dot should be red.
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace

LiveReadout::LiveReadout(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("liveReadout"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    goLive_ = new QToolButton(this);
    goLive_->setObjectName(QStringLiteral("goLive"));
    goLive_->setAutoRaise(true);
    goLive_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    goLive_->setText(QStringLiteral("LIVE"));
    goLive_->setIconSize(QSize(7, 7));
    {
        QFont font = styledFont(goLive_->font(), TextStyle::caption);
        font.setBold(true);
        goLive_->setFont(font);
    }
    connect(goLive_, &QToolButton::clicked, this, [this] { env_.model.goLive(); });
    row->addWidget(goLive_);
    behind_ = new QLabel(this);
    behind_->setObjectName(QStringLiteral("liveBehind"));
    applyTextStyle(*behind_, TextStyle::callout);
    applyMonospacedDigits(*behind_);
    row->addWidget(behind_);

    for (auto signal : {&PlayerModel::positionChanged, &PlayerModel::videoChanged})
        connect(&env.model, signal, this, &LiveReadout::refresh);
    atEdge_ = false; // so the first refresh sets everything
    refresh();
}

QColor LiveReadout::dotColor() const {
    // Reads the stored state, so refresh has to update atEdge_ before it asks for the colour.
    return atEdge_ ? canvasColor(CanvasColor::red, palette())
                   : canvasColor(CanvasColor::secondary, palette());
}

void LiveReadout::refresh() {
    const double behind = env_.model.behindLive();
    // Exactly 15 seconds behind counts as behind; 14.9 is still live.
    const bool atEdge = behind < liveThreshold;
    // The icon test serves the first call: a stream that opens behind the edge already matches the
    // false in atEdge_, and the button would stay without icon and tip. Later calls on the same
    // side skip this block, which matters as position changes come often.
    if (atEdge != atEdge_ || goLive_->icon().isNull()) {
        atEdge_ = atEdge;
        goLive_->setEnabled(!atEdge);
        goLive_->setIcon(dotIcon(dotColor()));
        HoverTip::attach(*goLive_,
                         atEdge ? QStringLiteral("Watching live") : QStringLiteral("Jump to live"),
                         env_.clock);
    }
    behind_->setVisible(!atEdge);
    if (!atEdge)
        behind_->setText(QStringLiteral("\u2212") + fmtTime(behind));
    applyTextLevel(*behind_, TextLevel::secondary);
}

void LiveReadout::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The old pixmap keeps the colour of the former palette until it is replaced.
        goLive_->setIcon(dotIcon(dotColor()));
        applyTextLevel(*behind_, TextLevel::secondary);
    }
}

} // namespace orvane
