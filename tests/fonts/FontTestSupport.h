// Shared set-up of the font tests: each test starts and ends with an empty registry of
// named objects, so installed lists, hand-made lists and the FreeType cache never leak
// from one test into the next.
#pragma once

#include <gtest/gtest.h>

#include "swf/io/BufManager.h"

class FontRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { CSingletonRegistry::Clear(); }
    void TearDown() override { CSingletonRegistry::Clear(); }
};
