// Everything the resolver offers, for callers that want all of it.
#pragma once

#include "Resolver/CaptionChoice.h"
#include "Resolver/CaptionCues.h"
#include "Resolver/Comments.h"
#include "Resolver/Confirmation.h"
#include "Resolver/LinkKind.h"
#include "Resolver/Listings.h"
#include "Resolver/OtherSites.h"
#include "Resolver/Resolution.h"
#include "Resolver/Resolved.h"
#include "Resolver/ResolverError.h"
#include "Resolver/SegmentedCaptions.h"
#include "Resolver/SkipSegments.h"
#include "Resolver/Transcript.h"
#include "Resolver/UserLocale.h"
