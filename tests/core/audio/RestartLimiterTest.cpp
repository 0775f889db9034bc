/*
 * Drives the restart limiter with a hand-set clock and checks which restarts in a series it
 * admits.
 */
#include "audio/RestartLimiter.h"

#include <gtest/gtest.h>

#include <vector>

using lark::RestartLimiter;

TEST(RestartLimiter, AdmitsThreeWithinAnyTenSecondsAndForgetsRefusals)
{
    struct Case {
        const char *name;
        std::vector<double> at;
        std::vector<bool> admitted;
    };
    // In the fourth case, at 10.5 the restart at 0 has aged out and only 1 and 2 count. Had the
    // refusals at 9 and 9.5 been recorded, 10.5 would be refused too.
    const Case cases[] = {
        {"fourth within the window is refused", {0, 1, 2, 3}, {true, true, true, false}},
        {"aged-out restarts make room again", {0, 1, 2, 3, 10.5}, {true, true, true, false, true}},
        {"exactly ten seconds old has aged out", {0, 1, 2, 10}, {true, true, true, true}},
        {"a refusal is not recorded", {0, 1, 2, 9, 9.5, 10.5, 11.5}, {true, true, true, false, false, true, true}},
        {"a burst after a long pause", {0, 20, 20, 20, 20}, {true, true, true, true, false}},
    };
    for (const Case &c : cases) {
        double now = 0;
        // The lambda captures now by reference, so assigning it moves the limiter's clock.
        RestartLimiter limiter([&] { return now; });
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            now = c.at[i];
            EXPECT_EQ(limiter.admit(), c.admitted[i]) << c.name << ", change at " << now;
        }
    }
}
