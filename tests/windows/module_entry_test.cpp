// The module's entry functions, its definition record and its parameter
// procedure, met as the host meets them: through the loaded file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "editor/instance/denoiser_instance.h"
#include "editor/records/host_interface.h"

namespace {

// What the host's side of the table saw.
struct HostSide {
  // Set by a test before it calls init_, to make registerFilter answer with null.
  bool refuse = false;
  int registrations = 0;
  HostModule* module = nullptr;
  // Points at the record the module passed in, while `copy` is the host's own; the address of
  // `copy` is the handle given back.
  FilterDefinition* definition = nullptr;
  int recordSize = 0;
  FilterDefinition copy{};
  std::vector<FilterDefinition*> removed;
};

// The callbacks are plain functions without a context argument, so what they see goes into this
// one object, which SetUp resets for each test.
HostSide host;

// Notes the call even when it is going to refuse, so a test can tell a refused registration from
// one that was never tried.
FilterDefinition* TAVIK_CDECL registerFilter(HostModule* module, FilterDefinition* definition,
                                             int recordSize) {
  ++host.registrations;
  host.module = module;
  host.definition = definition;
  host.recordSize = recordSize;
  if (host.refuse) return nullptr;
  host.copy = *definition;
  host.copy.module = module;
  return &host.copy;
}

void TAVIK_CDECL removeFilter(FilterDefinition* handle) { host.removed.push_back(handle); }

const HostFunctions hostFunctions = {registerFilter, removeFilter};

// Each test loads the file afresh, so the module starts as if just installed.
class ModuleEntry : public testing::Test {
 protected:
  // The host side is cleared before the file is loaded, so nothing seen in an earlier test is
  // counted in this one.
  void SetUp() override {
    host = HostSide{};
    library_ = LoadLibraryA(TAVIK_MODULE_PATH);
    ASSERT_NE(library_, nullptr);
    record_.instanceHandle = library_;
    init_ = reinterpret_cast<ModuleInitProc>(
        reinterpret_cast<void*>(GetProcAddress(library_, "VirtualdubFilterModuleInit2")));
    deinit_ = reinterpret_cast<ModuleDeinitProc>(
        reinterpret_cast<void*>(GetProcAddress(library_, "VirtualdubFilterModuleDeinit")));
    ASSERT_NE(init_, nullptr);
    ASSERT_NE(deinit_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when the handle may still be null.
    if (library_ != nullptr) FreeLibrary(library_);
  }

  HMODULE library_ = nullptr;
  HostModule record_{};
  ModuleInitProc init_ = nullptr;
  ModuleDeinitProc deinit_ = nullptr;
};

TEST_F(ModuleEntry, RefusedRegistrationReturnsOneAndLeavesTheVersionsAlone) {
  host.refuse = true;
  // Unlikely starting values, different from each other, so that any write to either version would
  // show.
  int interfaceVersion = -7;
  int compatibleVersion = -9;
  EXPECT_EQ(init_(&record_, &hostFunctions, &interfaceVersion, &compatibleVersion), 1);
  EXPECT_EQ(interfaceVersion, -7);
  EXPECT_EQ(compatibleVersion, -9);
  EXPECT_EQ(host.registrations, 1);
  deinit_(&record_, &hostFunctions);
  EXPECT_TRUE(host.removed.empty()) << "nothing was registered, so nothing is removed";
}

TEST_F(ModuleEntry, RegistrationWritesTheVersionsAndRemovalGetsItsHandle) {
  int interfaceVersion = 0;
  int compatibleVersion = 0;
  EXPECT_EQ(init_(&record_, &hostFunctions, &interfaceVersion, &compatibleVersion), 0);
  EXPECT_EQ(interfaceVersion, 8);
  EXPECT_EQ(compatibleVersion, 4);
  EXPECT_EQ(host.registrations, 1);
  EXPECT_EQ(host.module, &record_);
  // 22 slots of 4 bytes each make 88, the size that the slot test below also relies on.
  EXPECT_EQ(host.recordSize, 88);
  EXPECT_TRUE(host.removed.empty());
  deinit_(&record_, &hostFunctions);
  // The module must hand back the pointer that registration returned, which is the host's copy,
  // not the address of its own definition.
  EXPECT_EQ(host.removed, std::vector<FilterDefinition*>{&host.copy});
}

TEST_F(ModuleEntry, DefinitionRecordNamesTheFilterAndItsProcedures) {
  int versions[2] = {};
  ASSERT_EQ(init_(&record_, &hostFunctions, &versions[0], &versions[1]), 0);
  const FilterDefinition& definition = *host.definition;
  EXPECT_STREQ(definition.name, "Tavik Denoiser");
  EXPECT_STREQ(definition.description, "Denoise video with an advanced algorithm.");
  EXPECT_STREQ(definition.maker, TAVIK_EXPECTED_MAKER);
  EXPECT_EQ(definition.instanceSize, static_cast<int>(sizeof(DenoiserInstance)));

  // Views the whole record as an array of pointers, so the test can check which slots are filled
  // without naming each member. Plain numbers such as instanceSize are seen the same way and count
  // as filled when they are not zero.
  void* slots[22];
  static_assert(sizeof slots == sizeof(FilterDefinition), "22 pointer-sized slots");
  std::memcpy(slots, &definition, sizeof slots);
  const bool filled[22] = {false, false, false, true, true, true, false, true,  true,  false, true,
                           true,  true,  false, true, true, true, true,  false, false, false, true};
  for (int slot = 0; slot < 22; ++slot) {
    // Slots are counted from 1 in the message, so index 3 is reported as slot 4.
    EXPECT_EQ(slots[slot] != nullptr, filled[slot]) << "slot " << slot + 1;
  }
  deinit_(&record_, &hostFunctions);
}

TEST_F(ModuleEntry, ParamAsksForASeparateDestinationWhateverTheRecordHolds) {
  int versions[2] = {};
  ASSERT_EQ(init_(&record_, &hostFunctions, &versions[0], &versions[1]), 0);
  FilterActivation empty{};
  FilterActivation garbage;
  // With 0xA5 in each byte the pointers inside are meaningless, so a procedure that followed one
  // would most likely crash. The same answer for both records shows that it does not depend on
  // their contents.
  std::memset(&garbage, 0xA5, sizeof garbage);
  EXPECT_EQ(host.definition->paramProc(&empty, &hostFunctions), 1);
  EXPECT_EQ(host.definition->paramProc(&garbage, &hostFunctions), 1);
  deinit_(&record_, &hostFunctions);
}

}  // namespace
