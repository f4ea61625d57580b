// The main() of every test program.
//
// Device libraries choose where a search or a setting broadcast goes from VLA_SEARCH_SCOPE. Tests may
// only ever reach loopback (or namespaces they build themselves, which set their own scope inside),
// so the scope is pinned here, before any test runs, whatever the caller's environment says.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::setenv("VLA_SEARCH_SCOPE", "loopback", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
