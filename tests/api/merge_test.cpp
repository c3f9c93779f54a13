// Tests of how each reading of a recognition is merged into the session's
// plates: a table of readings in order against the plates kept.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/driver.h"

namespace {

using namespace anpr;

// One reading fed to the merge, and also a kept plate read back from the session.
struct incoming {
    const char *text;
    float confidence;
};

// kept lists the plates expected afterwards in slot order, with max_plates passed to the merge as
// its limit.
struct merge_case {
    const char *name;
    int max_plates;
    std::vector<incoming> plates;
    std::vector<incoming> kept;
};

// Runs the plates through the merge the way the plate recognizer does:
// each is built in the scratch slot, then merged.
std::vector<incoming> run(const merge_case &c, anpr_session &s) {
    for (const incoming &p : c.plates) {
        // The scratch slot is the one just past the kept plates, so writing it never disturbs
        // them.
        plate_result &slot = s.plates[s.plate_count];
        // Cleared first so nothing from an earlier reading in this slot is left behind.
        slot.reset();
        std::snprintf(slot.reading.text, sizeof slot.reading.text, "%s", p.text);
        slot.reading.confidence = p.confidence;
        merge_plate_result(s, c.max_plates);
    }
    std::vector<incoming> out;
    out.reserve(static_cast<size_t>(s.plate_count));
    // The texts in out point into s.plates, so the result is valid only while the session lives.
    for (int i = 0; i < s.plate_count; ++i)
        out.push_back({s.plates[i].reading.text, s.plates[i].reading.confidence});
    return out;
}

TEST(PlateMerge, Table) {
    // In the full-list case (limit 2), A60 and B90 fill both slots. C70 replaces the minimum A60
    // in its own slot, giving C70 then B90. D60 is below the new minimum 70 and is dropped.
    const std::vector<merge_case> cases = {
        {"same text: 70 then 80 keeps 80", 3, {{"AB123CD", 70}, {"AB123CD", 80}}, {{"AB123CD", 80}}},
        {"same text: 80 then 70 keeps 80", 3, {{"AB123CD", 80}, {"AB123CD", 70}}, {{"AB123CD", 80}}},
        {"full list: 60 90 70 keeps 70 and 90; a later 60 is dropped",
         2,
         {{"A", 60}, {"B", 90}, {"C", 70}, {"D", 60}},
         {{"C", 70}, {"B", 90}}},
        {"equal minima: the first is replaced", 2, {{"A", 60}, {"B", 60}, {"C", 65}}, {{"C", 65}, {"B", 60}}},
        {"55 kept, 54.9 dropped", 3, {{"A", 54.9f}, {"B", 55.0f}}, {{"B", 55}}},
        {"maxPlateXImg 0 keeps nothing", 0, {{"A", 99}}, {}},
        {"maxPlateXImg above the slots keeps three",
         10,
         {{"A", 60}, {"B", 70}, {"C", 80}, {"D", 90}},
         {{"D", 90}, {"B", 70}, {"C", 80}}},
        {"negative maxPlateXImg keeps nothing", -1, {{"A", 99}}, {}},
        {"a NaN confidence is dropped", 3, {{"A", std::nanf("")}, {"B", 60}}, {{"B", 60}}},
        {"a NaN confidence never replaces a kept plate",
         1,
         {{"A", 60}, {"A", std::nanf("")}, {"B", std::nanf("")}},
         {{"A", 60}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session for each case, so plates kept by one case never meet the next.
        anpr_session s;
        std::vector<incoming> got = run(c, s);
        ASSERT_EQ(got.size(), c.kept.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_STREQ(got[i].text, c.kept[i].text);
            EXPECT_FLOAT_EQ(got[i].confidence, c.kept[i].confidence);
        }
        // The cap holds even with a limit of 10, where three plates are expected.
        EXPECT_LE(s.plate_count, max_kept_plates);
    }
}

}  // namespace
