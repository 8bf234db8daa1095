/*
 * Sorts key events into player actions, presses of the focused button, keys sent straight to a
 * window's focused widget, and keys left alone. The event filter takes a snapshot of focus, window
 * and player in situationFor, and decide turns it into an outcome without touching any widget, so
 * the rules can be followed from its arguments alone. Each key is judged twice, first as a
 * ShortcutOverride, which is only claimed, then as a KeyPress, which does the work. The one state
 * kept between calls is delivering_, which lets a re-sent event through.
 */
#include "Player/KeyMonitor.h"

#include "Player/PlayerModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace orvane {
namespace {

// Shift never blocks a shortcut; the keypad flag comes with arrows on some
// keyboards.
Qt::KeyboardModifiers commandModifiers(Qt::KeyboardModifiers modifiers) {
    return modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
}

bool isPlainChar(const QString& chars) {
    // These are the characters of byChar in tableKey plus the space, so a key added to one list
    // belongs in the other too. The escape stands for one backslash, and the n after it is the
    // letter.
    static const QString plainKeys = QStringLiteral("kjl[]\\npmbsecf ");
    return chars.size() == 1 && plainKeys.contains(chars.front());
}

std::optional<KeyMonitor::PlayerKey> tableKey(const KeyMonitor::Key& key, bool fullScreen) {
    using P = KeyMonitor::PlayerKey;
    if (key.key == Qt::Key_Space)
        return P::space;
    // Outside full screen Escape finds no entry, so it is left to the focused control.
    if (key.key == Qt::Key_Escape && fullScreen)
        return P::escape;
    if (key.key == Qt::Key_Right)
        return P::right;
    if (key.key == Qt::Key_Left)
        return P::left;
    const QString c = KeyMonitor::chars(key.key);
    static const std::pair<QChar, P> byChar[] = {
        {QLatin1Char('k'), P::k},           {QLatin1Char('j'), P::j},
        {QLatin1Char('l'), P::l},           {QLatin1Char('['), P::slower},
        {QLatin1Char(']'), P::faster},      {QLatin1Char('\\'), P::normalSpeed},
        {QLatin1Char('n'), P::nextChapter}, {QLatin1Char('p'), P::previousChapter},
        {QLatin1Char('m'), P::mute},        {QLatin1Char('b'), P::bookmark},
        {QLatin1Char('s'), P::sponsors},    {QLatin1Char('e'), P::chapterEnd},
        {QLatin1Char('c'), P::captions},    {QLatin1Char('f'), P::fullScreen},
    };
    if (c.size() == 1)
        for (const auto& [ch, playerKey] : byChar)
            if (c.front() == ch)
                return playerKey;
    return std::nullopt;
}

} // namespace

// Qt numbers letter keys by their upper-case character: Key_K is 0x4b, which gives "K" and then
// "k". Keys without a character, such as Key_Left at 0x01000012, lie above the Unicode limit of
// 0x10ffff and give an empty string.
QString KeyMonitor::chars(int key) {
    // From the key, not the text: the text of a key with Ctrl or Alt is a
    // control character or empty.
    if (key <= 0 || key > 0x10ffff)
        return {};
    const char32_t code = char32_t(key);
    return QString::fromUcs4(&code, 1).toLower();
}

// Escape is not among these keys, so decide never re-sends it to a window.
bool KeyMonitor::isPlain(const Key& key) {
    if (commandModifiers(key.modifiers) != Qt::NoModifier)
        return false;
    return key.key == Qt::Key_Left || key.key == Qt::Key_Right || isPlainChar(chars(key.key));
}

