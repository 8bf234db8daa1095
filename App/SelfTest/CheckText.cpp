/*
 * Turns numbers and stored exceptions into detail text, leaving the wording of a failure to
 * ResolverError.
 */
#include "SelfTest/CheckText.h"

#include "Resolver/ResolverError.h"

namespace orvane::SelfTest {

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString errorText(const std::exception_ptr& failure) {
    return ResolverError::describe(failure);
}

} // namespace orvane::SelfTest
