// The conversion settings in a real settings file.
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "convert/ConvertSettings.h"
#include "corvutil/CorvReg.h"

namespace velmora {
namespace {

using testing::EnvGuard;
using testing::TempFolder;

TEST(ConvertSettings, DefaultsThenWhatWasWritten) {
    TempFolder folder;
    const std::string path = folder / "registry.reg";
    // Points the settings at a file in the temp folder, so this test reads and writes only that
    // file.
    EnvGuard env{"VELMORA_REGISTRY", path.c_str()};

    // A build without conversion reads "ConvertOnCopy" as off whatever is stored.
    const bool on = ConversionBuiltIn();
    // With nothing written yet: conversion as the build allows, 256 kbit/s and 0 workers.
    EXPECT_EQ(ReadConvertSettings(), (TConvertSettings{on, 256, 0}));
    WriteConvertSettings({false, 320, 3});
    EXPECT_EQ(ReadConvertSettings(), (TConvertSettings{false, 320, 3}));
    // 320 is 140 in hex, so the rate is stored as a plain DWORD.
    EXPECT_NE(testing::ReadText(path).find("\"Mp3BitRate\"=dword:00000140"), std::string::npos);
    WriteConvertSettings({true, 192, 2});
    // Written as true but read as on, so a build without conversion still reads it as off.
    EXPECT_EQ(ReadConvertSettings(), (TConvertSettings{on, 192, 2}));
    EXPECT_NE(testing::ReadText(path).find("\"ConvertOnCopy\"=dword:00000001"), std::string::npos);
}

// Each case is a stored rate and worker count with what they read back as. 160 and 0 are not
// offered rates and read as 256, while -2 and 100000 workers read as 0. 256 workers is the largest
// kept as is.
TEST(ConvertSettings, ValuesOutsideTheOfferReadAsDefaults) {
    TempFolder folder;
    const std::string path = folder / "registry.reg";
    EnvGuard env{"VELMORA_REGISTRY", path.c_str()};
    const struct {
        int32_t StoredRate, StoredWorkers;
        int32_t Rate;
        unsigned Workers;
    } cases[] = {{128, 1, 128, 1}, {160, -2, 256, 0}, {0, 100000, 256, 0}, {192, 256, 192, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.StoredRate);
        WriteRegInteger(kConvertSection, kMp3BitRateValue, c.StoredRate);
        WriteRegInteger(kConvertSection, kConvertWorkersValue, c.StoredWorkers);
        EXPECT_EQ(ReadConvertSettings().BitRate, c.Rate);
        EXPECT_EQ(ReadConvertSettings().Workers, c.Workers);
    }
    // 224 lies between offered rates but is not one of them.
    EXPECT_FALSE(IsOfferedBitRate(224));
    EXPECT_TRUE(IsOfferedBitRate(192));
}

}  // namespace
}  // namespace velmora
