/*
 * Gives assistive technology an interface tree for item views whose rows are painted, and for
 * cards. exposeRows puts a RowRegistry on a view; from then on browseFactory answers Qt's question
 * about that view with a RowsView, whose children are RowItems, whose children are PaintedControls
 * and the parts of any widget set on the row. The registry makes these row interfaces on demand,
 * caches them by row key and deletes them when their row or the view goes. The interfaces hold it
 * through a QPointer, so they answer emptily once it is gone.
 */
#include "Browse/RowAccessibility.h"

#include "Browse/BrowseCard.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWindow>
#include <QCoreApplication>

namespace orvane {

namespace {

QRect globalRect(const QAbstractItemView& view, const QRect& inViewport) {
    return {view.viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size()};
}

class RowItem;

// Kept on the view: what it exposes and the interfaces made for its rows,
// which outlive no row and no view.
class RowRegistry : public QObject {
public:
    // Being the view's child ties the registry's life to the view. The object name is what of()
    // searches for, so no other direct child of the view may bear it.
    RowRegistry(QAbstractItemView& view, RowAccess access)
        : QObject(&view), view_(view), access_(std::move(access)) {
        setObjectName(QStringLiteral("rowAccessibility"));
    }
    ~RowRegistry() override { forget(true); }

    static RowRegistry* of(const QObject& view) {
        return view.findChild<RowRegistry*>(QStringLiteral("rowAccessibility"),
                                            Qt::FindDirectChildrenOnly);
    }

    QAbstractItemView& view() const { return view_; }
    const RowAccess& access() const { return access_; }

    // The shown rows in drawing order.
    std::vector<QModelIndex> rows() const {
        std::vector<QModelIndex> rows;
        const QAbstractItemModel* model = view_.model();
        if (!model)
            return rows;
        // A tree is walked from its first row with indexBelow, which passes over the children of
        // collapsed rows. Flat views need no walk, as the row number under the root index is the
        // position.
        if (const auto* tree = qobject_cast<const QTreeView*>(&view_)) {
            for (QModelIndex index = model->index(0, 0, tree->rootIndex()); index.isValid();
                 index = tree->indexBelow(index))
                if (!tree->isRowHidden(index.row(), index.parent()))
                    rows.push_back(index);
            return rows;
        }
        const int count = model->rowCount(view_.rootIndex());
        rows.reserve(static_cast<std::size_t>(count));
        for (int row = 0; row < count; ++row)
            rows.push_back(model->index(row, 0, view_.rootIndex()));
        return rows;
    }
    // A tree's model counts only one level, so the shown rows have to be walked to count them.
    int rowCount() const {
        if (qobject_cast<const QTreeView*>(&view_))
            return static_cast<int>(rows().size());
        return view_.model() ? view_.model()->rowCount(view_.rootIndex()) : 0;
    }
    QModelIndex row(int position) const {
        if (qobject_cast<const QTreeView*>(&view_)) {
            const auto all = rows();
            return position >= 0 && position < static_cast<int>(all.size())
                       ? all[static_cast<std::size_t>(position)]
                       : QModelIndex();
        }
        return view_.model() ? view_.model()->index(position, 0, view_.rootIndex())
                             : QModelIndex();
    }
    int positionOf(const QModelIndex& index) const {
        if (!index.isValid())
            return -1;
        if (qobject_cast<const QTreeView*>(&view_)) {
            const auto all = rows();
            const auto found = std::find(all.begin(), all.end(), index.siblingAtColumn(0));
            return found == all.end() ? -1 : static_cast<int>(found - all.begin());
        }
        return index.parent() == view_.rootIndex() ? index.row() : -1;
    }

    QAccessibleInterface* interfaceFor(const QModelIndex& index);
    QAccessibleInterface* controlFor(const QModelIndex& index, std::size_t control);

