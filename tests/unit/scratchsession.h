// A session (session.h) in a scratch directory of its own (scratchdir.h),
// for the tests that run sentences which make and read files.
#pragma once
#include "scratchdir.h"
#include "session.h"

class ScratchSession : public SessionTest, public ScratchDirectory {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        enter();
    }
    void TearDown() override {
        leave();
        SessionTest::TearDown();
    }
};
