// What the cards of the browsing pages share: the title over two lines,
// fitted again whenever its width changes; the hover state; and the
// left-button gesture that ends as a click or as a drag of the card.
#pragma once

#include "Browse/ClickOrDrag.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace orvane {

class BrowseCard : public QWidget {
    Q_OBJECT
public:
    bool isHovered() const { return hover_; }

protected:
    explicit BrowseCard(QWidget* parent) : QWidget(parent) {}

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

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);

    QLabel* title_ = nullptr;
    bool hover_ = false;
    ClickOrDrag gesture_;
};

} // namespace orvane
