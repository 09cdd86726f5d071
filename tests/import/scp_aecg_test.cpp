// SCP-ECG and HL7 aECG files written here, read through libbiosig: a file
// stored with a subtracted reference beat is refused, a lead never gives a
// sample past its rhythm data, an aECG file without its XML declaration is read.

#include <gtest/gtest.h>

#include <filesystem>

#include "control/import_command.h"
#include "recording/import/biosig_reader.h"
#include "recording/import/scp_sections.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

TEST(ScpSections, WhatTheSectionsSay) {
    std::string why;
    auto plain = readScpLayout(testing::scpFile(600, 600), why);
    ASSERT_TRUE(plain) << why;
    EXPECT_FALSE(plain->referenceBeatSubtracted);
    EXPECT_EQ(plain->samplesPromised, 600);
    EXPECT_EQ(plain->samplesHeld, 600);
    auto phantom = readScpLayout(testing::scpFile(601, 600), why);
    ASSERT_TRUE(phantom) << why;
    EXPECT_EQ(phantom->samplesPromised, 601);
    EXPECT_EQ(phantom->samplesHeld, 600);
    auto subtracted = readScpLayout(testing::scpFile(600, 600, true), why);
    ASSERT_TRUE(subtracted) << why;
    EXPECT_TRUE(subtracted->referenceBeatSubtracted);
    EXPECT_TRUE(looksLikeScp(testing::scpFile(600, 600)));
    EXPECT_FALSE(readScpLayout(testing::scpFile(600, 600).substr(0, 40), why));
    EXPECT_EQ(why, "the SCP-ECG file's section 0 does not point at its sections");
}

TEST(ScpRecord, NoSamplePastTheRhythmData) {
    // The definition promises 601 samples of each lead, the data hold 600:
    // the lead ends at 600, and its values are its own.
    ScratchDir dir;
    std::string path = dir.write("p.scp", testing::scpFile(601, 600)).string();
    auto record = openBiosigRecord(path);
    ASSERT_TRUE(record.ok()) << record.error();
    ASSERT_EQ(record.value()->channels().size(), 2u);
    EXPECT_EQ(record.value()->channels()[0].sampleCount, 600);
    auto values = record.value()->read({{0, 595, 5}, {1, 0, 2}});
    ASSERT_TRUE(values.ok()) << values.error();
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(values.value()[0][i], 5 * (100 + 595 + i), 1e-6) << i;
    EXPECT_NEAR(values.value()[1][1], 5 * 201, 1e-6);
}

TEST(ScpRecord, ASubtractedReferenceBeatIsReadByTheImportsOwnReader) {
    // Once refused (libbiosig does not add the beat back): the import's own
    // reader reads it; section 4 lists no beat, so the values are the file's.
    ScratchDir dir;
    std::string path = dir.write("ref.scp", testing::scpFile(600, 600, true)).string();
    std::string out, err;
    EXPECT_EQ(runImport({"--drives", (dir.path() / "drives").string(), "--unit", "uV", path}, out, err), 0);
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("2 leads, 1 s from 0 s, resampled from 500 to 1000 samples per second, in uV"),
              std::string::npos)
        << out;
}

TEST(AecgRecord, ReadWithOrWithoutItsDeclaration) {
    ScratchDir dir;
    for (const char* prologue : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "<!-- made by a test -->\n",
                                 "\xef\xbb\xbf  <!-- a BOM and blanks first -->\n"}) {
        std::string path = dir.write("e.xml", testing::aecgFile(prologue)).string();
        auto record = openBiosigRecord(path);
        ASSERT_TRUE(record.ok()) << prologue << record.error();
        ASSERT_EQ(record.value()->channels().size(), 1u);
        auto values = record.value()->read({{0, 48, 4}});
        ASSERT_TRUE(values.ok()) << values.error();
        EXPECT_EQ(values.value()[0], (std::vector<double>{240, 245, 0, 5})) << prologue;
    }
}

}  // namespace
}  // namespace tracemark
