// anpr-scenes: makes labelled evaluation folders (JPEGs + labels.csv, read
// by anpr-eval unchanged) from the shared photos, fonts and plate
// templates.  See usage_text and scene_sets.h.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plate_layout.h"
#include "scene_sets.h"
#include "self_check.h"

namespace {

// Turns the command line into a scenes::set_request and hands it to one operation: printing the
// layouts, the self-check, rescaling photos, or making a scene set. Arguments are read left to
// right. -h, --layouts and --self-check act as soon as they are met, so later arguments are
// ignored, and --self-check sees only a --data given before it. --signs is the only flag without a
// value; every other option consumes the next argument. A bad option prints the reason and the
// usage text and exits with status 2.
const char *const usage_text =
    "usage: anpr-scenes --out DIR --split dev|test [options]     make a set of scenes\n"
    "       anpr-scenes --signs --out DIR --split dev|test [options] speed discs beside\n"
    "                  the photos' own Italian plates (sign_scene.h); uses --seed,\n"
    "                  --count, --jobs, --char-height, --tilt, --blur and --jpeg\n"
    "       anpr-scenes --rescale F --out DIR --split dev|test|all   photos/eu scaled by F\n"
    "       anpr-scenes --layouts      print the layouts' character boxes\n"
    "       anpr-scenes --self-check   check the kit's geometry (needs the shared data)\n"
    "\n"
    "Each photo of photos/eu is in the dev or the test split (fixed hash of its name);\n"
    "a set uses the photos of one split as backgrounds: its labelled plate is covered\n"
    "and a rendered plate of random text put in its place.  Tune on dev, report on test.\n"
    "\n"
    "options (defaults in brackets):\n"
    "  --data DIR            shared data folder [" ANPR_SHARED_DATA_DIR
    "]\n"
    "  --seed N              generator seed [1]\n"
    "  --count N             number of scenes [150]\n"
    "  --jobs N              worker threads [hardware threads]\n"
    "  --layout L[,L...]     it, moto, square, din; one picked per plate [it]\n"
    "  --pattern P           din groups: A letter, 9 digit, space or - a break [\"AA 999 AA\"]\n"
    "  --char-height LO:HI   character height in pixels, log-uniform; the photo is\n"
    "                        rescaled to suit [follow --width]\n"
    "  --width LO:HI         plate width / original plate width [0.75:1.10]\n"
    "  --tilt DEG            largest |rotation| [4]\n"
    "  --shear S             largest |shear| [0.05]\n"
    "  --keystone K          largest |perspective shrink| [0.06]\n"
    "  --blur SIGMA          largest Gaussian blur [1.0]\n"
    "  --noise SIGMA         largest sensor noise, grey levels [4]\n"
    "  --jpeg LO:HI          JPEG quality [60:95]\n"
    "  --shadow P            share of plates under a shadow [0]\n"
    "  --low-contrast P      share of dull plates [0]\n"
    "  --white-on-black P    share of white-on-black (din) plates [0]\n"
    "  --separator P         share of plates with dashes or bands between groups [0]\n"
    "  --extra N:P           up to N more plates in a share P of the scenes [0:0]\n";

bool parse_number(const std::string &text, double &out) {
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole string must be consumed, so "3x" and "" fail. strtod skips leading blanks, so " 3"
    // passes.
    return !text.empty() && end && *end == '\0';
}

// "A:B" (or "A" for A:A) into two numbers.
bool parse_pair(const std::string &text, scenes::range &out) {
    const size_t colon = text.find(':');
    // Without a colon the single number fills both ends, so "4" means 4:4. The order of the two
    // numbers is not checked here.
    if (colon == std::string::npos) return parse_number(text, out.lo) && parse_number(text, out.hi);
    return parse_number(text.substr(0, colon), out.lo) && parse_number(text.substr(colon + 1), out.hi);
}

bool parse_range(const std::string &text, scenes::range &out) {
    return parse_pair(text, out) && out.lo <= out.hi;
}

std::vector<std::string> split_list(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream s(text);
    std::string item;
    // Empty items are dropped: "it,,din" gives {it, din}, and "," gives no items at all.
    while (std::getline(s, item, ','))
        if (!item.empty()) items.push_back(item);
    return items;
}

void print_layouts(std::ostream &out) {
    out << "Character boxes in template pixels (x, y, w, h), reading order:\n";
    auto show = [&](const scenes::plate_layout &l) {
        out << l.name << " (" << l.label_layout << "), pattern \"" << l.pattern << "\", template "
            << (l.template_file.empty() ? std::string("drawn") : l.template_file) << " " << l.width << " x "
            << l.height << ":\n";
        for (const scenes::char_box &b : l.boxes)
            out << "  " << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "\n";
    };
    // The Italian layouts come from fixed tables. The din layout is built from the default pattern
    // with width ratio 0.5, which makes each box 15 template pixels wide.
    for (const char *name : {"it", "moto", "square"}) {
        scenes::plate_layout l;
        if (scenes::find_layout(name, l)) show(l);
    }
    scenes::plate_layout din;
    if (scenes::make_din_layout("AA 999 AA", 0.5, true, false, din)) {
        out << "(din boxes depend on the font; shown for width ratio 0.5 and a left band)\n";
        show(din);
    }
}

int usage_fault(const std::string &why) {
    std::cerr << "anpr-scenes: " << why << "\n" << usage_text;
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    scenes::set_request req;
    req.data_dir = ANPR_SHARED_DATA_DIR;
    // hardware_concurrency may return 0, so the floor keeps at least one worker.
    req.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double rescale = 0.0;
    bool split_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "-h" || a == "--help") {
            std::cout << usage_text;
            return 0;
        }
        if (a == "--layouts") {
            print_layouts(std::cout);
            return 0;
        }
        if (a == "--self-check") return scenes::self_check(req.data_dir, std::cout);
        if (a == "--signs") {
            req.signs = true;
            continue;
        }
        // An option that takes a value is an error when it is the last argument, instead of
        // reading past the end.
        if (i + 1 >= args.size()) return usage_fault(a + " needs a value");
        const std::string v = args[++i];
        scenes::scene_options &o = req.options;
        double n = 0.0;
        bool ok = true;
        if (a == "--out") {
            req.out_dir = v;
        } else if (a == "--data") {
            req.data_dir = v;
        } else if (a == "--split") {
            ok = scenes::parse_split(v, req.which);
            split_given = true;
        } else if (a == "--rescale") {
            ok = parse_number(v, rescale) && rescale > 0.0;
        } else if (a == "--seed" || a == "--count" || a == "--jobs") {
            // Accepts only non-negative whole numbers: "3.5" fails, while "1e3" passes as 1000.
            // --jobs 0 becomes 1. The fields are set before ok is checked, but a bad value ends
            // the run at the check below.
            ok = parse_number(v, n) && n >= 0 && n == static_cast<double>(static_cast<long long>(n));
            if (a == "--seed") req.seed = static_cast<uint64_t>(n);
            if (a == "--count") req.count = static_cast<int>(n);
            if (a == "--jobs") req.jobs = std::max(1, static_cast<int>(n));
        } else if (a == "--layout") {
            o.layouts = split_list(v);
            for (const std::string &l : o.layouts)
                ok = ok && (l == "it" || l == "moto" || l == "square" || l == "din");
            // Every name must be one of the four layouts, and at least one name must remain after
            // empty items are dropped.
            ok = ok && !o.layouts.empty();
        } else if (a == "--pattern") {
            scenes::plate_layout probe;
            o.din_pattern = v;
            // The pattern is validated by building a throwaway din layout, so make_din_layout's
            // rules decide: only A, 9, space and '-', with 1 to 10 symbols.
            ok = scenes::make_din_layout(v, 0.5, false, false, probe);
        } else if (a == "--char-height") {
            ok = parse_range(v, o.char_height) && o.char_height.lo >= 4;
        } else if (a == "--width") {
            ok = parse_range(v, o.width_factor) && o.width_factor.lo > 0.1;
        } else if (a == "--jpeg") {
            ok = parse_range(v, o.jpeg_quality) && o.jpeg_quality.lo >= 1 && o.jpeg_quality.hi <= 100;
        } else if (a == "--extra") {
            scenes::range r;
            // N:P is read as a pair, not a range. N must be 0 to 10 and is truncated to an int
            // (2.7 gives 2); P is a share from 0 to 1.
            ok = parse_pair(v, r) && r.lo >= 0 && r.lo <= 10 && r.hi >= 0 && r.hi <= 1.0;
            o.extra_plates = static_cast<int>(r.lo);
            o.p_extra = r.hi;
        } else {
            // Each remaining option sets one double field, chosen through this chain; a name not
            // in the chain is an unknown option. Every value must be non-negative, the keystone
            // below 0.5 and the tilt at most 45 degrees.
            double *const target = a == "--tilt"             ? &o.tilt
                                   : a == "--shear"          ? &o.shear
                                   : a == "--keystone"       ? &o.keystone
                                   : a == "--blur"           ? &o.blur
                                   : a == "--noise"          ? &o.noise
                                   : a == "--shadow"         ? &o.p_shadow
                                   : a == "--low-contrast"   ? &o.p_low_contrast
                                   : a == "--white-on-black" ? &o.p_white_on_black
                                   : a == "--separator"      ? &o.p_separator
                                                             : nullptr;
            if (target == nullptr) return usage_fault("unknown option " + a);
            ok = parse_number(v, *target) && *target >= 0.0;
            if (a == "--keystone") ok = ok && *target < 0.5;
            if (a == "--tilt") ok = ok && *target <= 45.0;
        }
        if (!ok) return usage_fault("bad value for " + a + ": " + v);
    }
    if (req.out_dir.empty()) return usage_fault("no --out folder");
    // A split is required in every mode; "all" passes parsing but is accepted only with --rescale.
    if (!split_given) return usage_fault("no --split (dev, test, or all with --rescale)");
    // A positive --rescale takes priority over making scenes. It is the only mode that accepts the
    // split "all", and it scales the photos under photos/eu in the data folder.
    if (rescale > 0.0)
        return scenes::rescale_set(req.data_dir + "/photos/eu", rescale, req.which, req.out_dir, std::cerr);
    if (req.which == scenes::split::all) return usage_fault("a scene set is made for dev or test, not all");
    return scenes::make_set(req, std::cerr);
}
