// One row of the Add Videos sheet: what a pasted line turned out to be, how
// its look-up stands, and for a list the choice of its videos. It reads its
// row from the sheet's model and edits it only through the model; the list
// that made it redraws it when the model's row changes. On screen, its
// trailing control, badge number and checklist move as they change; off
// screen they change at once.
#pragma once

#include "Collect/AddItem.h"

#include <QIcon>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvane {

class AddVideosModel;
class FadeInImage;
class Library;
class MiddleElidedLabel;
class MotionValue;
class RollingLabel;
class Spinner;

class AddItemRow : public QWidget {
    Q_OBJECT
public:
    // reduceMotion: the desktop's Reduce Motion setting, read at every
    // change (none: motion is not reduced).
    AddItemRow(AddVideosModel& model, QString line, QWidget* parent = nullptr,
               std::function<bool()> reduceMotion = {});
    // The checklist's entries appear one after the other, from the
    // thirteenth on all together; those further than this below its top
    // appear at once, as nobody can scroll to them before their fade ended.
    static constexpr int appearReach = 720;

    const QString& line() const { return line_; }
    // Redraws from the model's row with this line.
    void refresh();

    // The display name of a resolver extractor key ("vimeo" → "Vimeo"); keys
    // it does not know come back capitalized word by word.
    static QString siteName(const QString& key);
    // The one-line description of a listed video of row.
    static QString detail(const SearchResult& video, const AddItem& row, const Library& library);
    // The second line of a list row and of a found video.
    static QString listDetail(const AddItem& row);
    static QString videoDetail(const AddItem::Found& found);
    // The row's thumbnail address (only http and https addresses are shown).
    static std::optional<QUrl> thumbnail(const AddItem& row);
    // The grouping checkbox's label for a list titled title.
    static QString groupLabel(const QString& title, const Library& library);

    // Parts the tests look at.
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    FadeInImage* image() const { return image_; }
    RollingLabel* badge() const { return badge_; }
    QWidget* spinner() const;
    QLabel* statusSymbol() const { return symbol_; }
    QCheckBox* groupBox() const { return group_; }
    QToolButton* chooseButton() const { return choose_; }
    // How far the choose button's chevron has turned: 0 down, 1 up.
    double chevronTurn() const;
    QWidget* checklist() const { return checklist_; }
    // Select All, Select None and the look-up note above the entries.
    QWidget* checklistTools() const { return tools_; }
    QLabel* lookingUpTitles() const { return lookingUpTitles_; }
    // The checklist's entries, in order.
    std::vector<QCheckBox*> entries() const;

private:
    // stagger: entries made now appear one after the other.
    void refreshChecklist(const AddItem& row, bool stagger);
    void refreshTrailing(const AddItem& row, bool animate);
    void refreshBadge(const AddItem& row, bool animate);
    void openChecklist(const AddItem& row, bool open, bool animate);
    void dropEntries();
    // Drawn where someone can see it: shown and inside the list's sight.
    bool onScreen() const;
    bool reduceMotion() const { return reduceMotion_ && reduceMotion_(); }

    AddVideosModel& model_;
    const QString line_;
    std::function<bool()> reduceMotion_;
    bool made_ = false; // the first refresh shows the row as it is
    int shownCode_ = -1; // the state code the trailing control shows

    QWidget* header_;
    FadeInImage* image_;
    RollingLabel* badge_;
    QLabel* title_;
    MiddleElidedLabel* rawLine_;
    QLabel* detail_;
    QCheckBox* group_;
    QWidget* status_; // the spinner and the symbol, one over the other
    Spinner* spinner_;
    QLabel* symbol_;
    QWidget* whole_; // the "All n" / "Just this video" choice
    QToolButton* all_;
    QToolButton* justThis_;
    QToolButton* choose_;
    QIcon chevron_;        // pointing down
    MotionValue* turn_;    // of the chevron, 0…1
    bool turnReduced_ = false; // the turn plays as a cross-fade

    QWidget* checklist_;
    QWidget* tools_;
    QLabel* lookingUpTitles_;
    QVBoxLayout* entriesLayout_;
    std::vector<QWidget*> entryWidgets_;
    QStringList entryIDs_; // the visible ids the entries were made for
};

} // namespace orvane
