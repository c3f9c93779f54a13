// The anpr-eval command (see cli.h for the notes).
#include "cli.h"

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report.h"
#include "sign_evaluation.h"

namespace anpr::eval {

const char *const usage_text =
    "usage: anpr-eval DIR [--csv FILE] [--failures DIR] [--schema FILE]... [--signs]\n"
    "  DIR             folder holding labels.csv and the photos it names\n"
    "  --csv FILE      write one row per labelled plate to FILE\n"
    "  --failures DIR  keep the debug overlay of every photo not read right\n"
    "  --schema FILE   add the plate layout (JSON) in FILE before reading;\n"
    "                  may be given more than once\n"
    "  --signs         read round speed signs too (SpeedStick 1) and report\n"
    "                  signs read right, missed and false against the labels\n"
    "                  of layout \"sign\"\n"
    "DIR/labels.csv: a header naming the columns, in any order and any case\n"
    "(a byte-order mark before it is skipped), then one row per labelled\n"
    "plate.  Required: file (relative to DIR), text, and the box x,y (top-left\n"
    "corner), w,h (width, height) in pixels.  Optional: layout (figures per\n"
    "layout and for AA999AA; \"sign\" marks a round speed sign, text MS and\n"
    "its digits, box round the disc).  Other columns are ignored.\n";

// run_evaluation passes this through add_schema, the same entry the --schema files use.
const char *const speed_stick_on = "{ \"WorkSettings\": { \"SpeedStick\": \"1\" } }";

bool parse_arguments(const std::vector<std::string> &args, options &opt, std::string &error) {
    // opt is reset so nothing from an earlier call survives. A repeated --csv or --failures keeps
    // the last value ("--csv a --csv b" keeps b), while --schema accumulates.
    opt = options();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "-h" || a == "--help") {
            opt.help = true;
        } else if (a == "--signs") {
            opt.signs = true;
        } else if (a == "--csv" || a == "--failures" || a == "--schema") {
            // A missing or empty value is a usage fault; a value that starts with '-' is still
            // taken as the path.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + " needs a path";
                return false;
            }
            const std::string &path = args[++i];
            if (a == "--schema")
                opt.schema_files.push_back(path);
            else
                (a == "--csv" ? opt.csv_path : opt.failures_dir) = path;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (opt.dir.empty()) {
            opt.dir = a;
        } else {
            error = "one folder only (got " + opt.dir + " and " + a + ")";
            return false;
        }
    }
    // -h or --help alone is accepted without a folder.
    if (opt.dir.empty() && !opt.help) {
        error = "no folder given";
        return false;
    }
    return true;
}

