// The player's single-key shortcuts in the main window. One application
// event filter sees every key press before the menus and the focused
// control: in the main window, with no sheet open and no text being edited,
// it acts on the player's keys; any other plain key that has a window goes
// straight to that window's focused control, so typing into a field never
// touches playback and menu shortcuts never see a player key. Space and
// Return press the focused control when a control has the focus: buttons
// take it from Tab only, so after a click Space still plays and pauses.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace orvane {

class PlayerModel;

class KeyMonitor : public QObject {
    Q_OBJECT
public:
    // Set true on a widget that, reached by Tab, handles Space, Return and
    // the arrows itself (a video card).
    static constexpr const char* takesItemKeysProperty = "orvaneTakesItemKeys";
    // The player's keys, in the order they are tried.
    enum class PlayerKey {
        space,
        escape,
        k,
        right,
        left,
        j,
        l,
        slower,
        faster,
        normalSpeed,
        nextChapter,
        previousChapter,
        mute,
        bookmark,
        sponsors,
        chapterEnd,
        captions,
        fullScreen,
    };

    struct Key {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    // Where the key arrived and what the player is doing.
    struct Situation {
        bool hasWindow = true;    // the key was sent to a widget in a window
        bool mainWindow = true;   // that window is the main window
        bool sheetOpen = false;   // the main window shows a window-modal dialog
        bool textEditing = false; // a text field has the keyboard focus
        // A control that Space and Return press (a button reached by Tab)
        // has the keyboard focus.
        bool pressableFocused = false;
        // That control is one of a row of exclusive choices (the screen
        // switch, the panel's tabs), where the arrows move the choice.
        bool choiceFocused = false;
        // A video card or a list (rows, a grid's card) has the keyboard
        // focus: Space, Return and the arrows act on it, not on the player.
        bool itemFocused = false;
        bool loaded = false;      // a video is loaded
        bool fullScreen = false;
        bool libraryMode = false;
    };
    // pressFocused: Return or Enter on a focused control presses it, as
    // Space does by itself.
    enum class Outcome { passOn, deliverToWindow, openFromClipboard, act, pressFocused };
    struct Decision {
        Outcome outcome = Outcome::passOn;
        std::optional<PlayerKey> key; // with act
        bool operator==(const Decision&) const = default;
    };

    // The key's characters without modifiers, lower-cased ("k", "[", " ").
    static QString chars(int key);
    // No modifier but Shift (or the keypad) and one of the player's keys.
    static bool isPlain(const Key& key);
    static Decision decide(const Key& key, const Situation& situation);

    // Installed on the application; lives as the model's child.
    explicit KeyMonitor(PlayerModel& model);
    ~KeyMonitor() override;

    // What Ctrl+V in the main window opens; without it the key is passed on.
    void setClipboardOpener(std::function<void()> opener) { clipboardOpener_ = std::move(opener); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Situation situationFor(QWidget* receiver) const;
    void act(PlayerKey key, bool shift);
    void deliver(QWidget* window, const QKeyEvent& event);
    static void pressFocused();

    QPointer<PlayerModel> model_;
    std::function<void()> clipboardOpener_;
    const QKeyEvent* delivering_ = nullptr; // our own re-sent event
};

} // namespace orvane
