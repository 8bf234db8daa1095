// A column of row widgets keyed by id. Each update makes rows only for new
// keys, keeps the widgets of the keys that stay (so focus, hover and the
// scroll position survive a poll), drops the others and puts the rows in
// the order given.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

class QVBoxLayout;

namespace orvane {

class KeyedRows : public QWidget {
    Q_OBJECT
public:
    explicit KeyedRows(QWidget* parent = nullptr);

    using Make = std::function<QWidget*(const QString& key, QWidget* parent)>;
    using Update = std::function<void(QWidget* row, const QString& key)>;
    // Shows one row per key, in order; update runs on every shown row.
    void show(const QStringList& keys, const Make& make, const Update& update);

    QWidget* row(const QString& key) const;
    const QStringList& keys() const { return keys_; }

private:
    QVBoxLayout* layout_;
    std::map<QString, QWidget*> rows_;
    QStringList keys_;
};

} // namespace orvane
