// What the evaluation prints and writes (see report.h for the notes).
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace anpr::eval {
namespace {

// name_width is the left-aligned label column; the others are right-aligned value columns, the
// layout table's label count being narrower.
constexpr int name_width = 30;
constexpr int column_width = 18;
constexpr int layout_column_width = 8;

// Formats with printf's rounding to `decimals` places, e.g. fixed(2.345, 1) gives "2.3".
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// 3 of 4 gives "3 (75.0%)"; a zero total gives "3 (n/a)" instead of dividing by zero.
std::string count_of(size_t n, size_t of) {
    return std::to_string(n) + " (" + (of ? format_percent(double(n) / double(of)) : std::string("n/a")) +
           ")";
}

// percentile returns NaN for an empty series, which prints as "n/a" rather than a time.
std::string ms(double v) {
    return std::isnan(v) ? "n/a" : fixed(v, 1) + " ms";
}

// setw applies only to the next item, so it is set before each one; the stream is left
// right-aligned afterwards.
void row(std::ostream &out, const std::string &name, const std::string &a, const std::string &b) {
    out << std::left << std::setw(name_width) << name << std::right << std::setw(column_width) << a
        << std::setw(column_width) << b << '\n';
}

// The final "?" covers a value outside the three enumerators, which the switch does not return
// for.
const char *status_name(read_status s) {
    switch (s) {
        case read_status::ok:
            return "ok";
        case read_status::load_failed:
            return "load failed";
        case read_status::recognise_failed:
            return "recognition error";
    }
    return "?";
}

}  // namespace

// Takes a share, not a percent: 0.125 gives "12.5%".
std::string format_percent(double share) {
    return fixed(100.0 * share, 1) + "%";
}

void write_summary(std::ostream &out, const summary &all, const summary &sub, const std::string &layout,
                   long peak_kib) {
    // A generic lambda, so each figure is one small function applied first to `all` and then to
    // `sub`, keeping the two columns computed the same way.
    auto both = [&](const std::string &name, auto figure) { row(out, name, figure(all), figure(sub)); };
    // The header row names the two columns: "all" and the layout's name.
    row(out, "", "all", layout);
    both("photos", [](const summary &s) { return std::to_string(s.photos); });
    both("labelled plates", [](const summary &s) { return std::to_string(s.labels); });
    both("exact reads", [](const summary &s) { return count_of(s.exact, s.labels); });
    both("character accuracy",
         [](const summary &s) { return s.labels ? format_percent(s.accuracy) : std::string("n/a"); });
    // False plates with their mean per photo, e.g. 3 over 2 photos gives "3 (1.50)"; no photos
    // gives "n/a".
    both("false plates (per photo)", [](const summary &s) {
        return std::to_string(s.false_plates) + " (" +
               (s.photos ? fixed(double(s.false_plates) / double(s.photos), 2) : std::string("n/a")) + ")";
    });
    both("localisation coverage", [](const summary &s) {
        return s.coverage_known ? count_of(s.covered, s.labels) : std::string("n/a");
    });
    both("load failures", [](const summary &s) { return std::to_string(s.load_failures); });
    both("recognition errors", [](const summary &s) { return std::to_string(s.recognise_failures); });
    both("time per photo, median", [](const summary &s) { return ms(percentile(s.total_ms, 50)); });
    both("time per photo, 95th pct", [](const summary &s) { return ms(percentile(s.total_ms, 95)); });
    both("recognition alone, median", [](const summary &s) { return ms(percentile(s.recognise_ms, 50)); });
    both("recognition alone, 95th pct", [](const summary &s) { return ms(percentile(s.recognise_ms, 95)); });
    both("recognition / load, median", [](const summary &s) {
        const double r = percentile(s.recognise_per_load, 50);
        return std::isnan(r) ? std::string("n/a") : fixed(r, 2);
    });
    // peak_kib is in KiB, so 2048 prints "2.0 MiB"; a negative value means unknown.
    row(out, "peak memory", peak_kib < 0 ? "n/a" : fixed(double(peak_kib) / 1024.0, 1) + " MiB", "");
}

// Linear search keeps first-use order; a label without a layout adds "" once, like any other name.
std::vector<std::string> layouts_of(const std::vector<photo_outcome> &photos) {
    std::vector<std::string> names;
    for (const photo_outcome &p : photos)
        for (const label_outcome &o : p.labels)
            if (std::find(names.begin(), names.end(), o.labelled.layout) == names.end())
                names.push_back(o.labelled.layout);
    return names;
}

void write_layout_table(std::ostream &out, const std::vector<photo_outcome> &photos) {
    auto line = [&](const std::string &name, const std::string &labels, const std::string &exact,
                    const std::string &accuracy, const std::string &false_plates) {
        out << std::left << std::setw(name_width) << name << std::right << std::setw(layout_column_width)
            << labels << std::setw(column_width) << exact << std::setw(column_width) << accuracy
            << std::setw(column_width) << false_plates << '\n';
    };
    out << '\n';
    line("by layout", "labels", "exact reads", "char accuracy", "false plates");
    for (const std::string &layout : layouts_of(photos)) {
        // Each layout's figures come from summarise_layout over all photos, one call per distinct
        // layout.
        const summary s = summarise_layout(photos, layout);
        line(layout.empty() ? "(none)" : layout, std::to_string(s.labels), count_of(s.exact, s.labels),
             s.labels ? format_percent(s.accuracy) : std::string("n/a"), std::to_string(s.false_plates));
    }
}

// Quotes on a comma, quote, CR or LF anywhere, or a space at either end (tabs do not count); inner
// quotes are doubled, so say "hi" becomes "say ""hi""".
std::string csv_field(const std::string &value) {
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (char c : value)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
    if (!quote) return value;
    std::string q = "\"";
    for (char c : value) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The header must list the columns in the order each row writes them. Each label gives one row, so
// a photo with no labels writes none; confidence is blank when no plate answered, and the
// candidate columns read n/a while candidates are unknown.
void write_csv(std::ostream &out, const std::vector<photo_outcome> &photos) {
    out << "file,line,label,layout,status,code,read,confidence,exact,char_accuracy,plates,false_plates,"
           "candidates,best_iou,located,load_ms,recognise_ms\n";
    const std::string na = "n/a";
    for (const photo_outcome &p : photos) {
        const bool known = p.candidates_known;
        for (const label_outcome &o : p.labels) {
            out << csv_field(p.file) << ',' << o.labelled.line << ',' << csv_field(o.labelled.text) << ','
                << csv_field(o.labelled.layout) << ',' << status_name(p.status) << ',' << p.code << ','
                << csv_field(o.read) << ',' << (o.answered ? std::to_string(o.confidence) : std::string())
                << ',' << (o.exact ? 1 : 0) << ',' << fixed(o.accuracy, 3) << ',' << p.plates << ','
                << p.false_plates << ',' << (known ? std::to_string(p.candidates) : na) << ','
                << (known ? fixed(o.best_iou, 3) : na) << ',' << (known ? (o.covered ? "1" : "0") : na) << ','
                << fixed(p.load_ms, 2) << ',' << fixed(p.recognise_ms, 2) << '\n';
        }
    }
}

}  // namespace anpr::eval
