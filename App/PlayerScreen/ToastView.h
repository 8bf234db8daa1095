// The model's current toast: a dark capsule at the top centre of the video
// area with the text and, for a toast that can be undone, an "Undo" link.
// Each toast (by its id, even with the same text) comes in from the top edge
// and goes out shrinking to 0.95, fading both ways.
// The capsule takes no clicks; the Undo link is a sibling placed over it,
// the only part of the video's overlays that does.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QWidget>
#include <functional>

class QLabel;

namespace orvane {

class PlayerModel;

class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topInset = 14;

    // parent: the video area, which also holds the Undo link.
    ToastView(PlayerModel& model, std::function<bool()> reduceMotion, QWidget* parent);

    // The toast shown; null while none is.
    const QUuid& toastID() const { return shown_; }
    QString text() const;
    QPushButton* undoButton() const { return undo_; }
    // Puts the capsule at the top centre (and the link on it).
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void refresh();
    void placeUndo();
    void undo();

    PlayerModel& model_;
    std::function<bool()> reduceMotion_;
    QLabel* label_ = nullptr;
    QPointer<QPushButton> undo_;
    QUuid shown_;
};

} // namespace orvane
