// Opens the Settings window each time the model's settings counter is
// raised; being made is no raise.
#pragma once

#include <QObject>

namespace orvane {

struct ViewEnvironment;

class OpenSettingsOnTick : public QObject {
    Q_OBJECT
public:
    OpenSettingsOnTick(const ViewEnvironment& env, QObject* parent);
};

} // namespace orvane
