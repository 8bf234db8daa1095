// The form of the automatic-download rules and of the collections kept
// downloaded. It keeps no copy of the rules: each control shows the stored
// value and writes only when the user acts on it (clicked, activated), into
// the library's organisation followed by saveOrganize(), so the download
// manager re-plans at once. A stored value that is not one of a picker's
// options leaves that picker blank.
#pragma once

#include "Models/OfflineRules.h"

#include <QGroupBox>
#include <QHash>
#include <QUuid>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace orvane {

class Library;

class OfflineRulesView : public QGroupBox {
    Q_OBJECT
public:
    // The Up Next counts the count picker offers.
    static const std::vector<int>& upNextCounts();
    static QString qualityLabel(DownloadQuality quality);

    OfflineRulesView(Library& library, std::vector<double> limits, QWidget* parent = nullptr);

private:
    void refresh();
    // Makes, keeps or drops the per-collection toggles to match the library.
    void followCollections();
    void changeRules(const std::function<void(OfflineRules&)>& change);

    Library& library_;
    std::vector<double> limits_;
    QCheckBox* upNextToggle_;
    QComboBox* upNextCount_;
    QCheckBox* watchLater_;
    QVBoxLayout* collectionsLayout_;
    std::vector<std::pair<QUuid, QCheckBox*>> collections_;
    QCheckBox* removeFinished_;
    QComboBox* limit_;
    QComboBox* quality_;
};

} // namespace orvane
