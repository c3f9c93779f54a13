// Round speed signs against their labels (see sign_evaluation.h).
#include "sign_evaluation.h"

#include <algorithm>

#include "report.h"

namespace anpr::eval {

namespace {

// Half-open like the box itself; the far edges are summed in long long so a box near INT_MAX
// cannot overflow.
bool point_inside(int x, int y, const box &b) {
    return x >= b.x && y >= b.y && static_cast<long long>(x) < static_cast<long long>(b.x) + b.w &&
           static_cast<long long>(y) < static_cast<long long>(b.y) + b.h;
}

// 3 of 4 gives "3 of 4 (75.0%)"; a zero total gives n/a.
std::string share_of(size_t n, size_t of) {
    return std::to_string(n) + " of " + std::to_string(of) + " (" +
           (of ? format_percent(static_cast<double>(n) / static_cast<double>(of)) : std::string("n/a")) + ")";
}

}  // namespace

// An exact, case-sensitive match, so a layout written "Sign" stays a plate label.
bool is_sign_label(const label &l) {
    return l.layout == sign_layout;
}

// `signs` is reset to one empty list per photo, then each photo's sign labels are copied out
// before being erased from it; the order within each photo is kept.
void take_sign_labels(std::vector<photo_labels> &photos, std::vector<std::vector<label>> &signs) {
    signs.assign(photos.size(), {});
    for (size_t i = 0; i < photos.size(); ++i) {
        std::vector<label> &all = photos[i].labels;
        for (const label &l : all)
            if (is_sign_label(l)) signs[i].push_back(l);
        all.erase(std::remove_if(all.begin(), all.end(), is_sign_label), all.end());
    }
}

// Labels pick greedily in their own order, and `taken` stops one sign from answering two labels,
// so an earlier label can take the sign a later one would have preferred.
sign_photo judge_signs(const std::string &file, const std::vector<label> &labels,
                       const std::vector<read_sign> &signs, bool plates_read) {
    sign_photo out;
    out.file = file;
    out.signs = signs.size();
    out.plates_read = plates_read;
    std::vector<bool> taken(signs.size(), false);
    for (const label &l : labels) {
        sign_outcome o;
        o.labelled = l;
        size_t best = signs.size();
        for (size_t k = 0; k < signs.size(); ++k) {
            if (taken[k] || !point_inside(signs[k].cx, signs[k].cy, l.where)) continue;
            const bool right = signs[k].text == l.text;
            // The first sign in the box is taken; a right one replaces a wrong one; at equal
            // rightness a higher confidence wins and ties keep the earlier sign. With MS50 at 40
            // and MS30 at 90 inside a box labelled MS50, MS50 answers.
            if (best == signs.size() || (right && signs[best].text != l.text) ||
                (right == (signs[best].text == l.text) && signs[k].confidence > signs[best].confidence))
                best = k;
        }
        if (best < signs.size()) {
            taken[best] = true;
            o.answered = true;
            o.read = signs[best].text;
            // A sign with empty text still answers, so the label counts as misread rather than
            // missed.
            o.right = o.read == l.text;
        }
        out.labels.push_back(o);
    }
    // Every sign no label took is false, including ones outside every labelled box.
    out.false_signs = static_cast<size_t>(std::count(taken.begin(), taken.end(), false));
    return out;
}

sign_summary summarise_signs(const std::vector<sign_photo> &photos) {
    sign_summary s;
    s.photos = photos.size();
    for (const sign_photo &p : photos) {
        s.false_signs += p.false_signs;
        // Each label lands in exactly one of right, misread or missed, so those three add up to
        // `labels`.
        for (const sign_outcome &o : p.labels) {
            ++s.labels;
            if (o.right)
                ++s.right;
            else if (o.answered)
                ++s.misread;
            else
                ++s.missed;
            if (p.plates_read) {
                ++s.labels_beside_read_plate;
                if (o.right) ++s.right_beside_read_plate;
            }
        }
    }
    return s;
}

void write_sign_summary(std::ostream &out, const sign_summary &s) {
    out << "signs (" << s.photos << " photos, " << s.labels << " labelled)\n"
        << "  read right                  " << share_of(s.right, s.labels) << "\n"
        << "  misread                     " << s.misread << "\n"
        << "  missed                      " << s.missed << "\n"
        << "  false signs                 " << s.false_signs << "\n"
        << "  read right, plate read too  " << share_of(s.right_beside_read_plate, s.labels_beside_read_plate)
        << "\n";
}

// One entry is appended per call, an empty one after a failed read, so entry i always belongs to
// the i-th read.
photo_read sign_recording_reader::read(const std::string &path) {
    photo_read r = inner_.read(path);
    reads_.push_back(r.status == read_status::ok ? source_.last_signs() : std::vector<read_sign>());
    return r;
}

}  // namespace anpr::eval
