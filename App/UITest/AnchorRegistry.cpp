/*
 * Maps each test identifier to the controls that carry it, fed by an event filter on the whole
 * application. Show, Hide and ParentChange events re-register the widget and, for an item view,
 * its rows; name and model signals cover changes that come without such an event. Registering
 * drops the control's old entry and appends a new one if it is shown, so the latest is last and
 * resolve searches from the back. Anchors hold guarded pointers and persistent indexes, so entries
 * can die in place and are cleared out at the next registration under the same identifier.
 */
#include "UITest/AnchorRegistry.h"

#include "Browse/TestIDRole.h"

#include <QApplication>
#include <QEvent>

namespace orvane::UITest {

namespace {
// Dynamic property that marks a widget as already connected; without it each Show or Hide would
// add another connection.
const char* const nameWatched = "orvane.uitest.nameWatched";
// Holds the watched model itself and not a flag, so a view that is given another model is
// connected anew.
const char* const modelWatched = "orvane.uitest.modelWatched";

// A row is no widget, so its view stands in for it. Once that view is destroyed, isRow() turns
// false and the null widget is returned, so callers have to expect null.
QWidget* host(const Anchor& anchor) {
    return anchor.isRow() ? static_cast<QWidget*>(anchor.view.data()) : anchor.widget.data();
}

QString widgetName(const QWidget& widget) {
    const QString name = widget.objectName();
    return QString::fromLatin1(widget.metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + QLatin1Char('"'));
}

// The state of one entry in a few words: what keeps it off a visible window.
QString entryState(const Anchor& anchor) {
    QWidget* const shown = host(anchor);
    if (!shown)
        return QStringLiteral("gone");
    if (!anchor.isLive())
        return QStringLiteral("row out of view or invalid");
    // Climbs from the control towards its window and names the nearest ancestor that is itself
    // hidden, since that one keeps the control off screen.
    for (const QWidget* widget = shown; widget && !widget->isWindow();
         widget = widget->parentWidget())
        if (widget->isHidden())
            return QStringLiteral("hidden at ") + widgetName(*widget);
    const QWidget* const window = shown->window();
    if (!window->isVisible())
        return QStringLiteral("window ") + widgetName(*window) +
               QStringLiteral(" not visible (state %1)").arg(int(window->windowState()));
    return QStringLiteral("on window ") + widgetName(*window);
}
} // namespace

bool Anchor::isLive() const {
    if (!isRow())
        return !widget.isNull();
    // The index may belong to a model the view no longer shows, and asking the view for its
    // rectangle would then be meaningless.
    if (!index.isValid() || index.model() != view->model())
        return false;
    return view->visualRect(index).intersects(view->viewport()->rect());
}

// True even when the window itself is hidden; onVisibleWindow() adds that test.
bool Anchor::hasWindow() const {
    QWidget* const shown = host(*this);
    return shown && shown->isVisibleTo(shown->window());
}

QWidget* Anchor::window() const {
    QWidget* const shown = host(*this);
    return shown ? shown->window() : nullptr;
}

bool Anchor::onVisibleWindow() const {
    // The order matters: hasWindow() is false for a null host, so window() is not null by the time
    // it is dereferenced.
    return isLive() && hasWindow() && window()->isVisible();
}

QRect Anchor::frame() const {
    if (!isLive())
        return {};
    if (!isRow())
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const QRect rect = view->visualRect(index);
    // The row's rectangle is relative to the viewport. With the viewport at (10, 40) in the
    // window, a row at (0, 60) lands at (10, 100); its size is unchanged and not clipped to the
    // visible part.
    return QRect(view->viewport()->mapTo(view->window(), rect.topLeft()), rect.size());
}

bool Anchor::sameControl(const Anchor& other) const {
    if (isRow() != other.isRow())
        return false;
    return isRow() ? view == other.view && index == other.index : widget == other.widget;
}

AnchorRegistry::AnchorRegistry() = default;

AnchorRegistry& AnchorRegistry::shared() {
    static AnchorRegistry registry;
    return registry;
}

bool AnchorRegistry::requestedBy(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--uitest"));
}

bool AnchorRegistry::installIfRequested(const QStringList& arguments) {
    if (!requestedBy(arguments))
        return false;
    shared().install();
    return true;
}

void AnchorRegistry::install() {
    if (installed_)
        return;
    installed_ = true;
    // Needs the QApplication to exist already.
    qApp->installEventFilter(this);
    // Controls already on screen when the filter arrives.
    for (QWidget* widget : QApplication::allWidgets()) {
        // Hidden named widgets are passed on too: they get no entry yet, but their name changes
        // are watched from here on.
        if (!widget->objectName().isEmpty())
            registerWidget(widget);
        // Hidden views are left for their Show event, which registers their rows.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->isVisible())
            registerRows(view);
    }
}

void AnchorRegistry::enter(const QString& id, const Anchor& anchor, bool keep) {
    std::vector<Anchor>& list = registry_[id];
    // Removing the same control before appending moves it to the end, which marks it as the
    // latest. A row scrolled out of view stays, as its index is still valid. With keep false this
    // only removes.
    std::erase_if(list, [&](const Anchor& entry) {
        return (entry.isRow() ? entry.view.isNull() || !entry.index.isValid()
                              : entry.widget.isNull()) ||
               entry.sameControl(anchor);
    });
    if (keep)
        list.push_back(anchor);
}

void AnchorRegistry::registerWidget(QWidget* widget) {
    if (!widget || widget->objectName().isEmpty())
        return;
    watchName(widget);
    Anchor anchor;
    anchor.widget = widget;
    enter(widget->objectName(), anchor, anchor.hasWindow());
}

void AnchorRegistry::registerRows(QAbstractItemView* view) {
    if (!view || !view->model())
        return;
    watchModel(view);
    registerRowsUnder(view, QModelIndex());
}

// Walks the model depth first through column 0, collapsed branches included. A row without an
// identifier gets no entry, but its children are still visited.
void AnchorRegistry::registerRowsUnder(QAbstractItemView* view, const QModelIndex& parent) {
    const QAbstractItemModel* const model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString id = index.data(testIDRole).toString();
        if (!id.isEmpty()) {
            Anchor anchor;
            anchor.view = view;
            anchor.index = index;
            enter(id, anchor, view->isVisibleTo(view->window()));
        }
        registerRowsUnder(view, index);
    }
}

