// The "Collections" field of the Add Videos sheet: the chosen destination
// collections as removable chips, a field whose Return chooses or creates
// the typed collection at once, and a menu of the collections not chosen.
#pragma once

#include <QFrame>
#include <QUuid>

class QLineEdit;
class QMenu;
class QToolButton;

namespace orvane {

class AddVideosModel;
class FlowLayout;

class CollectionTokenField : public QFrame {
    Q_OBJECT
public:
    explicit CollectionTokenField(AddVideosModel& model, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QToolButton* menuButton() const { return menuButton_; }
    // The chips' labels, in order.
    QStringList chipNames() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void fillMenu();
    QWidget* makeChip(const QUuid& id);

    AddVideosModel& model_;
    FlowLayout* flow_;
    QLineEdit* input_;
    QToolButton* menuButton_;
    QMenu* menu_;
    std::vector<QWidget*> chips_;
    std::vector<QUuid> shown_; // the ids the chips stand for
};

} // namespace orvane
