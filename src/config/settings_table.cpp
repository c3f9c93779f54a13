// The 47 settings and their defaults, in their fixed order.
//
// Contents
//   config_defaults      section, key, type and default of every setting
//
// Notes
//   1. The order is the order of config_index; readers reach an entry by its
//      place.  A static_assert ties the two together.
//   2. Most entries are read by nothing; they stay so that settings files
//      written for the engine keep loading without surprises.
#include "config/settings_table.h"

namespace anpr {

namespace {
constexpr int S = config_type_string;
constexpr int I = config_type_int;
}  // namespace

const config_default config_defaults[config_entry_count] = {
    {"Strategy", "ResOffset", I, "0"},
    {"Strategy", "RowGrid", I, "-1"},
    {"Strategy", "ColGrid", I, "-1"},
    {"Boot", "ThreadClip", I, "0"},
    {"Flags", "Start", S, "I"},
    {"Flags", "Stop", S, "X"},
    {"Flags", "Rec", S, "S"},
    {"Flags", "LogFile", S, ""},
    {"Logs", "LogFileName", S, "c:/logrec.txt"},
    {"Strategy", "Refinement_Iterations", I, "0"},
    {"Logs", "AllowOnFile", I, "0"},
    {"Strategy", "FindPlate", S, "A"},
    {"WorkSettings", "Drive", S, "D"},
    {"WorkSettings", "minChrHeight", I, "12"},
    {"WorkSettings", "maxPlateXImg", I, "3"},
    {"WorkSettings", "maxCharAlternatives", I, "4"},
    {"OCR", "Type", S, "backpropagation"},
    {"WorkSettings", "UnrecChar", S, "?"},
    {"OCR", "Struggle", I, "0"},
    {"Euristic", "CharFitnessThres", I, "65"},
    {"Euristic", "RefineHDSA", I, "0"},
    {"Euristic", "CRD", I, "1"},
    {"Euristic", "NCF", I, "10"},
    {"WorkSettings", "numThreads", I, "8"},
    {"Regions", "MinCharArea", I, "-1"},
    {"Regions", "MaxCharArea", I, "-1"},
    {"Regions", "MinPlateArea", I, "-1"},
    {"Regions", "MaxPlateArea", I, "-1"},
    {"Raw Files", "rows", I, "388"},
    {"Raw Files", "cols", I, "491"},
    {"Euristic", "NumFixThresh", I, "2"},
    {"Euristic", "Fix1Thres1", I, "-1"},
    {"Euristic", "Fix1Thres2", I, "-1"},
    {"Euristic", "Fix2Thres1", I, "-1"},
    {"Euristic", "Fix2Thres2", I, "-1"},
    {"Euristic", "Fix3Thres1", I, "-1"},
    {"Euristic", "Fix3Thres2", I, "-1"},
    {"Euristic", "Fix4Thres1", I, "-1"},
    {"Euristic", "Fix4Thres2", I, "-1"},
    {"Euristic", "Fix5Thres1", I, "-1"},
    {"Euristic", "Fix5Thres2", I, "-1"},
    {"OCR", "NetFile", S, "my_nn1.txt"},
    {"WorkSettings", "DrawPath", S, "c:/temp/anpr"},
    {"WorkSettings", "DrawRoi", I, "0"},
    {"WorkSettings", "DrawChars", I, "0"},
    {"WorkSettings", "SaveCharPath", S, "c:/temp/chrs2"},
    {"WorkSettings", "SpeedStick", I, "0"},
};

static_assert(sizeof config_defaults / sizeof config_defaults[0] == config_entry_count);

}  // namespace anpr
