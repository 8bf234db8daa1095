// The Home page of a library without any entry: a call to add videos.
#pragma once

#include <QWidget>

namespace orvane {

struct ViewEnvironment;

class EmptyLibrary : public QWidget {
    Q_OBJECT
public:
    EmptyLibrary(const ViewEnvironment& env, QWidget* parent = nullptr);
};

} // namespace orvane
