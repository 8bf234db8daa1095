#include "Shell/LinkColor.h"

#include "Shell/Contrast.h"
#include "Shell/PaletteFollower.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace orvane {

namespace {

// The palette the widget takes its link colour from: that of the nearest
// parent that sets a link colour of its own (the full-screen bar's dark
// palette), else the application's. Read from where it is set, not from the
// parent's resolved palette: a widget with a style sheet gets no palette
// from its parent, and a new application palette may reach it before its
// parents.
QPalette linkPaletteFor(const QWidget& widget) {
    for (const QWidget* at = widget.isWindow() ? nullptr : widget.parentWidget(); at;
         at = at->isWindow() ? nullptr : at->parentWidget())
        if (at->palette().isBrushSet(QPalette::Active, QPalette::Link))
            return at->palette();
    return QApplication::palette(&widget);
}

// link, darkened on a light window or lightened on a dark one just enough
// to read as text.
QColor readableOn(QColor link, const QColor& window) {
    const bool darken = window.lightnessF() > 0.5;
    for (int step = 0; step < 60 && contrastRatio(link, window) < textContrast; ++step)
        link = darken ? link.darker(102) : link.lighter(102);
    return link;
}

QColor linkColorFor(const QWidget& widget) {
    const QPalette palette = linkPaletteFor(widget);
    return readableOn(palette.color(QPalette::Active, QPalette::Link),
                      palette.color(QPalette::Active, QPalette::Window));
}

void showInLinkColor(QWidget& widget) {
    const QColor link = linkColorFor(widget);
    QPalette palette = widget.palette();
    if (palette.color(QPalette::ButtonText) == link && palette.color(QPalette::WindowText) == link)
        return;
    palette.setColor(QPalette::ButtonText, link);
    palette.setColor(QPalette::WindowText, link);
    widget.setPalette(palette);
}

constexpr const char* linkedHtmlProperty = "orvaneLinkedHtml";

// The label's text with its links in the readable link colour of now.
void showLinkedText(QWidget& widget) {
    auto* label = qobject_cast<QLabel*>(&widget);
    if (!label)
        return;
    const QString html = label->property(linkedHtmlProperty).toString();
    const QString text = QStringLiteral("<style>a { color: ") + linkColorFor(*label).name() +
                         QStringLiteral("; }</style>") + html;
    // Unchanged text is not set again: setting it is what makes the events
    // that call this.
    if (label->text() != text)
        label->setText(text);
}

} // namespace

void setLinkedText(QLabel& label, const QString& html) {
    const bool following = label.property(linkedHtmlProperty).isValid();
    label.setTextFormat(Qt::RichText);
    label.setProperty(linkedHtmlProperty, html);
    showLinkedText(label);
    if (following)
        return;
    new PaletteFollower(label,
                        {QEvent::ApplicationPaletteChange, QEvent::PaletteChange,
                         QEvent::ParentChange},
                        showLinkedText);
}

void applyLinkColor(QWidget& widget) {
    showInLinkColor(widget);
    new PaletteFollower(widget,
                        {QEvent::ApplicationPaletteChange, QEvent::PaletteChange,
                         QEvent::ParentChange, QEvent::Polish},
                        showInLinkColor);
    // A widget with a style sheet is told of no new palette at all (its
    // parent passes none down to it): the parent's own change is the cue.
    if (QWidget* parent = widget.parentWidget()) {
        const QPointer<QWidget> shown(&widget);
        new PaletteFollower(*parent, {QEvent::ApplicationPaletteChange, QEvent::PaletteChange},
                            [shown](QWidget&) {
                                if (shown)
                                    showInLinkColor(*shown);
                            });
    }
}

} // namespace orvane
