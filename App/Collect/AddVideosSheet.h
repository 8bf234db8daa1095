// The Add Videos sheet: links pasted one per line, a row per line showing
// what it stands for, the destinations (collections, Up Next, download) and
// a footer whose Add hands the chosen videos to the player model. Holds no
// state of its own beyond its model, which closes with it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace orvane {

class AddItemRow;
class AddRowsView;
class AddVideosModel;
class Clock;
class CollectionTokenField;
class Downloads;
class Engine;
class MotionValue;
class PlayerModel;
struct ViewEnvironment;

class AddVideosSheet : public QDialog {
    Q_OBJECT
public:
    // The rows' list grows to this height, or to the larger one while a
    // checklist is open, and scrolls beyond it.
    static constexpr int sheetWidth = 620;
    static constexpr int listHeight = 220;
    static constexpr int expandedListHeight = 360;

    AddVideosSheet(PlayerModel& model, Engine& engine, Clock& clock, Downloads* downloads,
                   const QString& initial, QWidget* parent = nullptr,
                   std::function<bool()> reduceMotion = {});
    ~AddVideosSheet() override;

    // The sheet the main window presents, made from its environment.
    static QDialog* forEnvironment(const ViewEnvironment& env, const QString& initial,
                                   QWidget* parent);

    AddVideosModel& model() const { return *model_; }
    // The row widget of the line while it is made (near what is in sight).
    AddItemRow* row(const QString& line) const;
    AddRowsView* rowsArea() const { return rowsArea_; }
    // The list's place, as high as the list is let in, with the gap below.
    QWidget* listSlot() const { return listSlot_; }
    // How far the list has faded in as it opens or closes: 0 gone, 1 in.
    double listFade() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncRows();
    // Rows change one by one (thousands after a paste): the footer and the
    // list's height follow once per pass of the event loop.
    void scheduleRefresh();
    void refreshFooter();
    // animate: a change the rows play moves the list's edge with them.
    void refreshListHeight(bool animate = true);
    // The list comes in and goes out with the first and the last row.
    void showList(bool shown);
    // The height the list takes for its rows now.
    int wantedListHeight() const;
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }

    AddVideosModel* model_;
    std::function<bool()> reduceMotion_;
    QPlainTextEdit* links_;
    QWidget* listSlot_;
    QWidget* listVeil_;
    MotionValue* listFade_;
    AddRowsView* rowsArea_;
    MotionValue* listHeight_;
    bool listShown_ = false;
    bool refreshPending_ = false;
    CollectionTokenField* collections_;
    std::vector<QToolButton*> upNext_;
    QCheckBox* download_;
    QComboBox* quality_;
    QLabel* sizeNote_;
    QLabel* summary_;
    QPushButton* cancel_;
    QPushButton* add_;
};

} // namespace orvane
