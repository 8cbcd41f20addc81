#include "synth/WavetableBanks.h"

#include "LiteralBankGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Index of the first differing sample, or -1.
long firstDifference (const float* a, const float* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return (long) i;

    return -1;
}

class FastGeneratorMatchesLiteral : public ::testing::TestWithParam<int> {};

TEST_P (FastGeneratorMatchesLiteral, SampleForSample)
{
    const auto index = GetParam();
    const auto expected = literal::buildBank (index);

    std::vector<float> fast (WavetableBanks::samplesPerBank, -7.0f);
    WavetableBanks::buildBank (fast.data(), index);

    const auto at = firstDifference (fast.data(), expected.data(), expected.size());
    EXPECT_EQ (at, -1) << WavetableBanks::getBankName (index) << ": mip " << at / (256 * 2048)
                       << " frame " << (at / 2048) % 256 << " sample " << at % 2048;
}

INSTANTIATE_TEST_SUITE_P (Banks, FastGeneratorMatchesLiteral, ::testing::Values (0, 2, 8, 11));
} // namespace
