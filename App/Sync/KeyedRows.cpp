/*
 * Reconciles a set of widgets with a list of keys: stale rows go first, then missing ones are made
 * and all are updated, and the layout is put in order last.
 */
#include "Sync/KeyedRows.h"

#include <QVBoxLayout>

namespace orvane {

KeyedRows::KeyedRows(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

// Keys must be unique, as each has a single widget.
void KeyedRows::show(const QStringList& keys, const Make& make, const Update& update) {
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (keys.contains(it->first)) {
            ++it;
            continue;
        }
        layout_->removeWidget(it->second);
        delete it->second;
        it = rows_.erase(it);
    }
    for (const QString& key : keys) {
        if (!rows_.contains(key))
            rows_.emplace(key, make(key, this));
        update(rows_.at(key), key);
    }
    if (keys != keys_) {
        // From A, B, C to C, A, B only C moves; the others then already match. New rows have index
        // -1 and are inserted.
        for (int index = 0; index < keys.size(); ++index) {
            QWidget* row = rows_.at(keys[index]);
            if (layout_->indexOf(row) != index) {
                layout_->removeWidget(row);
                layout_->insertWidget(index, row);
            }
        }
        keys_ = keys;
    }
    for (const auto& [key, row] : rows_)
        row->setVisible(true);
}

QWidget* KeyedRows::row(const QString& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second;
}

} // namespace orvane
