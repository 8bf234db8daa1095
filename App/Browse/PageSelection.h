// The multiple selection of a video list page: a plain set of library ids
// with no anchor and no order (every order comes from the page), shared by
// the page's cards, its table and its selection bar. A constant selection
// (the Home shelves) ignores every write.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orvane {

class PageSelection : public QObject {
    Q_OBJECT
public:
    explicit PageSelection(bool constant = false, QObject* parent = nullptr)
        : QObject(parent), constant_(constant) {}

    const QSet<QString>& ids() const { return ids_; }
    bool contains(const QString& id) const { return ids_.contains(id); }
    bool isEmpty() const { return ids_.isEmpty(); }
    bool isConstant() const { return constant_; }

    void set(QSet<QString> ids);
    void insert(const QString& id);
    void remove(const QString& id);
    void clear() { set({}); }

    // The members that occur in order, in that order.
    QStringList inOrder(const QStringList& order) const;
    // The members in order, then the members not in it, ascending.
    QStringList inOrderThenRest(const QStringList& order) const;

signals:
    void changed();

private:
    bool constant_;
    QSet<QString> ids_;
};

} // namespace orvane
