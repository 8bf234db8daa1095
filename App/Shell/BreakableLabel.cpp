#include "Shell/BreakableLabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace orvane {

namespace {

// A character after which a line may already break.
bool breaksByItself(QChar c) {
    return c.isSpace() || c == u'-' || c == u'/' || c == softBreak || c == u'\u00AD';
}

// The clipboard's text as it was written, once a copy from a label put
// soft breaks into it.
void cleanClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    if (text.contains(QChar(softBreak)))
        clipboard->setText(withoutSoftBreaks(text));
}

} // namespace

QString breakableText(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / longestUnbrokenRun);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        // A surrogate pair stays whole: the break goes after its second half.
        if (c.isHighSurrogate())
            continue;
        run = breaksByItself(c) ? 0 : run + 1;
        if (run >= longestUnbrokenRun && i + 1 < text.size() && !breaksByItself(text[i + 1]) &&
            !text[i + 1].isMark()) {
            out += QChar(softBreak);
            run = 0;
        }
    }
    return out;
}

QString withoutSoftBreaks(QString text) {
    return text.remove(QChar(softBreak));
}

BreakableLabel::BreakableLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

void BreakableLabel::setPlainText(const QString& text) {
    setTextFormat(Qt::PlainText);
    setText(breakableText(text));
}

void BreakableLabel::keyPressEvent(QKeyEvent* event) {
    QLabel::keyPressEvent(event);
    if (event->matches(QKeySequence::Copy))
        cleanClipboard();
}

void BreakableLabel::contextMenuEvent(QContextMenuEvent* event) {
    const QList<QMenu*> before = findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    QLabel::contextMenuEvent(event);
    // The label's own menu, made just now: its Copy copies the soft breaks.
    for (QMenu* menu : findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (!before.contains(menu))
            connect(menu, &QMenu::triggered, this, [] { cleanClipboard(); });
}

} // namespace orvane