// The order of the tests matters: a focused button or item claims its keys before the player's
// table is asked, and re-sending to the window comes last, for plain keys nobody took.
KeyMonitor::Decision KeyMonitor::decide(const Key& key, const Situation& s) {
    const bool plain = isPlain(key);
    if (s.pressableFocused && commandModifiers(key.modifiers) == Qt::NoModifier) {
        // The control presses itself on Space; Return it leaves to its
        // dialog's default button, so it is pressed from here.
        if (key.key == Qt::Key_Space)
            return {Outcome::passOn, std::nullopt};
        if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter)
            return {Outcome::pressFocused, std::nullopt};
        // In a row of exclusive choices the arrows move the choice; on any other button they go on
        // to the tests below and may seek.
        if (s.choiceFocused && (key.key == Qt::Key_Left || key.key == Qt::Key_Right))
            return {Outcome::passOn, std::nullopt};
    }
    if (s.itemFocused && commandModifiers(key.modifiers) == Qt::NoModifier) {
        switch (key.key) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            return {Outcome::passOn, std::nullopt};
        default:
            break;
        }
    }
    if (s.hasWindow && s.mainWindow && !s.sheetOpen && !s.textEditing) {
        // Shift is not masked out here, so Ctrl+Shift+V does not match.
        if ((key.modifiers & ~Qt::KeypadModifier) == Qt::ControlModifier && key.key == Qt::Key_V)
            return {Outcome::openFromClipboard, std::nullopt};
        const bool noModifiers = commandModifiers(key.modifiers) == Qt::NoModifier;
        const bool escapeInFullScreen = key.key == Qt::Key_Escape && s.fullScreen;
        // In the library outside full screen only Space and F reach the player. K there skips this
        // branch and is delivered to the window, so it can serve the list or field in focus.
        const bool playerSide = !s.libraryMode || s.fullScreen || key.key == Qt::Key_Space ||
                                chars(key.key) == QLatin1String("f");
        // Escape leaves full screen even when no video is loaded; the other keys need one.
        if (noModifiers && (s.loaded || escapeInFullScreen) && playerSide) {
            if (const auto found = tableKey(key, s.fullScreen))
                return {Outcome::act, found};
            return {Outcome::passOn, std::nullopt};
        }
    }
    // Reached, for example, by a K typed into a text field or under an open sheet: it goes to the
    // focused widget without a menu shortcut seeing it first.
    if (plain && s.hasWindow)
        return {Outcome::deliverToWindow, std::nullopt};
    return {Outcome::passOn, std::nullopt};
}

KeyMonitor::KeyMonitor(PlayerModel& model) : QObject(&model), model_(&model) {
    qApp->installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
    // The application object may already be gone when the model is destroyed late.
    if (qApp)
        qApp->removeEventFilter(this);
}

KeyMonitor::Situation KeyMonitor::situationFor(QWidget* receiver) const {
    Situation s;
    QWidget* window = receiver ? receiver->window() : nullptr;
    s.hasWindow = window != nullptr;
    s.mainWindow = window && window->objectName().startsWith(QLatin1String("main"));
    // findChildren searches all descendants, so hidden dialogs and those of another modality must
    // be ruled out one by one.
    if (window)
        for (const QDialog* dialog : window->findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                s.sheetOpen = true;
    // The focus is that of the whole application, not of the receiver, which may be a parent the
    // event has climbed to.
    const QWidget* focus = QApplication::focusWidget();
    if (const auto* button = qobject_cast<const QAbstractButton*>(focus)) {
        s.pressableFocused = true;
        // Exclusiveness can come from the button itself or from its QButtonGroup, so both are
        // asked.
        s.choiceFocused = button->autoExclusive() ||
                          (button->group() && button->group()->exclusive());
    }
    // Only what Tab reached: a list a click focused leaves the keys to the
    // player, as every other clicked control does.
    s.itemFocused = focus && focus->focusPolicy() == Qt::TabFocus &&
                    (qobject_cast<const QAbstractItemView*>(focus) ||
                     focus->property(takesItemKeysProperty).toBool());
    // The type alone decides, so a read-only text view with the focus counts as editing too.
    s.textEditing = qobject_cast<const QLineEdit*>(focus) ||
                    qobject_cast<const QTextEdit*>(focus) ||
                    qobject_cast<const QPlainTextEdit*>(focus);
    s.loaded = model_->entryID().has_value();
    s.fullScreen = model_->isFullScreen();
    s.libraryMode = model_->mode() == AppMode::library;
    return s;
}

bool KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // The copy sent by deliver passes through this filter as well; without the comparison by
    // address it would be judged and sent again without end.
    if (keyEvent == delivering_ || !model_)
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    const Decision decision =
        decide({keyEvent->key(), keyEvent->modifiers()}, situationFor(receiver));
    // Tested before the ShortcutOverride is claimed, so that without an opener Ctrl+V stays
    // available to menus and text fields.
    if (decision.outcome == Outcome::openFromClipboard && !clipboardOpener_)
        return false;
    if (decision.outcome == Outcome::passOn)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The key is ours: no shortcut of the menus may take it.
        event->accept();
        return true;
    }
    switch (decision.outcome) {
    case Outcome::openFromClipboard:
        clipboardOpener_();
        break;
    case Outcome::deliverToWindow:
        deliver(receiver->window(), *keyEvent);
        break;
    case Outcome::pressFocused:
        pressFocused();
        break;
    case Outcome::act:
        act(*decision.key, keyEvent->modifiers() & Qt::ShiftModifier);
        if (model_)
            model_->pokeChrome();
        break;
    case Outcome::passOn:
        break;
    }
    // True stops the original event here; otherwise the receiver would handle a key already acted
    // on or re-sent.
    return true;
}

