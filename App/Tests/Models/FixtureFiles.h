// Reads the JSON fixtures that show each record's exact form.
#pragma once

#include "Platform/Json/Json.h"

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>

namespace orvane::testing {

inline json::Value fixture(const std::string& name) {
    QFile file(QStringLiteral(MODELS_FIXTURES_DIR "/") + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read fixture " + name);
    // In file order: tests compare what records write against these files.
    return json::parseInOrder(file.readAll());
}

} // namespace orvane::testing
