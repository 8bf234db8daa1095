// The "Rules" box of the iPhone & iPad page: which videos are sent by
// themselves, when they are taken off again, the size limit and a note on
// the format. It shows the engine's rules as they are now and writes a
// change only when the user makes one: the new rules, the local state file,
// then an immediate poll.
#pragma once

#include "OrvaneSync/SyncRules.h"

#include <QGroupBox>
#include <QPointer>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;

namespace orvane {

class KeyedRows;
class Sync;
struct ViewEnvironment;

class SyncRulesView : public QGroupBox {
    Q_OBJECT
public:
    static inline const std::vector<int> upNextCounts{1, 2, 3, 5, 10};
    static inline const std::vector<double> defaultLimits{5, 10, 15, 25, 50, 100, 200};

    SyncRulesView(const ViewEnvironment& env, Sync& sync,
                  std::vector<double> limits = defaultLimits, QWidget* parent = nullptr);

    // The collection toggle of the id text; none when it has none.
    QCheckBox* collectionToggle(const QString& id) const;
    QStringList collectionIDs() const;

    void refresh();

private:
    void change(const std::function<void(sync::SyncRules&)>& edit);

    const ViewEnvironment& env_;
    QPointer<Sync> sync_;
    std::vector<double> limits_;
    QCheckBox* upNext_;
    QComboBox* upNextCount_;
    KeyedRows* collections_;
    QCheckBox* acceptLinks_;
    QCheckBox* removeFinished_;
    QComboBox* limit_;
};

} // namespace orvane
