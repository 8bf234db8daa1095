// Runs a model's open of a link to its end, for tests that wait on it.
#pragma once

#include "Player/PlayerModel.h"
#include "TaskOutcome.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace orvane::testing {

// model.open(link), waited for up to timeoutMs; true when it ended. The
// flag is shared so that an open ending after a time-out writes nowhere
// stale.
inline bool openToTheEnd(PlayerModel& model, QString link, int timeoutMs = 15000) {
    const auto done = std::make_shared<bool>(false);
    auto run = [](PlayerModel* model, QString link, std::shared_ptr<bool> done) -> QCoro::Task<> {
        auto opening = model->open(std::move(link));
        co_await opening;
        *done = true;
    };
    run(&model, std::move(link), done);
    return waitUntil([&] { return *done; }, timeoutMs);
}

} // namespace orvane::testing
