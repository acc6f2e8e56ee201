#include "selfupdate/program_version.h"

#include <gtest/gtest.h>

#include <stdexcept>

using varnel::selfupdate::compare_versions;

TEST(ProgramVersion, ComparesNumericallyElementByElement) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"2.7.0", "2.7.0", 0},
        {"2.10.0", "2.9.9", 1},
        {"2.9.9", "2.10.0", -1},
        {"2.7", "2.7.0", -1},
        {"2.7.1", "2.7", 1},
        {"2-8-0", "2.8.0", 0},
        {"02.7.0", "2.7.0", 0},
        {"3.0.0", "2.99.99", 1},
        {"2.7.0.1", "2.7.0", 1},
        {"12345678901234567890.1", "12345678901234567889.9", 1},
        // Blanks around a part and a plus sign are allowed in a whole number.
        {"2.8.0 ", "2.8.0", 0},
        {" 2. 10 .0", "2.9.9", 1},
        {"2.+8.0", "2.8.0", 0},
        {"2.8.0\n", "2.7.0", 1},
    };
    for (const auto& c : cases) {
        int got = compare_versions(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(ProgramVersion, TextThatIsNoVersionDoesNotCompare) {
    for (const char* bad :
         {"", "2.x.0", "2..0", "v2.8.0", "2.8.0-beta", "2.+.0", "2.8 0", "2.++8"}) {
        EXPECT_THROW(compare_versions(bad, "2.7.0"), std::invalid_argument) << bad;
    }
}
