// The sign recognizer: every digit group near a read plate through one
// binarisation, the circle check and the digit reading into the session's
// sign slots.
//
// Recognizer
//   recognize_signs        the digit-group candidates of the session
//   is_sign_candidate      a candidate read as a digit group
//   match_sign_plate       the kept plate a digit group belongs to
//   sign_area              the group's box widened by 0.8 of its height
//   store_sign             keep a sign of confidence 50 or more
//
// Notes
//   1. Only digit groups (note 6) are read, and only those whose height
//      matches the characters of a kept plate (ratio 0.75 to 1.5) and that
//      lie within four plate widths of it.
//   2. At most max_signs signs are stored; the rest are dropped.  The
//      session's sign count starts at 0 on every call, so signs of an earlier
//      picture are never shown with this one.
//   3. One binarisation per candidate (background subtraction at the global
//      level); the attempt limit is accepted and not used.
//   4. Only the sign area of the binarised image is written, and only the
//      area is read: round it the work image holds what earlier candidates
//      and photos left there, or nothing ever written, and a sign must read
//      the same whatever was read before it.  The labelling and the circle
//      search are held to the area (sign_reading.h, note 4); a pixel on the
//      area's border takes no neighbour outside it for an edge, as if a
//      frame of paper lay round the area.  Such a frame, written instead,
//      was tried and changed no read: 170 of 240 and 98 of 120 signs read
//      right with and without it on two test sets of speed discs, no false
//      sign on photos/eu.
//   5. Stored signs keep plate index -1: the plate only admits the group.
//   6. A digit group is read whether localisation typed it as one (type 4)
//      or as a one-line plate: a client's layout of two or three characters
//      comes before the round-sign row in the count table and takes its
//      groups, which are then plate candidates (read as plates too, for that
//      layout) and never type 4.  Such a candidate is taken when it holds
//      two or three items that pass the digit-group test.
//   7. The height ratio of group and plate is that of their heights: both
//      mean measures are bottom - top, and each gets its + 1.  Adding it to
//      the plate's alone made a group read a pixel short, which refused the
//      digits of discs a little smaller than the plate's characters (13
//      pixels high beside 16: 12 / 17, under 0.75).
#pragma once

#include <cstdint>

#include "detect/session.h"

namespace anpr {

constexpr float sign_plate_ratio_low = 0.75f;
constexpr float sign_plate_ratio_high = 1.5f;
constexpr int32_t sign_plate_reach = 4;           // plate widths between plate and sign
constexpr int32_t sign_area_margin_percent = 80;  // of the group's mean height
constexpr int32_t sign_keep_confidence = 50;

// Index of the first kept plate whose characters match a group of box G
// (x-min, x-max, y-min, y-max) and mean height S (no + 1), or -1: the
// heights (S + 1 against the plate's) within 0.75 to 1.5 (note 7), and the
// group within four plate widths of the plate.
int32_t match_sign_plate(const anpr_session &session, const int32_t group_box[4], int32_t mean_height);

// The group's box widened by round_half_up(0.8 S) and clipped to the image;
// false when nothing of it is inside.
bool sign_area(const int32_t group_box[4], int32_t mean_height, int32_t height, int32_t width,
               int32_t area[4]);

// Whether the recognizer reads the candidate as a digit group (note 6).
bool is_sign_candidate(const region_subset &candidate);

// Copies the sign into the next free slot when its confidence is at least
// 50 and fewer than max_signs are held; true when stored.
bool store_sign(anpr_session &session, const sign_result &sign);

void recognize_signs(anpr_session &session, int32_t attempt_limit);

}  // namespace anpr
