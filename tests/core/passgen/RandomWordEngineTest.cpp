/*
 * Checks how the engine builds a 32-bit word: one request of four bytes, lowest byte first, so 01
 * 02 03 04 gives 0x04030201.
 */
#include "core/passgen/RandomWordEngine.h"

#include <gtest/gtest.h>

#include "ScriptedSource.h"

TEST(RandomWordEngineTest, ReadsFourBytesLittleEndianPerWord) {
    ScriptedSource source({0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80});
    RandomWordEngine engine(source);

    EXPECT_EQ(engine(), 0x04030201u);
    EXPECT_EQ(engine(), 4294967295u);
    EXPECT_EQ(engine(), 0x80000000u);
    EXPECT_EQ(source.Calls(), 3u);
    EXPECT_EQ(source.Remaining(), 0u);
}
