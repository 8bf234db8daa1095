// The main window's title-bar row: sidebar toggle, mode picker, title, the
// link/search field, Add, Save and the side-panel toggle. The row binds no
// key; the keys its tips name are the menu commands'.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace orvane {

class ElidedLabel;
class Spinner;
struct ViewEnvironment;

class TitlebarRow : public QWidget {
public:
    static constexpr const char* showSidebarKey = "showSidebar";
    static constexpr int height = 52; // the large title bar

    explicit TitlebarRow(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The title the row shows for the model's state.
    QString title() const;
    bool showSidebar() const;
    // Reads the model again.
    void refresh();

private:
    void submit();
    void setShowSidebar(bool show);
    QString sidebarHelp() const;
    QString sidePanelHelp() const;

    const ViewEnvironment& env_;
    QToolButton* sidebar_;
    QWidget* mode_;
    QToolButton* nowPlaying_;
    QToolButton* library_;
    ElidedLabel* title_;
    QWidget* field_;
    QLineEdit* input_;
    Spinner* spinner_;
    QToolButton* add_;
    QToolButton* sidePanel_;
};

} // namespace orvane