    // Lets the interfaces of rows that are gone go; all of them with the view.
    void forget(bool all = false) {
        for (auto it = ids_.begin(); it != ids_.end();) {
            // An entry goes if its row was removed or if the row now has a different key, since a
            // lookup by the new key would never reach it. The test of all comes first, so during
            // destruction neither the index nor the key function is used.
            if (all || !it.value().index.isValid() ||
                access_.key(it.value().index) != it.key().first) {
                QAccessible::deleteAccessibleInterface(it.value().id);
                it = ids_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    QAbstractItemView& view_;
    RowAccess access_;
    QAccessibleInterface* find(const QModelIndex& row, int part);

    // The index tells whether the key still belongs to the same row; the id is the handle through
    // which QAccessible deletes the interface.
    struct Made {
        QPersistentModelIndex index;
        QAccessible::Id id;
    };
    // By the row's key and by part: -1 for the row itself, else the painted
    // control. A persistent index keeps no hash of its own as rows move.
    QHash<std::pair<QString, int>, Made> ids_;
};

// A button that is only painted in a row and has no QObject behind it. Its name, place and press
// action come from the entry at control_ in the view's RowAccess, looked up at each question.
class PaintedControl : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedControl(RowRegistry& rows, const QModelIndex& index, std::size_t control)
        : rows_(&rows), index_(index), control_(control) {}

    bool isValid() const override { return rows_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return rows_ ? rows_->view().window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Goes through the registry, so it returns the same cached RowItem that the view hands out as
    // its child.
    QAccessibleInterface* parent() const override {
        return rows_ ? rows_->interfaceFor(index_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && rows_ ? control().name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QAbstractItemView& view = rows_->view();
        // The control gets the row's rectangle in viewport coordinates and answers in the same;
        // only the result is mapped to the screen.
        return globalRect(view, control().place(view.visualRect(index_)));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // A row scrolled out of the viewport still exists and stays valid, so it is reported as
        // off screen, not left out.
        if (!isValid() ||
            !rows_->view().viewport()->rect().intersects(rows_->view().visualRect(index_)))
            state.invisible = state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            control().press(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Dereferences rows_ unchecked: callers must test rows_ or isValid() first.
    const RowAccess::Control& control() const { return rows_->access().controls[control_]; }

    QPointer<RowRegistry> rows_;
    QPersistentModelIndex index_;
    std::size_t control_;
};

// One row of the view, held by a persistent index so that it follows the row when others are
// inserted or removed above it. Its children are the painted controls first, then the children of
// the widget set on the row, if there is one; that widget itself is skipped as a level.
class RowItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowItem(RowRegistry& rows, const QModelIndex& index) : rows_(&rows), index_(index) {}

    bool isValid() const override { return rows_ && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return rows_ ? rows_->view().window()->windowHandle() : nullptr;
    }
    // Takes screen coordinates, as rect() gives them. The first hit wins, so a painted control
    // comes before a widget part at the same point.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* part = child(i); part && part->rect().contains(x, y))
                return part;
        return nullptr;
    }
    QAccessibleInterface* parent() const override {
        return rows_ ? QAccessible::queryAccessibleInterface(&rows_->view()) : nullptr;
    }
    int childCount() const override {
        if (!isValid())
            return 0;
        const QAccessibleInterface* widget = rowWidget();
        return static_cast<int>(rows_->access().controls.size()) +
               (widget ? widget->childCount() : 0);
    }
    QAccessibleInterface* child(int position) const override {
        if (!isValid() || position < 0)
            return nullptr;
        // With 2 controls and a row widget of 3 children, positions 0 and 1 are the controls and 2
        // to 4 the widget's children: position 3 asks the widget for its child 1.
        const auto controls = static_cast<int>(rows_->access().controls.size());
        if (position < controls)
            return rows_->controlFor(index_, static_cast<std::size_t>(position));
        const QAccessibleInterface* widget = rowWidget();
        return widget ? widget->child(position - controls) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* part) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == part)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            // A model that gives no accessible text for a row is read out by its display text.
            const QString named = index_.data(Qt::AccessibleTextRole).toString();
            return named.isEmpty() ? index_.data(Qt::DisplayRole).toString() : named;
        }
        case QAccessible::Description:
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return isValid() ? globalRect(rows_->view(), rows_->view().visualRect(index_)) : QRect();
    }
    QAccessible::Role role() const override {
        if (rows_ && rows_->access().role)
            return rows_->access().role(index_);
        return QAccessible::ListItem;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QAbstractItemView& view = rows_->view();
        if (!view.viewport()->rect().intersects(view.visualRect(index_)))
            state.invisible = state.offscreen = true;
        // Rows the model does not let the user select, such as headings, get none of the selection
        // states and are not called focusable.
        if (index_.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = view.selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view.selectionMode() == QAbstractItemView::ExtendedSelection;
            state.selected = view.selectionModel() && view.selectionModel()->isSelected(index_);
        }
        // The keyboard focus lies on the view, never on a row, so the current row counts as
        // focused while the view has it.
        state.focused = view.hasFocus() && view.currentIndex() == QModelIndex(index_);
        if (const auto* tree = qobject_cast<const QTreeView*>(&view);
            tree && view.model()->hasChildren(index_)) {
            state.expandable = true;
            state.expanded = tree->isExpanded(index_);
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    // The action is offered only if the view's RowAccess has a press function; doAction checks the
    // same, as a client may ask for it by name anyway.
    QStringList actionNames() const override {
        return rows_ && rows_->access().press ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid() && rows_->access().press)
            rows_->access().press(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAccessibleInterface* rowWidget() const {
        QWidget* widget = rows_->view().indexWidget(index_);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    QPointer<RowRegistry> rows_;
    QPersistentModelIndex index_;
};

// Finds the interface cached for the row's key and part, and accepts it only if the stored index
// still names this row. A row that merely moved keeps its interface, because the persistent index
// moved with it.
QAccessibleInterface* RowRegistry::find(const QModelIndex& row, int part) {
    const auto found = ids_.find(std::pair(access_.key(row), part));
    if (found == ids_.end())
        return nullptr;
    if (found.value().index == row)
        return QAccessible::accessibleInterface(found.value().id);
    // The key went to another row: its old interface goes.
    QAccessible::deleteAccessibleInterface(found.value().id);
    ids_.erase(found);
    return nullptr;
}

QAccessibleInterface* RowRegistry::interfaceFor(const QModelIndex& index) {
    if (!index.isValid())
        return nullptr;
    // Cells of one row share the interface of column 0: a question about row 4, column 2 is
    // answered by the item for row 4, column 0.
    const QModelIndex row = index.siblingAtColumn(0);
    if (QAccessibleInterface* made = find(row, -1))
        return made;
    auto* item = new RowItem(*this, row);
    // Registering hands the item to QAccessible's cache, which owns it from here; it must go
    // through deleteAccessibleInterface and never by a plain delete.
    ids_.insert(std::pair(access_.key(row), -1),
                {QPersistentModelIndex(row), QAccessible::registerAccessibleInterface(item)});
    return item;
}

// Works as interfaceFor does, with the control's number as the part instead of -1. The index must
// be valid and control within the access's list; RowItem::child checks both before calling.
QAccessibleInterface* RowRegistry::controlFor(const QModelIndex& index, std::size_t control) {
    const QModelIndex row = index.siblingAtColumn(0);
    const int part = static_cast<int>(control);
    if (QAccessibleInterface* made = find(row, part))
        return made;
    auto* item = new PaintedControl(*this, row, control);
    ids_.insert(std::pair(access_.key(row), part),
                {QPersistentModelIndex(row), QAccessible::registerAccessibleInterface(item)});
    return item;
}

// The view itself: its children are its shown rows.
class RowsView : public QAccessibleWidget {
public:
    RowsView(QAbstractItemView& view, RowRegistry& rows)
        : QAccessibleWidget(&view, qobject_cast<QTreeView*>(&view) ? QAccessible::Tree
                                                                    : QAccessible::List),
          rows_(&rows) {}

    int childCount() const override { return rows_ ? rows_->rowCount() : 0; }
    QAccessibleInterface* child(int position) const override {
        // A position out of range gives an invalid index, for which interfaceFor returns none.
        return rows_ ? rows_->interfaceFor(rows_->row(position)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!rows_ || !child)
            return -1;
        // Comparing pointers is enough because the registry returns the same object for a row each
        // time. Asking makes the interfaces of the rows passed on the way.
        for (int i = 0, count = childCount(); i < count; ++i)
            if (rows_->interfaceFor(rows_->row(i)) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!rows_)
            return nullptr;
        const QAbstractItemView& view = rows_->view();
        // indexAt expects viewport coordinates, which differ from the view's own by its frame and
        // any header, so the point is mapped through the viewport.
        const QModelIndex index = view.indexAt(view.viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? rows_->interfaceFor(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (!rows_ || !rows_->view().hasFocus())
            return nullptr;
        return rows_->interfaceFor(rows_->view().currentIndex());
    }

private:
    QPointer<RowRegistry> rows_;
};

// A card: an item of its grid or row that opens on Press, as a click does.
class CardItem : public QAccessibleWidget {
public:
    explicit CardItem(BrowseCard& card) : QAccessibleWidget(&card, QAccessible::ListItem) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The arrow keys reach every card, though only one is a Tab stop.
        state.focusable = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The cast needs no check, as the constructor takes nothing but a BrowseCard.
        if (name == pressAction())
            static_cast<BrowseCard*>(widget())->pressLikeClick();
    }
};

// Answers for cards and for views that already have a registry; returning none for the rest lets
// Qt try its other factories and its own interfaces.
QAccessibleInterface* browseFactory(const QString&, QObject* object) {
    if (auto* card = qobject_cast<BrowseCard*>(object))
        return new CardItem(*card);
    if (auto* view = qobject_cast<QAbstractItemView*>(object))
        if (RowRegistry* rows = RowRegistry::of(*view))
            return new RowsView(*view, *rows);
    return nullptr;
}

} // namespace

// Drops a trailing bracket, such as a shortcut, from a tooltip to leave a name: "Play (Space)"
// becomes "Play". Only the last bracket goes, so "Save (copy) (Ctrl+S)" gives "Save (copy)", and a
// tip that is nothing but a bracket stays whole.
QString nameOfTip(const QString& tip) {
    const QString trimmed = tip.trimmed();
    if (trimmed.endsWith(QLatin1Char(')')))
        if (const qsizetype open = trimmed.lastIndexOf(QStringLiteral(" (")); open > 0)
            return trimmed.left(open);
    return trimmed;
}

// Stops clicks from moving the focus within root while Tab still does. It goes once over the
// widgets that exist now, so call it after they are made; later ones keep their own policy.
void focusByTabOnly(QWidget& root) {
    QList<QWidget*> all = root.findChildren<QWidget*>();
    all.prepend(&root);
    for (QWidget* widget : std::as_const(all)) {
        // Text fields need the click to place the cursor. A widget with a focus proxy is passed
        // over because Qt hands a new policy on to the proxy, which may be such a field.
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || widget->focusProxy())
            continue;
        // A plain scroll area would be an empty Tab stop, so it gets no focus at all. Item views
        // are scroll areas too but handle keys themselves, so they fall to the next branch and
        // stay in the Tab chain.
        if (qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QAbstractItemView*>(widget))
            widget->setFocusPolicy(Qt::NoFocus);
        else if (widget->focusPolicy() & Qt::ClickFocus)
            widget->setFocusPolicy(Qt::TabFocus);
    }
}

void installAccessibleFactory(QAccessible::InterfaceFactory factory, const char* mark) {
    // Qt forgets its factories when the application object goes, and a new
    // one (tests make one per case) must be given them again, once.
    QCoreApplication* app = QCoreApplication::instance();
    // The mark lives on the application object and so vanishes with it. Each factory needs a mark
    // of its own, or the second one sharing it would not be installed. Without an application
    // nothing happens and a later call can still install.
    if (!app || app->property(mark).toBool())
        return;
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
    app->setProperty(mark, true);
}

void installBrowseAccessibility() {
    installAccessibleFactory(&browseFactory, "orvaneBrowseAccessibility");
}

// Call it once the view has its model: the connections go to the model set at this moment. The
// registry is made before the view's interface is queried below, since browseFactory gives a
// RowsView only if it finds one.
void exposeRows(QAbstractItemView& view, RowAccess access) {
    installBrowseAccessibility();
    auto* rows = new RowRegistry(view, std::move(access));
    const auto forget = [rows] { rows->forget(); };
    QAbstractItemModel* model = view.model();
    if (!model)
        return;
    // All three signals come after the model has updated its persistent indexes, so the indexes of
    // removed rows are already invalid when forget looks at them. With rows as the context, the
    // connections end with the registry.
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, rows, forget);
    QObject::connect(model, &QAbstractItemModel::modelReset, rows, forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, rows, forget);
    // An interface Qt made for the view before (a change of its name asks
    // for one) goes, so that the next question finds the rows.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&view);
        made && !dynamic_cast<RowsView*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace orvane
