#include <gtest/gtest.h>
TEST(Kill, Placeholder) {}
