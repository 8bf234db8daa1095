// What the cards of the browsing pages share: the title over two lines,
// fitted again whenever its width changes; the hover state; the
// left-button gesture that ends as a click or as a drag of the card; and
// the keyboard: a card takes focus by Tab only (a click leaves the plain
// keys to the player's key monitor), draws a ring while it has it, opens
// on Return and acts as a click on Space. The arrow keys go on to the
// grid or row the card is in, which moves the focus to a neighbour.
#pragma once

#include "Browse/ClickOrDrag.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPainter;

namespace orvane {

class BrowseCard : public QWidget {
    Q_OBJECT
public:
    bool isHovered() const { return hover_; }

    // The ring drawn around a card that has the keyboard focus: the
    // palette's highlight, which keeps its contrast in both schemes.
    static constexpr int focusRingWidth = 2;
    static void paintFocusRing(QPainter& painter, const QWidget& card);
    // What a click without modifiers does (assistive technology's Press).
    void pressLikeClick() { press(Qt::NoModifier); }

signals:
    // The card took the keyboard focus.
    void focused();

protected:
    explicit BrowseCard(QWidget* parent);

    // Makes the title label: plain text in the callout style, semibold,
    // at most two lines high. The card adds it to its layout.
    QLabel* makeTitle(const QString& objectName);
    // Shows fullTitle() in the title label as it fits two lines of its width.
    void fitTitle();

    // The card's full title.
    virtual QString fullTitle() const = 0;
    // Called after the pointer entered or left the card.
    virtual void hoverChanged() = 0;
    // A left press and release on the card, with the release's event.
    virtual void clicked(QMouseEvent& release) = 0;
    // The press has turned into a drag.
    virtual void startDrag() = 0;
    // Return or Enter on the focused card.
    virtual void activate() = 0;
    // Space on the focused card, with the key's modifiers.
    virtual void press(Qt::KeyboardModifiers modifiers) = 0;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);

    QLabel* title_ = nullptr;
    bool hover_ = false;
    ClickOrDrag gesture_;
};

} // namespace orvane
