// The Keyboard Shortcuts sheet: a fixed card of the keys the player and the
// menus answer. It only shows them; it binds no key itself.
#pragma once

#include <QDialog>
#include <QString>
#include <utility>
#include <vector>

namespace orvane {

class ShortcutsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int contentWidth = 440; // the rows' width
    static constexpr int inset = 24;         // around them

    struct Row {
        QString keys;
        QString description;
    };
    static const std::vector<Row>& rows();

    explicit ShortcutsView(QWidget* parent = nullptr);
};

} // namespace orvane
