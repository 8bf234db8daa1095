// The changes the churn program makes to a library, step by step, and the
// library they lead to: a test that kills the program at any moment can
// tell what the folder must hold after the last step it reported.
#pragma once

#include <QString>
#include <cstdint>
#include <map>

namespace orvane::churn {

enum class Kind { add, remove, position };

struct Step {
    Kind kind;
    QString id;
    double position = 0;
};

inline QString idOf(int n) {
    return QStringLiteral("churn%1").arg(n, 7, 10, QLatin1Char('0'));
}

// id → position of every entry.
using Model = std::map<QString, double>;

// Step s on the library model holds: every fifth adds a video, every
// thirteenth removes one, the others save a position.
inline Step stepOn(const Model& model, int s) {
    if (s % 5 == 0 || model.empty())
        return {Kind::add, idOf(s), 0};
    auto pick = model.begin();
    std::advance(pick, static_cast<long>((std::uint64_t(s) * 2654435761u) % model.size()));
    if (s % 13 == 0)
        return {Kind::remove, pick->first, 0};
    return {Kind::position, pick->first, double(s)};
}

inline void applyStep(Model& model, const Step& step) {
    switch (step.kind) {
    case Kind::add:
        model.emplace(step.id, 0.0);
        break;
    case Kind::remove:
        model.erase(step.id);
        break;
    case Kind::position:
        model[step.id] = step.position;
        break;
    }
}

// The model after steps 1 to last.
inline Model after(int last) {
    Model model;
    for (int s = 1; s <= last; ++s)
        applyStep(model, stepOn(model, s));
    return model;
}

} // namespace orvane::churn
