// char_net_eval: measures a character network through classify_char.
//
// Reports top-1 accuracy on held-out renders of the Italian plate font
// (heights 12 to 60 px, with the training degradations), on characters cut
// from held-out photographed plate lines (10 to 80 px) and on the held-out
// split of the real crops (one crop in five, chosen by a hash of the file
// name), by box height, the confusion pairs, and the mean top-1 confidence
// of correct readings and of junk windows.  Without --net it measures the
// network embedded in the library.  --harvest (repeatable) adds the grids
// of harvest_crops files.
#include <floatfann.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "char_net_measure.h"
#include "network/embedded_char_net.h"
#include "ocr/fann_nnocr.h"

using namespace train;

int main(int argc, char **argv) {
    std::string data = ANPR_SHARED_DATA_DIR;
    std::string net_file;
    std::string failures;
    std::vector<harvested_grid> harvest;
    measure_config mc;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr,
                         "usage: char_net_eval [--net FILE] [--data DIR] [--harvest FILE]... [--failures "
                         "FILE.pgm] [--seed N] "
                         "[--renders N] [--photo-lines N] [--junk N] "
                         "[--threads N]\n");
            return 2;
        }
        const char *v = argv[++i];
        if (a == "--net")
            net_file = v;
        else if (a == "--data")
            data = v;
        else if (a == "--harvest") {
            std::vector<harvested_grid> more;
            if (!read_harvest(v, more)) {
                std::fprintf(stderr, "char_net_eval: cannot read the harvest file %s\n", v);
                return 1;
            }
            harvest.insert(harvest.end(), more.begin(), more.end());
        } else if (a == "--failures")
            failures = v;
        else if (a == "--seed")
            mc.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--renders")
            mc.renders_per_symbol = std::atoi(v);
        else if (a == "--photo-lines")
            mc.photo_lines = std::atoi(v);
        else if (a == "--junk")
            mc.junk = std::atoi(v);
        else if (a == "--threads")
            mc.threads = std::atoi(v);
        else {
            std::fprintf(stderr, "char_net_eval: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    struct fann *ann =
        net_file.empty() ? anpr::create_embedded_char_net() : fann_create_from_file(net_file.c_str());
    anpr::fann_nnocr classifier;
    if (ann == nullptr || classifier.install(ann, "", "") != 0) {
        std::fprintf(stderr, "char_net_eval: no usable network (%s)\n",
                     net_file.empty() ? "embedded" : net_file.c_str());
        if (ann) fann_destroy(ann);
        return 1;
    }
    glyph_renderer renderer;
    const std::vector<int> fonts = load_plate_fonts(renderer, data + "/fonts");
    if (fonts.empty() || fonts[0] < 0) {
        std::fprintf(stderr, "char_net_eval: cannot open the Italian plate font under %s/fonts\n",
                     data.c_str());
        return 1;
    }
    const std::vector<real_crop> crops = load_real_crops(data + "/chars");
    measure_result m = measure_char_net(classifier, renderer, fonts, crops, mc);
    if (!harvest.empty()) measure_grids(classifier, harvest, mc, m);
    std::fputs(measure_report(m, mc).c_str(), stdout);
    // The Italian plate font and DIN 1451, the two plate faces of the table.
    std::fputs(clean_render_check(classifier, renderer, {fonts[0], fonts.size() > 1 ? fonts[1] : -1}).c_str(),
               stdout);
    if (!failures.empty()) write_failure_sheet(failures, m);
    return 0;
}
