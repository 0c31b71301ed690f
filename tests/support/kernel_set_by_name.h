// A test over each kernel set of any build, by name: a set this build or
// processor lacks is skipped with the reason, never passed over.
#pragma once

#include <gtest/gtest.h>

#include "engine/kernels.h"

class KernelSetByName : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    set_ = kernelSetNamed(GetParam());
    if (set_ == nullptr) GTEST_SKIP() << GetParam() << ": " << kernelSetAbsence(GetParam());
  }
  const EngineKernels& set() const { return *set_; }

 private:
  const EngineKernels* set_ = nullptr;
};
