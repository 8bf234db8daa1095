// The save popover of the loaded video: its collections with a field for a
// new one, its place in Up Next, the offline and iPhone & iPad switches and
// removal from the library. A frameless popup under the Save button; it is
// open exactly while the player model's showSave is set, and closing it any
// way (Done, a click outside, Escape) clears that flag. It keeps no model
// state: every part reads the library, the model and the download manager
// as they change and acts through them.
#pragma once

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

    // A popup of anchor's window, shown below anchor by place().
    SavePopover(const ViewEnvironment& env, QWidget* anchor);

    // Centred under the anchor, kept on the anchor's screen.
    void place();
    QLineEdit* nameField() const { return nameField_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Builds the content for the video now loaded; nothing without one.
    void rebuild();
    void refresh();
    void refreshCollections();
    void refreshUpNext();
    void submitName();
    void done();
    void fitHeight();
    // A caption-titled column holding content.
    QWidget* section(const QString& title, QWidget* content);

    const ViewEnvironment& env_;
    QPointer<QWidget> anchor_;
    std::optional<QString> id_; // the video the content is built for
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
