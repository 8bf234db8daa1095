// One row of the Add Videos sheet: what a pasted line turned out to be, how
// its look-up stands, and for a list the choice of its videos. It reads its
// row from the sheet's model and edits it only through the model; the list
// that made it redraws it when the model's row changes.
#pragma once

#include "Collect/AddItem.h"

#include <QString>
#include <QUrl>
#include <QWidget>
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
class Spinner;

class AddItemRow : public QWidget {
    Q_OBJECT
public:
    AddItemRow(AddVideosModel& model, QString line, QWidget* parent = nullptr);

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
    QLabel* badge() const { return badge_; }
    QCheckBox* groupBox() const { return group_; }
    QToolButton* chooseButton() const { return choose_; }
    QWidget* checklist() const { return checklist_; }
    QLabel* lookingUpTitles() const { return lookingUpTitles_; }
    // The checklist's entries, in order.
    std::vector<QCheckBox*> entries() const;

private:
    void refreshChecklist(const AddItem& row);

    AddVideosModel& model_;
    const QString line_;

    FadeInImage* image_;
    QLabel* badge_;
    QLabel* title_;
    MiddleElidedLabel* rawLine_;
    QLabel* detail_;
    QCheckBox* group_;
    Spinner* spinner_;
    QLabel* symbol_;
    QWidget* whole_; // the "All n" / "Just this video" choice
    QToolButton* all_;
    QToolButton* justThis_;
    QToolButton* choose_;

    QWidget* checklist_;
    QLabel* lookingUpTitles_;
    QVBoxLayout* entriesLayout_;
    std::vector<QWidget*> entryWidgets_;
    QStringList entryIDs_; // the visible ids the entries were made for
};

} // namespace orvane
