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
    Q_OBJECT
public:
    static constexpr const char* showSidebarKey = "showSidebar";
    static constexpr int height = 52; // the large title bar
    static constexpr int fieldWidth = 260;
    static constexpr int narrowestFieldWidth = 150;

    explicit TitlebarRow(const ViewEnvironment& env, QWidget* parent = nullptr);

    // The title the row shows for the model's state.
    QString title() const;
    bool showSidebar() const;
    // Reads the model again.
    void refresh();

    // As narrow as the row goes: the link field at its narrowest, the
    // controls that give way hidden.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width the row needs with the sidebar toggle and the mode picker
    // shown or not, every other control at its narrowest.
    int widthNeeded(bool withSidebar, bool withMode) const;
    // Below the width everything needs, the mode picker gives way first
    // (Ctrl+1 and Ctrl+2 still switch), then the sidebar toggle.
    void fitControls();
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
    QWidget* save_ = nullptr;
    QToolButton* sidePanel_;
};

} // namespace orvane