int run_evaluation(const options &opt, plate_reader &reader, std::ostream &out, std::ostream &err,
                   const progress_fn &progress) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A missing folder returns exit_ok before labels.csv is opened; an existing folder without a
    // readable labels.csv returns exit_input_fault below.
    if (!fs::is_directory(opt.dir, ec)) {  // note 1
        err << "anpr-eval: no folder " << opt.dir << "; nothing to evaluate (skipped)\n";
        return exit_ok;
    }
    const std::string labels_path = (fs::path(opt.dir) / "labels.csv").string();
    std::ifstream labels_file(labels_path);
    if (!labels_file) {
        err << "anpr-eval: cannot read " << labels_path << "\n";
        return exit_input_fault;
    }
    std::vector<label> labels;
    std::string error;
    if (!read_labels(labels_file, labels, error)) {
        err << "anpr-eval: " << labels_path << ": " << error << "\n";
        return exit_input_fault;
    }
    // Open the outputs before the long run, so a bad path fails at once.
    std::ofstream csv;
    if (!opt.csv_path.empty()) {
        csv.open(opt.csv_path);
        if (!csv) {
            err << "anpr-eval: cannot write " << opt.csv_path << "\n";
            return exit_input_fault;
        }
    }
    if (!opt.failures_dir.empty()) {
        // Accepts an existing folder. The is_directory check also rejects a path that exists as a
        // plain file.
        fs::create_directories(opt.failures_dir, ec);
        if (ec || !fs::is_directory(opt.failures_dir)) {
            err << "anpr-eval: cannot make folder " << opt.failures_dir << "\n";
            return exit_input_fault;
        }
    }

    for (const std::string &file : opt.schema_files) {  // note 4
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // in keeps the failbit from a failed open, so a file that could not be opened is reported
        // here.
        if (!in) {
            err << "anpr-eval: cannot read " << file << "\n";
            return exit_input_fault;
        }
        // Layouts go in one at a time in command-line order, and the first refusal stops the run
        // before any photo is read.
        const int code = reader.add_schema(text.str());
        if (code != 0) {
            err << "anpr-eval: the library refused the layout in " << file << " (code " << code << ")\n";
            return exit_input_fault;
        }
    }

    // Found by dynamic_cast, so a reader that is not a sign_source still serves plate-only runs
    // and is refused only when --signs asks for signs.
    const sign_source *signs_from = dynamic_cast<const sign_source *>(&reader);
    if (opt.signs) {  // note 5
        if (signs_from == nullptr) {
            err << "anpr-eval: this reader cannot tell the signs it read\n";
            return exit_input_fault;
        }
        // Sign reading goes on after all the layout files and before the first photo.
        const int code = reader.add_schema(speed_stick_on);
        if (code != 0) {
            err << "anpr-eval: the library refused SpeedStick 1 (code " << code << ")\n";
            return exit_input_fault;
        }
    }

    // sign_labels is indexed by photo below, so it needs one entry per element of photos.
    // sign_count sums it so the header can leave signs out of the plate count.
    std::vector<photo_labels> photos = group_by_photo(labels);
    std::vector<std::vector<label>> sign_labels;
    take_sign_labels(photos, sign_labels);
    size_t sign_count = 0;
    for (const std::vector<label> &l : sign_labels) sign_count += l.size();
    std::vector<photo_outcome> outcomes;
    std::vector<sign_photo> sign_outcomes;
    if (opt.signs) {
        // Wraps the reader so each read's signs are recorded in step with the photos; entry i of
        // signs_by_read is judged with photos[i] and outcomes[i].
        sign_recording_reader recording(reader, *signs_from);
        outcomes = evaluate(opt.dir, photos, recording, progress);
        for (size_t i = 0; i < photos.size() && i < recording.signs_by_read().size(); ++i) {
            // true only when every label in the photo's outcome was read exactly; a photo with no
            // such labels counts as read.
            bool plates_read = true;
            for (const label_outcome &o : outcomes[i].labels) plates_read = plates_read && o.exact;
            sign_outcomes.push_back(
                judge_signs(photos[i].file, sign_labels[i], recording.signs_by_read()[i], plates_read));
        }
    } else {
        outcomes = evaluate(opt.dir, photos, reader, progress);
    }

    // Plates are all labels minus the sign labels; for example, 40 labels with 3 signs print "37
    // labelled plates".
    out << "anpr-eval: " << opt.dir << " (" << photos.size() << " photos, " << labels.size() - sign_count
        << " labelled plates";
    if (sign_count > 0) out << ", " << sign_count << " labelled signs";
    out << ")\n";
    for (const std::string &file : opt.schema_files) out << "layout added: " << file << "\n";
    // Both the summary over every label and the one over main_layout are written, with the peak
    // memory taken after the whole run.
    write_summary(out, summarise(outcomes), summarise(outcomes, main_layout), main_layout, peak_memory_kib());
    write_layout_table(out, outcomes);
    bool coverage_unknown = false;
    // Only photos whose recognition ran decide this; failed photos never mark coverage unknown.
    for (const photo_outcome &p : outcomes)
        if (p.status == read_status::ok && !p.candidates_known) coverage_unknown = true;
    if (coverage_unknown) out << "(coverage n/a: the reader did not report the plate candidates)\n";
    if (opt.signs) write_sign_summary(out, summarise_signs(sign_outcomes));

    if (csv.is_open()) {
        write_csv(csv, outcomes);
        // Flushing before the check lets a write error show in the stream state here rather than
        // surface only when the file closes.
        csv.flush();
        if (!csv) {
            err << "anpr-eval: writing " << opt.csv_path << " failed\n";
            return exit_input_fault;
        }
    }
    if (!opt.failures_dir.empty()) {
        size_t wanted = 0, drawn = 0;
        // Overlays come after all the figures, and each one reads its photo again. An overlay that
        // cannot be drawn is only counted; the run still returns exit_ok.
        for (size_t i = 0; i < outcomes.size(); ++i) {
            if (!photo_failed(outcomes[i])) continue;
            ++wanted;
            const fs::path photo = fs::path(opt.dir) / photos[i].file;
            const fs::path overlay = fs::path(opt.failures_dir) / overlay_name(photos[i].file);
            if (reader.draw_overlay(photo.string(), overlay.string())) ++drawn;
        }
        err << "anpr-eval: " << drawn << " of " << wanted << " failed photos have an overlay in "
            << opt.failures_dir << "\n";
    }
    return exit_ok;
}

bool photo_failed(const photo_outcome &photo) {
    // A photo that failed recognition goes to the folder, as does one with a false plate or an
    // inexact label.
    if (photo.status == read_status::load_failed) return false;  // nothing to draw on
    if (photo.false_plates > 0 || photo.status != read_status::ok) return true;
    for (const label_outcome &o : photo.labels)
        if (!o.exact) return true;
    return false;
}

std::string overlay_name(const std::string &photo_file) {
    // Both slash kinds become underscores, so photos from subfolders land flat in one folder; for
    // example, "day/eu1.jpg" becomes "day_eu1.jpg.bmp".
    std::string name = photo_file;
    for (char &c : name)
        if (c == '/' || c == '\\') c = '_';
    return name + ".bmp";
}

long peak_memory_kib() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return usage.ru_maxrss;  // KiB on Linux
}

void progress_printer::operator()(size_t done, size_t total, const std::string &file) {
    // On a terminal, "\r" and the erase-line sequence rewrite the same line for every photo; a
    // newline follows only the last one.
    if (terminal_) {
        err_ << "\r\033[K[" << done << "/" << total << "] " << file;
        if (done == total) err_ << '\n';
        err_.flush();
        return;
    }
    // Elsewhere, a line prints when the whole tenth changes. With 25 photos, done 3 gives 30/25 =
    // 1 and done 5 gives 2; a total of 0 gives 10. The last photo always prints.
    size_t tenth = total ? done * 10 / total : 10;
    if (tenth != last_tenth_ || done == total) {
        last_tenth_ = tenth;
        err_ << "[" << done << "/" << total << "] " << file << '\n';
    }
}

}  // namespace anpr::eval