void AnchorRegistry::watchName(QWidget* widget) {
    if (widget->property(nameWatched).toBool())
        return;
    widget->setProperty(nameWatched, true);
    // The old identifier keeps its entry while the widget lives.
    connect(widget, &QObject::objectNameChanged, this,
            [this, guarded = QPointer<QWidget>(widget)] { registerWidget(guarded); });
}

void AnchorRegistry::watchModel(QAbstractItemView* view) {
    QAbstractItemModel* const model = view->model();
    if (view->property(modelWatched).value<QObject*>() == model)
        return;
    view->setProperty(modelWatched, QVariant::fromValue<QObject*>(model));
    // The model is only compared, not dereferenced. After the view has moved to another model,
    // signals from the old one are ignored.
    const auto again = [this, guarded = QPointer<QAbstractItemView>(view), model] {
        if (guarded && guarded->model() == model)
            registerRows(guarded);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, again);
    connect(model, &QAbstractItemModel::rowsMoved, this, again);
    connect(model, &QAbstractItemModel::modelReset, this, again);
    connect(model, &QAbstractItemModel::layoutChanged, this, again);
    connect(model, &QAbstractItemModel::dataChanged, this, again);
}

bool AnchorRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            registerWidget(widget);
            if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                registerRows(view);
        }
        break;
    default:
        break;
    }
    // Returning false lets the event go on to its target; the filter only observes.
    return false;
}

Anchor AnchorRegistry::resolve(const QString& id) const {
    const auto found = registry_.find(id);
    if (found == registry_.end() || found->second.empty())
        return {};
    const std::vector<Anchor>& list = found->second;
    // With A and C hidden and B on a visible window, the list [A, B, C] gives B; with none visible
    // it gives C, so the caller can still inspect its state.
    for (auto entry = list.rbegin(); entry != list.rend(); ++entry)
        if (entry->onVisibleWindow())
            return *entry;
    return list.back();
}

QString AnchorRegistry::whyNotFound(const QString& id) const {
    const auto found = registry_.find(id);
    if (found == registry_.end() || found->second.empty())
        return id + QStringLiteral(": no entry");
    QStringList states;
    for (const Anchor& entry : found->second)
        states.append(entryState(entry));
    return id + QStringLiteral(": ") + states.join(QStringLiteral("; "));
}

// Identifiers whose controls have all gone are included, with an empty anchor.
std::map<QString, Anchor> AnchorRegistry::anchors() const {
    std::map<QString, Anchor> resolved;
    for (const auto& [id, list] : registry_)
        resolved.emplace(id, resolve(id));
    return resolved;
}

std::vector<Anchor> AnchorRegistry::entries(const QString& id) const {
    const auto found = registry_.find(id);
    return found == registry_.end() ? std::vector<Anchor>{} : found->second;
}

} // namespace orvane::UITest
