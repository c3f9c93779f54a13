// anpr-read: the example client.  Reads the plates of each image given and
// prints them, using nothing but the library's public C interface.
//
//   anpr-read [-v] [--json] [--draw DIR] IMAGE...
//
// Exit status: 0 when every image was read (plates or not), 1 when an image
// could not be loaded or recognised, 2 for a usage error.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anpr.h"

namespace {

struct options {
    bool verbose = false;
    bool json = false;
    std::string draw_dir;
    std::vector<std::string> images;
};

void usage(FILE *to) {
    std::fprintf(to,
                 "usage: anpr-read [-v] [--json] [--draw DIR] IMAGE...\n"
                 "  -v          also print each character's alternatives\n"
                 "  --json      one JSON object per image\n"
                 "  --draw DIR  have the library write its debug overlay into DIR\n");
}

const char *error_text(int rc) {
    switch (rc) {
        case ANPR_E_NOMEM:
            return "out of memory or internal failure";
        case ANPR_E_HANDLE:
            return "invalid handle";
        case ANPR_E_IMAGE:
            return "the image cannot be read";
        case ANPR_E_BUSY:
            return "too many recognitions at once";
        default:
            return "error";
    }
}

std::string json_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

struct plate_out {
    std::string text;
    int confidence = 0;
    int top = 0, left = 0, right = 0, bottom = 0;
    std::vector<std::vector<std::pair<char, int>>> alternatives;
};

std::vector<plate_out> read_plates(ANPR_HANDLE h, int count, int max_alts) {
    std::vector<plate_out> plates;
    for (int i = 0; i < count; ++i) {
        plate_out p;
        char text[ANPR_PLATE_TEXT_BUFFER] = {};
        int chars = ANPR_GetPlateValue(h, i, text);
        p.text = text;
        ANPR_GetPlateConfidence(h, i, &p.confidence);
        ANPR_GetPlateRect(h, i, &p.top, &p.left, &p.right, &p.bottom);
        for (int c = 0; c < chars; ++c) {
            std::vector<std::pair<char, int>> alts;
            for (int a = 0; a < max_alts; ++a) {
                char v = ' ';
                int conf = 0;
                if (ANPR_GetAltCharacterValue(h, i, c, a, &v) != ANPR_OK) break;
                ANPR_GetAltCharacterConfidence(h, i, c, a, &conf);
                if (v == ' ') break;
                alts.emplace_back(v, conf);
            }
            p.alternatives.push_back(alts);
        }
        plates.push_back(p);
    }
    return plates;
}

void print_text(const std::string &file, const std::vector<plate_out> &plates, double ms, bool verbose) {
    std::printf("%s: %zu plate%s (%.1f ms)\n", file.c_str(), plates.size(), plates.size() == 1 ? "" : "s",
                ms);
    for (const plate_out &p : plates) {
        std::printf("  %-12s confidence %3d  rect left %d top %d right %d bottom %d\n", p.text.c_str(),
                    p.confidence, p.left, p.top, p.right, p.bottom);
        if (!verbose) continue;
        for (size_t c = 0; c < p.alternatives.size(); ++c) {
            std::printf("    char %zu:", c);
            for (const auto &a : p.alternatives[c]) std::printf(" %c %d", a.first, a.second);
            std::printf("\n");
        }
    }
}

void print_json(const std::string &file, const std::vector<plate_out> &plates, double ms, const char *error) {
    std::printf("{\"image\":\"%s\",\"time_ms\":%.1f", json_escape(file).c_str(), ms);
    if (error) {
        std::printf(",\"error\":\"%s\"}\n", json_escape(error).c_str());
        return;
    }
    std::printf(",\"plates\":[");
    for (size_t i = 0; i < plates.size(); ++i) {
        const plate_out &p = plates[i];
        std::printf(
            "%s{\"text\":\"%s\",\"confidence\":%d,\"rect\":{\"left\":%d,\"top\":%d,\"right\":%d,\"bottom\":%"
            "d},"
            "\"chars\":[",
            i ? "," : "", json_escape(p.text).c_str(), p.confidence, p.left, p.top, p.right, p.bottom);
        for (size_t c = 0; c < p.alternatives.size(); ++c) {
            std::printf("%s[", c ? "," : "");
            for (size_t a = 0; a < p.alternatives[c].size(); ++a)
                std::printf("%s{\"char\":\"%s\",\"confidence\":%d}", a ? "," : "",
                            json_escape(std::string(1, p.alternatives[c][a].first)).c_str(),
                            p.alternatives[c][a].second);
            std::printf("]");
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

// The library reads its settings from "vartel.ini" in the working
// directory when it loads, and only there can drawing be switched on.  So
// --draw writes such a file into a private folder and runs this program
// again from there, with every path made absolute; the second run finds the
// marker in its environment and draws.
constexpr const char *draw_marker = "ANPR_READ_DRAW_FOLDER";

int reexec_with_drawing(const options &opt, char **argv) {
    char dir[PATH_MAX];
    if (!realpath(opt.draw_dir.c_str(), dir)) {
        std::fprintf(stderr, "anpr-read: --draw: %s: %s\n", opt.draw_dir.c_str(), std::strerror(errno));
        return 2;
    }
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "anpr-read: --draw: %s is not a directory\n", dir);
        return 2;
    }
    char tmpl[] = "/tmp/anpr-read-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::fprintf(stderr, "anpr-read: cannot make a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    std::string ini = std::string(tmpl) + "/vartel.ini";
    FILE *f = std::fopen(ini.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "anpr-read: cannot write %s\n", ini.c_str());
        return 1;
    }
    std::fprintf(f, "[WorkSettings]\nDrawPath=%s\nDrawRoi=1\nDrawChars=1\n", dir);
    std::fclose(f);

    std::vector<std::string> args = {"/proc/self/exe"};
    if (opt.verbose) args.push_back("-v");
    if (opt.json) args.push_back("--json");
    args.push_back("--draw");
    args.push_back(dir);
    for (const std::string &img : opt.images) {
        char abs[PATH_MAX];
        args.push_back(realpath(img.c_str(), abs) ? std::string(abs) : img);
    }
    std::vector<char *> cargs;
    for (std::string &a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    setenv(draw_marker, tmpl, 1);
    if (chdir(tmpl) != 0 || (execv("/proc/self/exe", cargs.data()), true)) {
        std::fprintf(stderr, "anpr-read: cannot restart itself to draw: %s\n", std::strerror(errno));
        std::remove(ini.c_str());
        rmdir(tmpl);
    }
    (void)argv;
    return 1;
}

// After each recognition the overlay is DIR/dalvesta.bmp; give it the
// image's name so one run over many images keeps every overlay.
std::string keep_overlay(const std::string &dir, const std::string &image) {
    std::string from = dir + "/dalvesta.bmp";
    size_t slash = image.find_last_of('/');
    std::string base = image.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string to = dir + "/" + base + ".overlay.bmp";
    if (std::rename(from.c_str(), to.c_str()) != 0) return "";
    return to;
}

}  // namespace

int main(int argc, char **argv) {
    options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v" || a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--json") {
            opt.json = true;
        } else if (a == "--draw") {
            if (++i >= argc) {
                usage(stderr);
                return 2;
            }
            opt.draw_dir = argv[i];
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "anpr-read: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else {
            opt.images.push_back(a);
        }
    }
    if (opt.images.empty()) {
        usage(stderr);
        return 2;
    }
    const char *draw_folder = std::getenv(draw_marker);
    if (!opt.draw_dir.empty() && !draw_folder) return reexec_with_drawing(opt, argv);

    ANPR_HANDLE h = nullptr;
    if (ANPR_Init("anpr-read", "", &h) != ANPR_OK) {
        std::fprintf(stderr, "anpr-read: cannot open the library\n");
        return 1;
    }
    int max_alts = 4;
    ANPR_SetParameter(h, ANPR_PARAM_MAX_ALTERNATIVES, &max_alts);

    int status = 0;
    for (const std::string &file : opt.images) {
        auto t0 = std::chrono::steady_clock::now();
        ANPR_IMAGE image = nullptr;
        if (ANPR_LoadImage(h, file.c_str(), &image) != ANPR_OK) {
            if (opt.json)
                print_json(file, {}, 0, "cannot load the image");
            else
                std::fprintf(
                    stderr,
                    "anpr-read: %s: cannot load the image (missing, unreadable or not BMP/PNG/GIF/JPEG)\n",
                    file.c_str());
            status = 1;
            continue;
        }
        int n = ANPR_Recognize(h, image);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (n < 0) {
            if (opt.json)
                print_json(file, {}, ms, error_text(n));
            else
                std::fprintf(stderr, "anpr-read: %s: recognition failed: %s (%d)\n", file.c_str(),
                             error_text(n), n);
            status = 1;
        } else {
            std::vector<plate_out> plates = read_plates(h, n, max_alts);
            if (opt.json)
                print_json(file, plates, ms, nullptr);
            else
                print_text(file, plates, ms, opt.verbose);
        }
        if (draw_folder && n >= 0) {
            std::string overlay = keep_overlay(opt.draw_dir, file);
            if (overlay.empty())
                std::fprintf(stderr, "anpr-read: %s: no overlay was written\n", file.c_str());
            else if (!opt.json)
                std::printf("  overlay: %s\n", overlay.c_str());
        }
        ANPR_FreeImage(h, image);
    }
    ANPR_Done(h);
    if (draw_folder) {
        std::remove((std::string(draw_folder) + "/vartel.ini").c_str());
        rmdir(draw_folder);
    }
    return status;
}
