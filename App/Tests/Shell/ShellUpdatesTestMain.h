// The update feed server the update tests' main started for the process.
#pragma once

#include "FixtureServer.h"

orvane::fixtures::FixtureServer& updateFeedServer();
