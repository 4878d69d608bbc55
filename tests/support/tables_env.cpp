// Builds the static tables once before any test runs.
#include <gtest/gtest.h>

#include "position/tables.h"

namespace {

class StaticTables : public ::testing::Environment {
 public:
  void SetUp() override { init_static_tables(); }
};

::testing::Environment* const static_tables = ::testing::AddGlobalTestEnvironment(new StaticTables);

}  // namespace
