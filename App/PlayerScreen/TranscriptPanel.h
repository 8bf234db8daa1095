// The Transcript page of the side panel: the loaded video's paragraphs with
// the one being spoken marked, a search that narrows them, a Follow switch
// that keeps the spoken paragraph centred, and where the captions came
// from. A click on a paragraph seeks to it.
#pragma once

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace orvane {

class CentreScroll;
class TranscriptListModel;
struct ViewEnvironment;

class TranscriptPanel : public QWidget {
    Q_OBJECT
public:
    TranscriptPanel(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~TranscriptPanel() override;

    QListView& list() const { return *list_; }
    TranscriptListModel& rows() const { return *rows_; }

private:
    void refreshState();
    void refreshSource();
    void refreshCount();

    const ViewEnvironment& env_;
    TranscriptListModel* rows_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* unavailable_;
    QWidget* page_;
    QLineEdit* search_;
    QCheckBox* follow_;
    QWidget* sourceLine_;
    QLabel* sourceSymbol_;
    QLabel* source_;
    QLabel* count_;
    QListView* list_;
    std::unique_ptr<CentreScroll> scroll_;
};

} // namespace orvane
