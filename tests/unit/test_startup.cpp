// Start-up: the hooks through which the lower layers reach the higher ones.
#include <gtest/gtest.h>

#include "machine/startup.h"
#include "parallel/coprocessor.h"
#include "runtime/numbers.h"
#include "runtime/refderef.h"

namespace {
namespace test_startup {

namespace {

// Every test runs with the hooks installed, as a session does.
class HooksInstalled : public ::testing::Environment {
public:
    void SetUp() override { installhooks(); }
};
[[maybe_unused]] ::testing::Environment* const hooks = ::testing::AddGlobalTestEnvironment(new HooksInstalled);

double& elsewhere() {
    static double counted = 0;
    return counted;
}

}  // namespace

TEST(Startup, InstallHooksInstallsEveryHook) {
    jobrunner = nullptr;
    threadflops = elsewhere;
    functionscopehooks = FunctionScopeHooks{nullptr, nullptr};
    installhooks();
    EXPECT_NE(jobrunner, nullptr);
    EXPECT_EQ(&threadflops(), &myslot().flops);  // this thread's slot
    EXPECT_NE(functionscopehooks.release, nullptr);
    EXPECT_NE(functionscopehooks.retain, nullptr);
}

}  // namespace test_startup
}  // namespace
