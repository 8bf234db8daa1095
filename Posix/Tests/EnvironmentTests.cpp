// Building a child's exact environment from a base.
#include "Posix/Environment.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace orvane::posix {
namespace {

// Checks that building an environment from a base list changes just the entry whose whole name
// matches, and that the form without a base starts from this process's own variables. The first
// test works on a fixed list; the second sets a real variable, replaces it in the result and
// unsets it at the end.
TEST(EnvironmentTest, AVariableIsReplacedAddedOrRemovedByItsWholeName) {
    const std::vector<std::string> base{"PATH=/bin", "PATHEXT=.x", "HOME=/h"};
    const struct {
        const char* name;
        std::optional<std::string> value;
        std::vector<std::string> expected;
    } cases[] = {
        {"PATH", "/usr/bin", {"PATHEXT=.x", "HOME=/h", "PATH=/usr/bin"}},
        {"PATH", std::nullopt, {"PATHEXT=.x", "HOME=/h"}},
        {"NEW", "", {"PATH=/bin", "PATHEXT=.x", "HOME=/h", "NEW="}},
        {"PAT", std::nullopt, base},
    };
    for (const auto& c : cases) {
        // A null pointer asks for removal, while a pointer to an empty string yields "NEW=", so
        // absent and empty stay distinct.
        EXPECT_EQ(environmentWith(base, c.name, c.value ? &*c.value : nullptr), c.expected)
            << c.name;
    }
}

TEST(EnvironmentTest, TheProcessEnvironmentIsTheBaseByDefault) {
    ASSERT_EQ(::setenv("ORVANE_POSIX_TEST_VALUE", "old", 1), 0);
    const std::string value = "new";
    const auto environment = environmentWith("ORVANE_POSIX_TEST_VALUE", &value);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "ORVANE_POSIX_TEST_VALUE=new"), 1);
    EXPECT_EQ(std::count(environment.begin(), environment.end(), "ORVANE_POSIX_TEST_VALUE=old"), 0);
    // The variable is already set, so replacing it must leave the number of entries as it was.
    EXPECT_EQ(environment.size(), currentEnvironment().size());
    ::unsetenv("ORVANE_POSIX_TEST_VALUE");
}

} // namespace
} // namespace orvane::posix