void KeyMonitor::pressFocused() {
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!button)
        return;
    auto* tool = qobject_cast<QToolButton*>(button.data());
    if (tool && tool->menu()) {
        // A menu runs its own loop: opened once the key's handling is done.
        QTimer::singleShot(0, tool, [tool] { tool->showMenu(); });
        return;
    }
    button->animateClick();
}

void KeyMonitor::deliver(QWidget* window, const QKeyEvent& event) {
    // A window in which nothing has the focus receives the key itself.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                   event.nativeVirtualKey(), event.nativeModifiers(), event.text(),
                   event.isAutoRepeat(), event.count());
    // The copy lives on the stack, which is enough because sendEvent returns only after it is
    // handled. Restoring the former pointer, rather than null, keeps an outer delivery recognised
    // when one runs inside another.
    const QKeyEvent* previous = delivering_;
    delivering_ = &copy;
    QCoreApplication::sendEvent(target, &copy);
    delivering_ = previous;
}

void KeyMonitor::act(PlayerKey key, bool shift) {
    PlayerModel& m = *model_;
    // Shift lengthens only the arrows' step: from 100 seconds, Right seeks to 110 and Shift+Right
    // to 160, while J and L stay at 10. Targets are not clamped here, so Left at 4 seconds asks
    // for -6.
    const double step = shift ? 60 : 10;
    switch (key) {
    case PlayerKey::space:
    case PlayerKey::k:
        m.togglePlay();
        break;
    // decide lets Escape through only in full screen, so the toggle can only leave it.
    case PlayerKey::escape:
    case PlayerKey::fullScreen:
        m.toggleFullScreen();
        break;
    case PlayerKey::right:
        m.seek(m.currentTime() + step);
        break;
    case PlayerKey::left:
        m.seek(m.currentTime() - step);
        break;
    case PlayerKey::j:
        m.seek(m.currentTime() - 10);
        break;
    case PlayerKey::l:
        m.seek(m.currentTime() + 10);
        break;
    case PlayerKey::slower:
        m.slower();
        break;
    case PlayerKey::faster:
        m.faster();
        break;
    case PlayerKey::normalSpeed:
        m.setRate(1);
        m.show(QStringLiteral("Speed 1×"));
        break;
    case PlayerKey::nextChapter:
        m.nextChapter();
        break;
    case PlayerKey::previousChapter:
        m.prevChapter();
        break;
    case PlayerKey::mute:
        m.toggleMute();
        break;
    case PlayerKey::bookmark:
        m.toggleBookmark();
        break;
    case PlayerKey::sponsors:
        m.toggleSponsorSkip();
        break;
    case PlayerKey::chapterEnd:
        m.togglePauseAtChapterEnd();
        break;
    case PlayerKey::captions:
        m.toggleCaptions();
        break;
    }
}

} // namespace orvane
