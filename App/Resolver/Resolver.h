// Everything the resolver offers, for callers that want all of it.
#pragma once

#include "Resolver/CaptionChoice.h"
#include "Resolver/LinkKind.h"
#include "Resolver/OtherSites.h"
#include "Resolver/Resolution.h"
#include "Resolver/Resolved.h"
#include "Resolver/ResolverError.h"
#include "Resolver/UserLocale.h"
