// anpr-read: the example client.  Reads the plates of each image given and
// prints them, using nothing of the library but its public C interface (the
// settings file is looked at with inih only to see which settings it sets:
// the client adds its own choices only where the file is silent).
//
//   anpr-read [-v] [--json] [--draw DIR] IMAGE...
//
// Exit status: 0 when every image was read (plates or not), 1 when an image
// could not be loaded or recognised, 2 for a usage error.  A run stopped by
// Ctrl-C or SIGTERM ends by that signal.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <ini.h>

#include "anpr.h"

namespace {

// The alternatives per character shown when vartel.ini does not set
// WorkSettings/maxCharAlternatives; a count the file sets holds.
constexpr int32_t default_alternatives = 4;

struct options {
    bool verbose = false;
    bool json = false;
    std::string draw_dir;
    std::vector<std::string> images;
};

void usage(FILE *to) {
    std::fprintf(to,
                 "usage: anpr-read [-v] [--json] [--draw DIR] IMAGE...\n"
                 "  -v          also print each character's alternatives (text output):\n"
                 "              as many as maxCharAlternatives in ./vartel.ini, %d when\n"
                 "              the file does not set it\n"
                 "  --json      one JSON object per image instead of text; it always\n"
                 "              holds the alternatives\n"
                 "  --draw DIR  have the library write its debug overlay of each image\n"
                 "              into DIR, as <image name without extension>.overlay.bmp;\n"
                 "              the settings of ./vartel.ini hold\n"
                 "The time printed covers loading the image and its recognition (with\n"
                 "--draw, drawing the overlay too).\n",
                 default_alternatives);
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

// The plates of the last recognition, each character with every alternative
// the library serves: it refuses the index past WorkSettings/maxCharAlternatives.
std::vector<plate_out> read_plates(ANPR_HANDLE h, int count) {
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
            for (int a = 0;; ++a) {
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

// Whether the working directory's vartel.ini has a line for `key` in the
// section `section`.  The file is read with the parser the library reads it
// with, and names are matched without regard to case, as the library matches
// them; only the presence of the line counts, not its value.
bool settings_file_names(const char *section, const char *key) {
    struct wanted {
        const char *section;
        const char *key;
        bool found;
    } w{section, key, false};
    ini_parse(
        "vartel.ini",
        [](void *user, const char *s, const char *k, const char *) -> int {
            auto *w = static_cast<wanted *>(user);
            if (strcasecmp(s, w->section) == 0 && strcasecmp(k, w->key) == 0) w->found = true;
            return 1;
        },
        &w);
    return w.found;
}

// Sets the alternatives per character to the client's default unless the
// settings file chose a count.
void choose_alternatives(ANPR_HANDLE h) {
    if (settings_file_names("WorkSettings", "maxCharAlternatives")) return;
    int32_t count = default_alternatives;
    ANPR_SetParameter(h, ANPR_PARAM_MAX_ALTERNATIVES, &count);
}

// --draw.  The library draws its overlay when its settings name a DrawPath
// and DrawRoi or DrawChars is not 0, always into the same file name there.
// Each run draws into a folder of its own inside DIR, so that runs on one
// DIR at once never write or move each other's file, and moves every overlay
// to DIR under its image's name.  The drawing settings are added after
// ANPR_Init, as a JSON text of settings, on top of what vartel.ini in the
// working directory set; every other setting stays the file's.  DrawChars=1
// (the plate texts) is added only when the file does not set DrawChars
// itself, so that DrawChars=0 there still draws the frames alone.

// The absolute path of the --draw folder, or "" after a message when it is
// not a folder or cannot be named in a JSON text of settings (the library
// takes a setting's text as written, without escapes) or as the overlay's
// folder (the library writes to the path with every comma turned into '_').
std::string draw_folder(const std::string &given) {
    char dir[PATH_MAX];
    if (!realpath(given.c_str(), dir)) {
        std::fprintf(stderr, "anpr-read: --draw: %s: %s\n", given.c_str(), std::strerror(errno));
        return "";
    }
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "anpr-read: --draw: %s is not a directory\n", dir);
        return "";
    }
    for (const char *c = dir; *c; ++c) {
        if (*c == '"' || *c == '\\' || *c == ',' || static_cast<unsigned char>(*c) < 0x20) {
            std::fprintf(
                stderr, "anpr-read: --draw: %s: a quote, backslash, comma or control character in the path\n",
                dir);
            return "";
        }
    }
    return dir;
}

// The library writes the overlay of every recognition as DRAWPATH/dalvesta.bmp.
std::string drawn_file(const std::string &draw_path) {
    return draw_path + "/dalvesta.bmp";
}

// Removes every file of the folder open as `fd`, then the folder at `path`.
// Async-signal-safe (getdents64, unlinkat and rmdir are bare system calls),
// so the signal handler and the normal end share it.  Tried again while the
// folder is not empty: a thread of the library may still be writing in it.
void remove_folder(int fd, const char *path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        alignas(dirent64) char entries[4096];
        lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = getdents64(fd, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const dirent64 *>(entries + at);
                const char *name = e->d_name;
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                    unlinkat(fd, name, 0);
                at += e->d_reclen;
            }
        }
        if (rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

// The folder the signal handler removes: its path and a descriptor of it,
// both made before the handler may run.  folder_fd is -1 while there is none.
char interrupted_folder[PATH_MAX];
volatile sig_atomic_t interrupted_folder_fd = -1;

// Ctrl-C or SIGTERM: removes the drawing folder, then ends the process by the
// same signal with its default action, so whoever started the run sees what
// stopped it.  The signal is blocked while the handler runs, and delivered
// again when it returns.
extern "C" void on_interrupt(int signal_number) {
    if (interrupted_folder_fd >= 0) remove_folder(interrupted_folder_fd, interrupted_folder);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The signals that stop a run from outside, blocked while the folder is made
// and removed so the handler never meets it half made.
sigset_t interrupting_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Handles Ctrl-C and SIGTERM with on_interrupt, each unless it was ignored
// when the run started (as `nohup` and background jobs of a shell start it).
void catch_interrupts() {
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupting_signals();
    for (int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction before;
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }
}

// The run's own folder for the library to draw in: DIR/.anpr-read-XXXXXX,
// removed with whatever is left in it when main returns, on every path, and
// when Ctrl-C or SIGTERM stops the run (a name made by mkdtemp passes every
// check draw_folder made of DIR).
class private_draw_path {
public:
    // Makes the folder; path() is "" after a message when it cannot.
    explicit private_draw_path(const std::string &dir) {
        std::string pattern = dir + "/.anpr-read-XXXXXX";
        const sigset_t blocked = interrupting_signals();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &blocked, &before);
        const int fd =
            mkdtemp(pattern.data()) ? open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd >= 0 && pattern.size() < sizeof interrupted_folder) {
            path_ = pattern;
            std::memcpy(interrupted_folder, pattern.c_str(), pattern.size() + 1);
            interrupted_folder_fd = fd;
            catch_interrupts();
        } else {
            const int error = errno;
            if (fd >= 0) {
                close(fd);
                rmdir(pattern.c_str());
            }
            std::fprintf(stderr, "anpr-read: --draw: cannot make a folder in %s: %s\n", dir.c_str(),
                         std::strerror(fd >= 0 ? ENAMETOOLONG : error));
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    ~private_draw_path() {
        if (path_.empty()) return;
        const sigset_t blocked = interrupting_signals();
        sigset_t before;
        sigprocmask(SIG_BLOCK, &blocked, &before);
        const int fd = interrupted_folder_fd;
        remove_folder(fd, path_.c_str());
        interrupted_folder_fd = -1;
        close(fd);
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    private_draw_path(const private_draw_path &) = delete;
    private_draw_path &operator=(const private_draw_path &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Switches the overlay on, drawn into `draw_path`, for every recognition of
// the process; the library's code when it refuses.
int switch_drawing_on(ANPR_HANDLE h, const std::string &draw_path) {
    std::string json = "{\"WorkSettings\":{\"DrawPath\":\"" + draw_path + "\",\"DrawRoi\":\"1\"";
    if (!settings_file_names("WorkSettings", "DrawChars")) json += ",\"DrawChars\":\"1\"";
    json += "}}";
    return ANPR_SetParameter(h, ANPR_PARAM_PLATE_SCHEMA, json.data());
}

// A hook for tests of runs at the same time: when ANPR_READ_PAUSE_BEFORE_MOVE
// names a FIFO, the run opens it and reads it to its end before it moves each
// overlay, so a test holds the run where its overlay is drawn and not yet
// moved for as long as the test keeps the FIFO open for writing.
void pause_before_move() {
    const char *fifo = std::getenv("ANPR_READ_PAUSE_BEFORE_MOVE");
    if (!fifo) return;
    const int fd = open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    close(fd);
}

// Moves the overlay just drawn in `draw_path` to `dir` under the image's
// name, without its extension, so one run over many images keeps every
// overlay; its new path, or "" when there was none to move.
std::string keep_overlay(const std::string &draw_path, const std::string &dir, const std::string &image) {
    pause_before_move();
    std::string from = drawn_file(draw_path);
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
    std::string draw_dir;
    std::optional<private_draw_path> draw_path;  // with --draw
    if (!opt.draw_dir.empty()) {
        draw_dir = draw_folder(opt.draw_dir);
        if (draw_dir.empty()) return 2;
        draw_path.emplace(draw_dir);
        if (draw_path->path().empty()) return 1;
    }

    ANPR_HANDLE h = nullptr;
    if (ANPR_Init("anpr-read", "", &h) != ANPR_OK) {
        std::fprintf(stderr, "anpr-read: cannot open the library\n");
        return 1;
    }
    choose_alternatives(h);
    if (draw_path) {
        const int rc = switch_drawing_on(h, draw_path->path());
        if (rc != ANPR_OK) {
            std::fprintf(stderr, "anpr-read: --draw: the library refused the drawing settings (%d)\n", rc);
            ANPR_Done(h);
            return 1;
        }
    }

    int status = 0;
    for (const std::string &file : opt.images) {
        // An earlier image's overlay that could not be moved must not pass for this one's.
        if (draw_path) std::remove(drawn_file(draw_path->path()).c_str());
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
            std::vector<plate_out> plates = read_plates(h, n);
            if (opt.json)
                print_json(file, plates, ms, nullptr);
            else
                print_text(file, plates, ms, opt.verbose);
        }
        if (draw_path && n >= 0) {
            std::string overlay = keep_overlay(draw_path->path(), draw_dir, file);
            if (overlay.empty())
                std::fprintf(stderr, "anpr-read: %s: no overlay was written\n", file.c_str());
            else if (!opt.json)
                std::printf("  overlay: %s\n", overlay.c_str());
        }
        ANPR_FreeImage(h, image);
    }
    ANPR_Done(h);
    return status;
}
