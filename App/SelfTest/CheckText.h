// Texts the self-test's checks put in their details.
#pragma once

#include <QString>
#include <exception>

namespace orvane::SelfTest {

// value with exactly decimals digits after the point.
QString fixed(double value, int decimals);
// What a failure says: a resolver error's description, another exception's
// message, else "unknown error".
QString errorText(const std::exception_ptr& failure);

} // namespace orvane::SelfTest
