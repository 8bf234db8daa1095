#include "PlayerScreen/PanelTabBar.h"

#include "Models/VideoKey.h"
#include "Player/PlayerModel.h"
#include "PlayerScreen/TintedSymbol.h"
#include "Shell/AccessibleControls.h"
#include "Shell/PaletteSheet.h"
#include "Shell/TextStyles.h"
#include "Shell/ViewEnvironment.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace orvane {
namespace {

QString symbolOf(PlayerPanel panel) {
    switch (panel) {
    case PlayerPanel::comments:
        return QStringLiteral("text.bubble");
    case PlayerPanel::info:
        return QStringLiteral("info.circle");
    default:
        return {};
    }
}

} // namespace

QString PanelTabBar::tabName(PlayerPanel panel) {
    switch (panel) {
    case PlayerPanel::chapters:
        return QStringLiteral("tab-chapters");
    case PlayerPanel::transcript:
        return QStringLiteral("tab-transcript");
    case PlayerPanel::notes:
        return QStringLiteral("tab-notes");
    case PlayerPanel::upNext:
        return QStringLiteral("tab-upNext");
    case PlayerPanel::comments:
        return QStringLiteral("tab-comments");
    case PlayerPanel::info:
        return QStringLiteral("tab-info");
    }
    return {};
}

bool PanelTabBar::showsComments(const PlayerModel& model) {
    return !model.meta() || VideoKey::isYouTube(model.meta()->id);
}

PanelTabBar::PanelTabBar(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setAccessibleRole(*this, QAccessible::PageTabList);
    setObjectName(QStringLiteral("panel"));
    setAttribute(Qt::WA_StyledBackground);
    // The sheet's colours and the tabs' symbols follow the scheme together.
    setPaletteStyleSheet(
        *this,
        QStringLiteral("#panel { background: palette(button); border: 1px solid palette(mid); "
                       "border-radius: 6px; }"
                       "#panel QToolButton { border: none; border-radius: 5px; padding: 3px 2px; }"
                       "#panel QToolButton:checked { background: palette(base); }"
                       // Reached by Tab only, so the ring marks the keyboard.
                       // Its border takes the padding's room, so the label stays put.
                       "#panel QToolButton:focus { border: 2px solid palette(highlight); "
                       "padding: 1px 0px; }"),
        [this](const QPalette& palette) { tintSymbols(palette); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (const PlayerPanel panel : allPanels) {
        auto* button = new QToolButton(this);
        setAccessibleRole(*button, QAccessible::PageTab);
        button->setObjectName(tabName(panel));
        button->setCheckable(true);
        // Tab reaches a tab; a click leaves the focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        applyTextStyle(*button, TextStyle::callout);
        const QString symbol = symbolOf(panel);
        if (symbol.isEmpty()) {
            button->setText(rawValue(panel));
        } else {
            setTintedSymbol(*button, symbol);
            button->setToolTip(plainToolTip(rawValue(panel)));
            button->setAccessibleName(rawValue(panel));
        }
        // Narrower than its label if it must: the bar shares what it has.
        button->setMinimumWidth(1);
        group_->addButton(button, static_cast<int>(panel));
        // Each segment's share of the bar is its label's width.
        row->addWidget(button, button->sizeHint().width());
    }
    PlayerModel& model = env.model;
    // The state change, not the click: assistive technology picks a tab
    // without clicking. refresh() checking the model's tab changes nothing.
    connect(group_, &QButtonGroup::idToggled, this, [&model](int id, bool checked) {
        if (checked && model.panel() != static_cast<PlayerPanel>(id))
            model.setPanel(static_cast<PlayerPanel>(id));
    });
    connect(&model, &PlayerModel::windowChanged, this, &PanelTabBar::refresh);
    connect(&model, &PlayerModel::videoChanged, this, &PanelTabBar::refresh);
    refresh();
}

QToolButton* PanelTabBar::tab(PlayerPanel panel) const {
    return static_cast<QToolButton*>(group_->button(static_cast<int>(panel)));
}

void PanelTabBar::tintSymbols(const QPalette& palette) {
    if (!group_)
        return; // the tabs are made after the sheet, which sizes them
    for (const PlayerPanel panel : allPanels)
        if (const QString symbol = symbolOf(panel); !symbol.isEmpty())
            setTintedSymbol(*tab(panel), symbol, palette.color(QPalette::ButtonText));
}

void PanelTabBar::refresh() {
    const PlayerModel& model = env_.model;
    tab(PlayerPanel::comments)->setVisible(showsComments(model));
    tab(model.panel())->setChecked(true);
}

} // namespace orvane
