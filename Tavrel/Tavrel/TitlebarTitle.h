// The title text of a bar in the title strip: one line, sized by the strip,
// half opacity in an inactive window, and taking no clicks (they reach the
// strip, so the title drags the window and answers double-clicks).
#pragma once

#include "Tavrel/TitlebarSize.h"

#include <QWidget>

namespace orvane {

class TitlebarTitle : public QWidget {
    Q_OBJECT
public:
    explicit TitlebarTitle(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const;
    // Bold 15 in a large strip, semibold 13 in a small one.
    static QFont fontFor(TitlebarSize size, const QFont& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
};

} // namespace orvane
