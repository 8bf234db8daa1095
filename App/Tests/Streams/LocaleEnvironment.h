// Makes a test program take its locale from the environment, as the
// application does, so that the playlist tests can run under a locale that
// writes numbers with a decimal comma. With ORVANE_EXPECT_DECIMAL_COMMA set,
// it checks that the locale really does.
#pragma once

#include <QLocale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace orvane::testsupport {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale::system());
        if (std::getenv("ORVANE_EXPECT_DECIMAL_COMMA")) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 1.5);
            ASSERT_STREQ(text, "1,5") << "the C locale does not write a decimal comma";
            ASSERT_EQ(QLocale().toString(1.5), QStringLiteral("1,5"))
                << "the Qt locale does not either";
        }
    }
};

} // namespace orvane::testsupport
