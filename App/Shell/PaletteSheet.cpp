/*
 * Replaces each known palette role in a widget's style sheet with a literal colour, and does so
 * again when the palette around the widget changes. setPaletteStyleSheet keeps one follower per
 * widget, as its direct child. The follower filters the events of the widget and of its parent,
 * gathers them into one write on a zero timer, and resolves again from the original sheet it
 * keeps, since the sheet set on the widget no longer names the roles. The written callback runs
 * only when the palette differs from the last one it was given, or after a new sheet was set.
 */
#include "Shell/PaletteSheet.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>

namespace orvane {

namespace {

struct NamedRole {
    QLatin1StringView name;
    QPalette::ColorRole role;
};

// The role names style sheets use.
constexpr std::array namedRoles{
    NamedRole{QLatin1StringView("alternate-base"), QPalette::AlternateBase},
    NamedRole{QLatin1StringView("base"), QPalette::Base},
    NamedRole{QLatin1StringView("bright-text"), QPalette::BrightText},
    NamedRole{QLatin1StringView("button"), QPalette::Button},
    NamedRole{QLatin1StringView("button-text"), QPalette::ButtonText},
    NamedRole{QLatin1StringView("dark"), QPalette::Dark},
    NamedRole{QLatin1StringView("highlight"), QPalette::Highlight},
    NamedRole{QLatin1StringView("highlighted-text"), QPalette::HighlightedText},
    NamedRole{QLatin1StringView("light"), QPalette::Light},
    NamedRole{QLatin1StringView("link"), QPalette::Link},
    NamedRole{QLatin1StringView("link-visited"), QPalette::LinkVisited},
    NamedRole{QLatin1StringView("mid"), QPalette::Mid},
    NamedRole{QLatin1StringView("midlight"), QPalette::Midlight},
    NamedRole{QLatin1StringView("placeholder-text"), QPalette::PlaceholderText},
    NamedRole{QLatin1StringView("shadow"), QPalette::Shadow},
    NamedRole{QLatin1StringView("text"), QPalette::Text},
    NamedRole{QLatin1StringView("window"), QPalette::Window},
    NamedRole{QLatin1StringView("window-text"), QPalette::WindowText},
};

QString cssColour(const QColor& colour) {
    // QColor::name() leaves the alpha out, so it serves opaque colours only; black at alpha 128
    // becomes rgba(0, 0, 0, 128).
    if (colour.alpha() == 255)
        return colour.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The palette the widget is shown in: its parent's (a widget with a style
// sheet takes none from it by itself), or the application's for a window.
QPalette shownPalette(const QWidget& widget) {
    // A window with a parent, such as a dialog, still counts as a window and takes the
    // application's palette.
    if (const QWidget* parent = widget.isWindow() ? nullptr : widget.parentWidget())
        return parent->palette();
    return QApplication::palette(&widget);
}

// Keeps one widget's sheet in its parent's colours. A change is written on
// the next pass of the event loop: a new application palette reaches the
// widgets in no particular order, and the parent's must be in place first.
class PaletteSheetFollower final : public QObject {
    Q_OBJECT
public:
    PaletteSheetFollower(QWidget& widget, QString sheet,
                         std::function<void(const QPalette&)> written)
        : QObject(&widget), widget_(&widget), sheet_(std::move(sheet)),
          written_(std::move(written)) {
        widget.installEventFilter(this);
        watchParent();
        // Written at once rather than scheduled, so the sheet is in place when the constructor
        // returns.
        write();
    }

    void setSheet(QString sheet, std::function<void(const QPalette&)> written) {
        sheet_ = std::move(sheet);
        written_ = std::move(written);
        // Forgets the last palette, so the new callback is told even when the colours have not
        // changed.
        lastPalette_.reset();
        write();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ParentChange:
            // Only a new parent of the widget itself moves the filter. When the parent is the one
            // that moved, the filter stays, but the colours may differ, so a write is scheduled in
            // both cases.
            if (watched == widget_)
                watchParent();
            schedule();
            break;
        case QEvent::PaletteChange:
            // The widget's own palette is the style sheet's doing.
            if (watched != widget_)
                schedule();
            break;
        case QEvent::ApplicationPaletteChange:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Moves the filter from the old parent to the new one. Both are held as QPointers, so a parent
    // that was destroyed meanwhile reads as null and is skipped.
    void watchParent() {
        if (parent_)
            parent_->removeEventFilter(this);
        parent_ = widget_ ? widget_->parentWidget() : nullptr;
        if (parent_)
            parent_->installEventFilter(this);
    }

    void schedule() {
        // The first event sets the flag and starts the timer; further events before it fires
        // return here, so a burst gives one write.
        if (std::exchange(scheduled_, true))
            return;
        QTimer::singleShot(0, this, [this] {
            // Cleared before writing, so that a change arriving during the write can schedule
            // another pass.
            scheduled_ = false;
            write();
        });
    }

    void write() {
        if (!widget_)
            return;
        const QPalette palette = shownPalette(*widget_);
        const QString resolved = resolvedPaletteSheet(sheet_, palette);
        // An unchanged sheet is not set again, which spares the widget a needless restyle.
        if (widget_->styleSheet() != resolved)
            widget_->setStyleSheet(resolved);
        if (written_ && lastPalette_ != palette) {
            lastPalette_ = palette;
            written_(palette);
        }
    }

    QPointer<QWidget> widget_;
    QPointer<QWidget> parent_;
    QString sheet_;
    std::function<void(const QPalette&)> written_;
    std::optional<QPalette> lastPalette_;
    bool scheduled_ = false;
};

} // namespace

QString resolvedPaletteSheet(const QString& sheet, const QPalette& palette) {
    thread_local const QRegularExpression role(QStringLiteral("palette\\(\\s*([a-z-]+)\\s*\\)"));
    QString resolved;
    // The end of the last match. In "color: palette(text);" the first pass copies "color: " and
    // adds the colour, and the ";" is appended after the loop.
    qsizetype at = 0;
    for (auto match = role.globalMatch(sheet); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        resolved += QStringView(sheet).sliced(at, found.capturedStart() - at);
        at = found.capturedEnd();
        const QString name = found.captured(1);
        QString colour = found.captured(0); // an unknown role is left to the engine
        // Colours come from the Active group whatever state the widget is in, so a disabled
        // widget's sheet gets the same ones.
        for (const NamedRole& named : namedRoles)
            if (named.name == name)
                colour = cssColour(palette.color(QPalette::Active, named.role));
        resolved += colour;
    }
    resolved += QStringView(sheet).sliced(at);
    return resolved;
}

void setPaletteStyleSheet(QWidget& widget, const QString& sheet,
                          std::function<void(const QPalette&)> written) {
    // Only direct children are searched; a deeper search could find the follower of a child widget
    // and change that one's sheet.
    if (auto* follower =
            widget.findChild<PaletteSheetFollower*>(QString(), Qt::FindDirectChildrenOnly))
        follower->setSheet(sheet, std::move(written));
    else
        new PaletteSheetFollower(widget, sheet, std::move(written));
}

} // namespace orvane

#include "PaletteSheet.moc"
