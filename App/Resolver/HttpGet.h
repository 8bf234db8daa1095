// The resolver's awaitable GET on the HTTP client's worker pool.
#pragma once

#include "Platform/Http/HttpClient.h"

#include <QCoroTask>

namespace orvane::Resolver {

// Http::fetch of request on Http::workerPool(), awaited from the calling
// thread. Throws HttpError; an error status is a response.
QCoro::Task<HttpResponse> httpGet(HttpRequest request);

} // namespace orvane::Resolver
