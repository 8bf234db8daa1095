// The main window's title-bar row: sidebar toggle, mode picker, title, the
// link/search field, Add, Save, the side-panel toggle and, at its trailing
// end, the menu button. The row binds no key; the keys its tips name are the
// menu commands'.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace orvane {

class Spinner;
class TitlebarButton;
class TitlebarTitle;
struct ViewEnvironment;
struct WindowAction;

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
    // The button that opens the window's menus ("open-menu"); the menus
    // attach themselves to it.
    QToolButton* primaryMenuButton() const;

    // As narrow as the row goes: the link field at its narrowest, the
    // controls that give way hidden.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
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
    // Hide or show, as the sidebar is now.
    const WindowAction& sidebarAction() const;
    QString sidePanelHelp() const;

    const ViewEnvironment& env_;
    TitlebarButton* sidebar_;
    QWidget* mode_;
    QToolButton* nowPlaying_;
    QToolButton* library_;
    TitlebarTitle* title_;
    QWidget* field_;
    QLineEdit* input_;
    Spinner* spinner_;
    TitlebarButton* add_;
    QWidget* save_ = nullptr;
    TitlebarButton* sidePanel_;
    TitlebarButton* primaryMenu_;
};

} // namespace orvane
