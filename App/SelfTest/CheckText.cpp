#include "SelfTest/CheckText.h"

#include "Resolver/ResolverError.h"

namespace orvane::SelfTest {

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ResolverError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace orvane::SelfTest
