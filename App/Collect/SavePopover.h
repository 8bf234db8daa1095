// The save popover of the loaded video: its collections with a field for a
// new one, its place in Up Next, the offline and iPhone & iPad switches and
// removal from the library. A frameless popup under the Save button (over it
// when the screen has no room below), its arrow's tip on the button's edge;
// a window mask cuts it to the rounded body and the arrow, so its shape needs
// no compositor. It is open exactly while the player model's showSave is set,
// and closing it any way (Done, a click outside, Escape) clears that flag. It
// keeps no model state: every part reads the library, the model and the
// download manager as they change and acts through them. It opens with the
// keyboard focus on its first control, and assistive technology finds it as
// a dialog under the Save button (SaveButton).
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvane {

class OfflineToggle;
struct ViewEnvironment;

class SavePopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 300;
    static constexpr int padding = 16;
    static constexpr int arrowHeight = 8;
    static constexpr int arrowHalfWidth = 9;
    static constexpr int cornerRadius = 10;

    // A popup of anchor's window, shown beside anchor by place().
    SavePopover(const ViewEnvironment& env, QWidget* anchor);

    // Centred under the anchor with the arrow's tip on its bottom centre,
    // or over it, tip on its top centre, when the screen has more room
    // there and not enough below; kept on the anchor's screen.
    void place();
    bool opensAbove() const { return opensAbove_; }
    // The arrow's tip in the popover's own coordinates.
    QPoint arrowTip() const;
    // The rounded body with its arrow: the window's mask and the painted
    // shape alike.
    QPainterPath outline() const;
    QLineEdit* nameField() const { return nameField_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Builds the content for the video now loaded; nothing without one.
    void rebuild();
    void refresh();
    void refreshCollections();
    void refreshUpNext();
    void submitName();
    void done();
    // Gives the keyboard focus to the first collection's box, else to the
    // new collection's field.
    void focusFirst();
    void fitHeight();
    // Moves the popover so the arrow's tip meets the anchor on the chosen
    // side and recuts the mask.
    void followAnchor();
    void setOpensAbove(bool above);
    void cutMask();
    // A caption-titled column holding content.
    QWidget* section(const QString& title, QWidget* content);

    const ViewEnvironment& env_;
    QPointer<QWidget> anchor_;
    bool opensAbove_ = false;
    int arrowX_ = popoverWidth / 2; // the tip's distance from the left edge
    std::optional<QString> id_;     // the video the content is built for
    QWidget* content_ = nullptr;
    QLabel* heading_ = nullptr;
    QVBoxLayout* collectionRows_ = nullptr;
    std::vector<std::pair<QUuid, QCheckBox*>> collectionBoxes_;
    QLineEdit* nameField_ = nullptr;
    QWidget* queued_ = nullptr; // the place and Remove
    QLabel* place_ = nullptr;
    QWidget* notQueued_ = nullptr; // Play Next, Add to End and the caption
};

} // namespace orvane
