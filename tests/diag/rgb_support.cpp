// Helpers of the overlay tests: a scratch folder and RGB buffers to draw in
// (see rgb_support.h).

#include "diag/rgb_support.h"

#include <cstdlib>
#include <stdexcept>

namespace anpr_test {

std::string scratch_dir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/anpr_diag_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    return name.data();
}

}  // namespace anpr_test
