// What each job's status listener offers: the service sends one message per
// progress snapshot and per log line of the task, in the order the task wrote
// them, without waiting for an answer.
#pragma once

#include "TrelixServiceFramework/FFmpegProgress.h"
#include "TrelixServiceFramework/FFmpegStatus.h"

namespace trelix {

class TrelixStatusProtocol {
public:
    virtual ~TrelixStatusProtocol() = default;
    virtual void progress(FFmpegProgress progress) = 0;
    virtual void status(FFmpegStatus status) = 0;
};

} // namespace trelix
