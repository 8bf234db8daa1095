// Where the UI test finds the controls it aims at: every named widget (its
// objectName is its test identifier) and every item-view row that carries
// an identifier under testIDRole, registered as it comes on screen. Only
// installed under "--uitest"; a normal run carries no registry entries.
#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <vector>

namespace orvane::UITest {

// One registered control: a widget, or a row of an item view reached by its
// model index. Never keeps what it refers to alive.
struct Anchor {
    QPointer<QWidget> widget;         // a named widget; null for a row
    QPointer<QAbstractItemView> view; // the row's view
    QPersistentModelIndex index;      // the row

    bool isRow() const { return !view.isNull(); }
    // The widget exists; a row's view exists, its index is valid and the row
    // lies (at least partly) in the viewport.
    bool isLive() const;
    // The widget (or the row's view) is shown within its window.
    bool hasWindow() const;
    QWidget* window() const;
    // hasWindow() and the window itself is visible.
    bool onVisibleWindow() const;
    // The control's frame in its window's coordinates (top-left origin).
    QRect frame() const;
    bool sameControl(const Anchor& other) const;
};

class AnchorRegistry final : public QObject {
    Q_OBJECT
public:
    AnchorRegistry();

    // The process's registry (the one the UI test reads).
    static AnchorRegistry& shared();
    // True when an argument equals "--uitest" exactly.
    static bool requestedBy(const QStringList& arguments);
    // Installs the shared registry's application filter when arguments ask
    // for the UI test; returns whether it did. Safe to call more than once.
    static bool installIfRequested(const QStringList& arguments);

    // Watches the application from now on: named widgets on Show, Hide,
    // ParentChange and name changes; item views' identifier rows as the view
    // shows and as rows appear or change.
    void install();

    // Registration of one control under its current identifier: older
    // entries of the same control and dead ones go, the control is appended
    // when it is shown within its window. An identifier once seen stays.
    void registerWidget(QWidget* widget);
    void registerRows(QAbstractItemView* view);

    // The anchor of id: the latest registered one on a visible window, else
    // the last registered whatever its state, else an empty anchor.
    Anchor resolve(const QString& id) const;
    // Every identifier seen so far with its resolution.
    std::map<QString, Anchor> anchors() const;
    // The registered entries of id in registration order (tests).
    std::vector<Anchor> entries(const QString& id) const;
    // Why id has no anchor on a visible window, for the log of a run that
    // could not find it: each entry's state, down to the ancestor that hides
    // it or the window that is not shown.
    QString whyNotFound(const QString& id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter(const QString& id, const Anchor& anchor, bool keep);
    void watchName(QWidget* widget);
    void watchModel(QAbstractItemView* view);
    void registerRowsUnder(QAbstractItemView* view, const QModelIndex& parent);

    std::map<QString, std::vector<Anchor>> registry_;
    bool installed_ = false;
};

} // namespace orvane::UITest
