// Readable names for the cases of parameterised tests.  Left to itself,
// gtest names a case by its index and shows a parameter it cannot print as
// its raw bytes; a table's suite names each case "<index>_<what>" with this
// generator and gives its parameter a PrintTo.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace anpr_test {

// "<index>_<what>", every character of what outside [A-Za-z0-9_] made '_':
// the characters a case name may hold.  The index keeps names unique and
// finds the row in the table.
inline std::string case_name(std::size_t index, const std::string &what) {
    std::string name = std::to_string(index) + "_";
    for (const char c : what) {
        const bool kept =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name += kept ? c : '_';
    }
    return name;
}

// The name generator (INSTANTIATE_TEST_SUITE_P's fourth argument) of a suite
// whose parameter has a `name` member.
struct named_case {
    template <class P>
    std::string operator()(const testing::TestParamInfo<P> &info) const {
        return case_name(info.index, info.param.name);
    }
};

}  // namespace anpr_test
