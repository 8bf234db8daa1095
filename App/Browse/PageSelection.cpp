/*
 * Keeps a set of ids and emits changed() only when a write really alters it, so listeners are not
 * woken by repeated or ignored writes. Readers that need an order pass in the page's.
 */
#include "Browse/PageSelection.h"

#include <algorithm>

namespace orvane {

void PageSelection::set(QSet<QString> ids) {
    if (constant_ || ids == ids_)
        return;
    ids_ = std::move(ids);
    emit changed();
}

void PageSelection::insert(const QString& id) {
    if (constant_ || ids_.contains(id))
        return;
    ids_.insert(id);
    emit changed();
}

void PageSelection::remove(const QString& id) {
    if (constant_ || !ids_.remove(id))
        return;
    emit changed();
}

QStringList PageSelection::inOrder(const QStringList& order) const {
    QStringList result;
    for (const QString& id : order)
        if (ids_.contains(id))
            result.append(id);
    return result;
}

QStringList PageSelection::inOrderThenRest(const QStringList& order) const {
    QStringList result = inOrder(order);
    const QSet<QString> onPage(result.begin(), result.end());
    QStringList rest;
    for (const QString& id : ids_)
        if (!onPage.contains(id))
            rest.append(id);
    // QSet iterates in no fixed order, so the rest is sorted to give a stable result: ids {x, c,
    // a} with order [c, b, a] give [c, a, x].
    std::sort(rest.begin(), rest.end());
    result.append(rest);
    return result;
}

} // namespace orvane
