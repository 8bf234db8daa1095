/*
 * Lays the title bar's controls out in one horizontal row and keeps them in step with the player
 * model. User actions write to the model, the defaults or the environment, and signals from the
 * model, the library and the defaults lead back to refresh(), which works out the title, tips and
 * enabled states afresh instead of storing them. Width is handled apart from that: resizeEvent()
 * calls fitControls(), which hides controls according to the sums from widthNeeded(). The
 * constructor creates the widgets before it calls refresh(), which uses most of them.
 */
#include "Shell/TitlebarRow.h"

#include "Library/Library.h"
#include "Platform/Defaults/Defaults.h"
#include "Player/PlayerModel.h"
#include "Shell/AccessibleControls.h"
#include "Shell/SegmentButton.h"
#include "Shell/Spinner.h"
#include "Shell/Symbols.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"
#include "Shell/WindowActions.h"
#include "Tavrel/TitlebarButton.h"
#include "Tavrel/TitlebarTitle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <vector>

namespace orvane {
namespace {

constexpr int titleGap = 12; // between the title and the link field

// The row's controls take the focus from Tab alone (a click leaves it where
// it was), so after a click plain keys keep reaching the player's key
// handling; the link field takes it from a click too.
TitlebarButton* titlebarButton(const QString& name, const QString& symbol, QWidget* parent) {
    auto* button = new TitlebarButton(parent);
    button->setObjectName(name);
    setSymbol(*button, symbol);
    return button;
}

// The field's rounded, faintly tinted background.
class FieldBackground final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // As wide as it may grow; the row narrows it when space runs out.
    QSize sizeHint() const override { return {maximumWidth(), minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = quaternaryColor(palette());
        // Scales the alpha the colour already carries instead of setting a fixed one: an alpha of
        // 0.10 becomes 0.07.
        fill.setAlphaF(fill.alphaF() * 0.7f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

} // namespace

// env is kept by reference, and the handlers below also hold its model by reference, so both must
// outlive the row.
TitlebarRow::TitlebarRow(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName(QStringLiteral("titlebarRow"));
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(10);

    using Id = WindowActionId;
    // The symbol is set once here; refresh() changes only this button's tip, accessible name and
    // enabled state.
    sidebar_ = titlebarButton(QStringLiteral("sidebar"), windowAction(Id::hideSidebar).symbol, this);
    row->addWidget(sidebar_);

    mode_ = new QWidget(this);
    mode_->setObjectName(QStringLiteral("mode"));
    // The screen switch is one choice of two.
    setAccessibleRole(*mode_, QAccessible::Grouping);
    mode_->setToolTip(windowAction(Id::nowPlaying).tip() + QStringLiteral(" · ") +
                      windowAction(Id::library).tip());
    auto* segments = new QHBoxLayout(mode_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the other. One
    // switch therefore raises toggled twice, with false from the released segment and true from
    // the chosen one, and the handlers below act on true alone.
    auto* group = new QButtonGroup(mode_);
    nowPlaying_ = new SegmentButton(windowAction(Id::nowPlaying).title, mode_);
    nowPlaying_->setObjectName(QStringLiteral("modeNowPlaying"));
    library_ = new SegmentButton(windowAction(Id::library).title, mode_);
    library_->setObjectName(QStringLiteral("modeLibrary"));
    for (auto* segment : {nowPlaying_, library_}) {
        group->addButton(segment);
        segments->addWidget(segment);
    }
    row->addWidget(mode_);

    title_ = new TitlebarTitle(QString(), this);
    title_->setObjectName(QStringLiteral("title"));
    // The title takes what the controls leave, down to nothing.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    // This spacer comes on top of the layout's normal spacing and belongs to no widget, so
    // widthNeeded() adds titleGap separately.
    row->addSpacing(titleGap);

    field_ = new FieldBackground(this);
    field_->setObjectName(QStringLiteral("linkField"));
    field_->setFixedHeight(28);
    // widthNeeded() counts this same constant; a different minimum here would make its sum wrong.
    field_->setMinimumWidth(narrowestFieldWidth);
    field_->setMaximumWidth(fieldWidth);
    field_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    field_->setToolTip(windowAction(Id::openLink).tip());
    auto* fieldRow = new QHBoxLayout(field_);
    fieldRow->setContentsMargins(8, 0, 8, 0);
    fieldRow->setSpacing(6);
    auto* glass = new QLabel(field_);
    setSymbol(*glass, QStringLiteral("magnifyingglass"), 14);
    fieldRow->addWidget(glass);
    input_ = new QLineEdit(field_);
    input_->setObjectName(QStringLiteral("linkInput"));
    input_->setFrame(false);
    input_->setPlaceholderText(QStringLiteral("Paste a YouTube link or search"));
    input_->setAccessibleName(windowAction(Id::openLink).accessibleName());
    // macOS would otherwise draw its focus ring around the bare line edit, inside the rounded
    // background.
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    {
        // Only the Base role of the copied palette changes. With it transparent, the tint painted
        // by FieldBackground shows through the line edit.
        QPalette palette = input_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        input_->setPalette(palette);
    }
    fieldRow->addWidget(input_, 1);
    spinner_ = new Spinner(field_, 14);
    fieldRow->addWidget(spinner_);
    row->addWidget(field_);

    const WindowAction& add = windowAction(Id::addVideos);
    add_ = titlebarButton(QStringLiteral("add"), add.symbol, this);
    add_->setToolTip(add.tip());
    add_->setAccessibleName(add.accessibleName());
    row->addWidget(add_);

    // The environment may supply no button. save_ is then null, and both the layout and
    // widthNeeded() leave it out.
    save_ = env.saveButton(env, this);
    if (save_)
        row->addWidget(save_);

    sidePanel_ = titlebarButton(QStringLiteral("sidePanel"), QStringLiteral("sidebar.right"), this);
    row->addWidget(sidePanel_);

    const WindowAction& menu = windowAction(Id::mainMenu);
    primaryMenu_ = titlebarButton(QStringLiteral("primaryMenu"), menu.symbol, this);
    primaryMenu_->setToolTip(menu.tip());
    primaryMenu_->setAccessibleName(menu.accessibleName());
    row->addWidget(primaryMenu_);

    // Whatever another part placed here (the Save button) follows the same
    // rule as the row's own controls.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::TabFocus);

    PlayerModel& model = env.model;
    connect(sidebar_, &QToolButton::clicked, this, [this] { setShowSidebar(!showSidebar()); });
    // The state change, not the click: assistive technology picks a screen
    // without clicking; refresh() checking the model's screen changes none.
    connect(nowPlaying_, &QToolButton::toggled, this, [&model](bool on) {
        if (on && model.mode() != AppMode::player)
            model.setMode(AppMode::player);
    });
    connect(library_, &QToolButton::toggled, this, [&model](bool on) {
        if (on && model.mode() != AppMode::library)
            model.setMode(AppMode::library);
    });
    connect(input_, &QLineEdit::returnPressed, this, &TitlebarRow::submit);
    connect(add_, &QToolButton::clicked, this, [this] { env_.showAddVideos(); });
    connect(sidePanel_, &QToolButton::clicked, this,
            [&model] { model.setShowPanel(!model.showPanel()); });

    connect(&model, &PlayerModel::windowChanged, this, &TitlebarRow::refresh);
    connect(&model, &PlayerModel::videoChanged, this, &TitlebarRow::refresh);
    connect(&model, &PlayerModel::statusChanged, this, &TitlebarRow::refresh);
    connect(&model, &PlayerModel::searchChanged, this, &TitlebarRow::refresh);
    // title() asks for a library page's title with the library at hand, so a change there can
    // change the text shown.
    connect(&env.library, &Library::orgChanged, this, &TitlebarRow::refresh);
    // The signal names the key that changed, and other keys leave the row alone. A change made
    // outside this row reaches the toggle's tip and name this way.
    connect(&env.defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(showSidebarKey))
            refresh();
    });
    // Focus moves in on every raise, never because the row appeared.
    connect(&model, &PlayerModel::focusSearchChanged, this, [this] {
        input_->setFocus(Qt::OtherFocusReason);
        // With the old text selected, typing or pasting replaces it.
        input_->selectAll();
    });
    // The connections are already live, so the setChecked() calls in here can raise toggled. The
    // mode tests in those handlers keep this first pass from writing to the model.
    refresh();
}

// Without a stored value the sidebar counts as shown.
bool TitlebarRow::showSidebar() const {
    return env_.defaults.get<bool>(QString::fromLatin1(showSidebarKey), true);
}

// Calls refresh() itself, so the toggle's tip and name are right on return without relying on the
// defaults' signal.
void TitlebarRow::setShowSidebar(bool show) {
    env_.defaults.set(QString::fromLatin1(showSidebarKey), show);
    refresh();
}

QToolButton* TitlebarRow::primaryMenuButton() const {
    return primaryMenu_;
}

// Library pages get their title from the environment. In Now Playing it is the open video's title,
// or the application's name while there is no metadata.
QString TitlebarRow::title() const {
    const PlayerModel& model = env_.model;
    if (model.mode() == AppMode::library)
        return env_.libraryPageTitle(model.page(), env_.library, env_.lastQuery());
    return model.meta() ? model.meta()->title : QStringLiteral("Orvane");
}

QString TitlebarRow::sidebarHelp() const {
    if (env_.model.mode() == AppMode::player)
        return QStringLiteral("The sidebar is part of Library (") +
               windowAction(WindowActionId::library).tipKeys() + QLatin1Char(')');
    return sidebarAction().tip();
}

// The action is the one a click would perform: while the sidebar is shown, that is hideSidebar.
const WindowAction& TitlebarRow::sidebarAction() const {
    return windowAction(showSidebar() ? WindowActionId::hideSidebar : WindowActionId::showSidebar);
}

// The tests run in the order the user has to act: change the screen, open a video, widen the
// window. The first three match the conditions under which refresh() disables the button, so keep
// the two in step; the last two texts belong to an enabled button.
QString TitlebarRow::sidePanelHelp() const {
    const PlayerModel& model = env_.model;
    if (model.mode() == AppMode::library)
        return QStringLiteral("The side panel is part of Now Playing (") +
               windowAction(WindowActionId::nowPlaying).tipKeys() + QLatin1Char(')');
    if (!model.meta())
        return QStringLiteral(
            "Chapters, transcript, notes and Up Next appear when a video is open");
    if (!model.panelFits())
        return QStringLiteral(
            "Make the window wider to show chapters, transcript, notes and Up Next");
    if (model.showPanel())
        return QStringLiteral("Hide the side panel");
    return QStringLiteral("Show chapters, transcript, notes and Up Next");
}

void TitlebarRow::refresh() {
    const PlayerModel& model = env_.model;
    const bool libraryMode = model.mode() == AppMode::library;
    sidebar_->setEnabled(libraryMode);
    sidebar_->setToolTip(sidebarHelp());
    // Named for what it does even while Now Playing disables it.
    sidebar_->setAccessibleName(sidebarAction().accessibleName());
    // An exclusive group refuses to uncheck its checked button. On a change to Library the first
    // call therefore does nothing, and the second moves the check and releases Now Playing.
    nowPlaying_->setChecked(!libraryMode);
    library_->setChecked(libraryMode);
    const QString text = title();
    title_->setText(text);
    title_->setToolTip(plainToolTip(text));
    title_->setAccessibleName(text);
    spinner_->setVisible(env_.searching());
    sidePanel_->setEnabled(!libraryMode && model.meta() && model.panelFits());
    sidePanel_->setToolTip(sidePanelHelp());
    // The name is taken from the tip, so a disabled button also tells a screen reader why it is
    // disabled.
    sidePanel_->setAccessibleName(tipWithoutKeys(sidePanelHelp()));
}

// Works from minimum sizes and not from what is on screen, so fitControls() can also ask whether a
// hidden control would fit again.
int TitlebarRow::widthNeeded(bool withSidebar, bool withMode) const {
    const auto narrowest = [](const QWidget* widget) {
        // The larger value wins, so a widget with only one of the two still counts. A widget
        // without a hint reports -1, which the set minimum of 0 or more replaces.
        return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
    };
    std::vector<int> widths;
    if (withSidebar)
        widths.push_back(narrowest(sidebar_));
    if (withMode)
        widths.push_back(narrowest(mode_));
    // The title may shrink to nothing but still has spacing beside it, so it needs an entry of its
    // own.
    widths.push_back(0); // the title
    widths.push_back(narrowestFieldWidth);
    widths.push_back(narrowest(add_));
    if (save_)
        widths.push_back(narrowest(save_));
    widths.push_back(narrowest(sidePanel_));
    widths.push_back(narrowest(primaryMenu_));
    const QMargins margins = layout()->contentsMargins();
    // The cast relies on the constructor having installed a QHBoxLayout.
    const int spacing = static_cast<const QBoxLayout*>(layout())->spacing();
    // There is one gap fewer than there are entries. With both optional controls and Save left
    // out, the five entries make 4 gaps of 10: 20 for margins, 12 for titleGap, 40 for gaps and
    // 150 for the field give 222, plus the three buttons.
    int width =
        margins.left() + margins.right() + titleGap + spacing * static_cast<int>(widths.size() - 1);
    for (const int each : widths)
        width += each;
    return width;
}

// Leaves out both controls that can give way. If they were counted, a layout holding the row would
// keep it too wide for fitControls() to hide them.
QSize TitlebarRow::minimumSizeHint() const {
    return {widthNeeded(false, false), height};
}

bool TitlebarRow::event(QEvent* event) {
    // The title takes no clicks (they drag the window), so its tip is shown
    // from here, where the pointer's events arrive.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The pointer's position and the title's geometry are both in the row's coordinates, so no
        // mapping is needed. Passing the geometry to showText() also makes the tip vanish once the
        // pointer leaves the title.
        if (title_->isVisible() && title_->geometry().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), title_->toolTip(), this,
                               title_->geometry());
            return true;
        }
    }
    return QWidget::event(event);
}

void TitlebarRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitControls();
}

// If the full row needed 560 and the row without the picker 400, a width of 480 would keep only
// the sidebar toggle, and 380 would hide both. The sums do not depend on current visibility, so
// hiding a control cannot make the next test flip back.
void TitlebarRow::fitControls() {
    const int available = width();
    mode_->setVisible(widthNeeded(true, true) <= available);
    sidebar_->setVisible(widthNeeded(true, false) <= available);
}

void TitlebarRow::submit() {
    // The text is passed on as typed, empty included, and stays in the field.
    env_.submit(input_->text());
    // The page is read after the submission, so this sees where it led. Landing on the search page
    // opens a hidden sidebar; any other page leaves the sidebar as it was.
    if (env_.model.page().kind() == LibraryPage::Kind::search && !showSidebar())
        setShowSidebar(true);
}

} // namespace orvane

#include "TitlebarRow.moc"
