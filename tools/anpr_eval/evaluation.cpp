// Judging readings against labels (see evaluation.h for the notes).
#include "evaluation.h"

#include <algorithm>

namespace anpr::eval {

// The photo is judged in three passes over the labels: match by text, then by place, then scoring.
// Plates still untaken after the first two passes count as false plates.
photo_outcome judge_photo(const photo_labels &photo, const photo_read &read) {
    photo_outcome out;
    out.file = photo.file;
    out.status = read.status;
    out.code = read.code;
    out.load_ms = read.load_ms;
    out.recognise_ms = read.recognise_ms;
    const bool ran = read.status == read_status::ok;
    const std::vector<read_plate> none;
    // A photo that did not run is judged against an empty list, so every label goes unanswered
    // with accuracy 0 and there are no false plates.
    const std::vector<read_plate> &plates = ran ? read.plates : none;  // note 3
    out.plates = plates.size();
    out.candidates_known = ran && read.candidates_known;
    out.candidates = out.candidates_known ? read.candidates.size() : 0;

    std::vector<bool> taken(plates.size(), false);
    std::vector<std::string> keys;
    // Each plate's key is computed once, so the text pass compares stored keys.
    for (const read_plate &p : plates) keys.push_back(plate_text_key(p.text));
    for (const label &l : photo.labels) {
        label_outcome o;
        o.labelled = l;
        out.labels.push_back(o);
    }
    auto answer = [&](label_outcome &o, size_t k) {
        taken[k] = true;
        o.answered = true;
        o.read = plates[k].text;
        o.confidence = plates[k].confidence;
    };
    // By text first, so an exact read is never lost to a neighbour by place.
    for (label_outcome &o : out.labels) {
        std::string want = plate_text_key(o.labelled.text);
        // Takes the first free plate whose key equals the label's; taken keeps any plate from
        // answering twice.
        for (size_t k = 0; k < plates.size() && !o.answered; ++k)
            if (!taken[k] && keys[k] == want) answer(o, k);
    }
    for (label_outcome &o : out.labels) {
        if (o.answered) continue;
        size_t best = plates.size();
        for (size_t k = 0; k < plates.size(); ++k) {
            // Only free plates whose rectangle centre lies in the labelled box qualify. Because >
            // is strict, a tie in confidence keeps the earlier plate.
            if (taken[k] || !centre_inside(plates[k].rect, o.labelled.where)) continue;
            if (best == plates.size() || plates[k].confidence > plates[best].confidence) best = k;
        }
        if (best < plates.size()) answer(o, best);
    }
    for (label_outcome &o : out.labels) {
        std::string want = plate_text_key(o.labelled.text), got = plate_text_key(o.read);
        // exact requires an answering plate, so an unanswered label is never exact, whatever its
        // text.
        o.exact = o.answered && got == want;
        o.accuracy = o.answered ? char_accuracy(got, want) : 0.0;
        if (out.candidates_known) {
            // Every candidate is tried, not only the answering plate, so covered measures location
            // apart from reading.
            for (const box &c : read.candidates)
                o.best_iou = std::max(o.best_iou, intersection_over_union(c, o.labelled.where));
            o.covered = o.best_iou >= located_iou;
        }
    }
    for (bool t : taken)
        if (!t) ++out.false_plates;
    return out;
}

std::vector<photo_outcome> evaluate(const std::string &dir, const std::vector<photo_labels> &photos,
                                    plate_reader &reader, const progress_fn &progress) {
    std::vector<photo_outcome> out;
    out.reserve(photos.size());
    for (const photo_labels &photo : photos) {
        // Joins with exactly one slash: "" gives the file alone, and both "d" and "d/" give
        // "d/file".
        std::string path = dir.empty() || dir.back() == '/' ? dir + photo.file : dir + "/" + photo.file;
        out.push_back(judge_photo(photo, reader.read(path)));
        if (progress) progress(out.size(), photos.size(), photo.file);
    }
    return out;
}

namespace {

template <class Wanted>
summary summarise_if(const std::vector<photo_outcome> &photos, Wanted wanted) {
    summary s;
    double accuracy_sum = 0.0;
    bool any_ran = false, all_known = true;
    for (const photo_outcome &p : photos) {
        size_t counted = 0;
        for (const label_outcome &o : p.labels) {
            if (!wanted(o.labelled)) continue;
            ++counted;
            if (o.exact) ++s.exact;
            if (o.covered) ++s.covered;
            accuracy_sum += o.accuracy;
        }
        // A photo with no wanted label adds nothing, not even its false plates or failures.
        if (counted == 0) continue;
        s.labels += counted;
        ++s.photos;
        s.false_plates += p.false_plates;
        if (p.status == read_status::load_failed) ++s.load_failures;
        if (p.status == read_status::recognise_failed) ++s.recognise_failures;
        if (p.status == read_status::ok) {
            any_ran = true;
            all_known = all_known && p.candidates_known;
            s.total_ms.push_back(p.load_ms + p.recognise_ms);
            s.recognise_ms.push_back(p.recognise_ms);
            // Only photos that ran add times, and a zero load time adds no ratio.
            if (p.load_ms > 0.0) s.recognise_per_load.push_back(p.recognise_ms / p.load_ms);
        }
    }
    s.accuracy = s.labels ? accuracy_sum / double(s.labels) : 0.0;
    // Known only when at least one recognition ran and every one that ran reported its candidates.
    s.coverage_known = any_ran && all_known;
    return s;
}

}  // namespace

summary summarise(const std::vector<photo_outcome> &photos, const std::string &layout) {
    // An empty layout selects every label.
    return summarise_if(photos, [&](const label &l) { return layout.empty() || l.layout == layout; });
}

summary summarise_layout(const std::vector<photo_outcome> &photos, const std::string &layout) {
    // Exact comparison, so "" selects only the labels that have no layout.
    return summarise_if(photos, [&](const label &l) { return l.layout == layout; });
}

}  // namespace anpr::eval
