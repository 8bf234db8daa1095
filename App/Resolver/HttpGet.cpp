#include "Resolver/HttpGet.h"

#include "Platform/Async/Worker.h"

namespace orvane::Resolver {

QCoro::Task<HttpResponse> httpGet(HttpRequest request) {
    // The work and the task are named locals: g++ 12 destroys the moved-from
    // request of a lambda written inside a co_await expression a second time
    // once the coroutine resumes (Http::fetchAsync is written that way).
    auto work = [request = std::move(request)] {
        return Http::fetch(request);
    };
    auto fetching = runOnWorker(std::move(work), Http::workerPool());
    co_return co_await fetching;
}

} // namespace orvane::Resolver
